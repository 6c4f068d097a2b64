#include <gtest/gtest.h>

#include "platform/PortList.h"
#include "platform/posix/PosixSerial.h"
#include "tests/support/TempDir.h"

namespace velmo {
namespace {

TEST(PortList, DevicesWithAHardwareDeviceInNaturalOrder) {
  testing::TempDir tty;
  for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyS0", "ttyACM1", "rfcomm0"})
    std::filesystem::create_directories(tty.Path() / name / "device");
  for (const char* name : {"tty1", "ptmx", "console"}) std::filesystem::create_directories(tty.Path() / name);
  EXPECT_EQ(GetComPortsFrom(tty.Path()), (std::vector<std::string>{"/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyS2",
                                                                   "/dev/ttyS10", "/dev/ttyUSB0"}));
  EXPECT_TRUE(GetComPortsFrom(tty.Path() / "missing").empty());
}

TEST(PortList, ThisMachine) {
  for (const std::string& port : GetComPorts()) {
    EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_EQ(port.find("rfcomm"), std::string::npos) << port;
  }
}

}  // namespace
}  // namespace velmo
