/*
 * Checks the serial-port listing: only tty entries holding a device subfolder count, rfcomm ones
 * are dropped, names become /dev paths in natural order, and a missing folder lists nothing.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "PtyPeer.h"
#include "platform/PortList.h"
#include "platform/posix/PosixSerial.h"

namespace velmo {
namespace {

TEST(PortList, DevicesWithAHardwareDeviceInNaturalOrder) {
  test::TempDir tty;
  for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyS0", "ttyACM1", "rfcomm0"})
    std::filesystem::create_directories(tty.path / name / "device");
  for (const char* name : {"tty1", "ptmx", "console"}) std::filesystem::create_directories(tty.path / name);
  // Digits compare as numbers, so ttyS2 comes before ttyS10, which a plain text sort would put
  // first.
  EXPECT_EQ(GetComPortsFrom(tty.path), (std::vector<std::string>{"/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyS2",
                                                                 "/dev/ttyS10", "/dev/ttyUSB0"}));
  EXPECT_TRUE(GetComPortsFrom(tty.path / "missing").empty());
}

TEST(PortList, ThisMachine) {
  for (const std::string& port : GetComPorts()) {
    EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_EQ(port.find("rfcomm"), std::string::npos) << port;
  }
}

}  // namespace
}  // namespace velmo
