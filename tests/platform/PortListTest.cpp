#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include "app/window/PortChoice.h"
#include "platform/PortList.h"
#include "platform/posix/PosixSerial.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TempDir.h"

namespace velmo {
namespace {

TEST(PortList, DevicesWithAHardwareDeviceInNaturalOrder) {
  testing::TempDir tty;
  for (const char* name : {"ttyS10", "ttyS2", "ttyUSB0", "ttyS0", "ttyACM1", "rfcomm0"})
    std::filesystem::create_directories(tty.Path() / name / "device");
  for (const char* name : {"tty1", "ptmx", "console"}) std::filesystem::create_directories(tty.Path() / name);
  // The kernel keeps legacy UART slots with no UART behind them: port type 0.
  for (const auto& [name, type] : {std::pair{"ttyS0", "4\n"}, std::pair{"ttyS2", "4\n"},
                                   std::pair{"ttyS3", "0\n"}, std::pair{"ttyS10", "\n"}}) {
    std::filesystem::create_directories(tty.Path() / name / "device");
    std::ofstream(tty.Path() / name / "type") << type;
  }
  EXPECT_EQ(GetComPortsFrom(tty.Path()), (std::vector<std::string>{"/dev/ttyACM1", "/dev/ttyS0", "/dev/ttyS2",
                                                                   "/dev/ttyS10", "/dev/ttyUSB0"}));
  EXPECT_TRUE(GetComPortsFrom(tty.Path() / "missing").empty());
}

// A small copy of sysfs: the class folder's entries link to the device tree as the kernel's do.
// A USB serial adapter (ttyUSB: port under interface under device), a USB modem-class one
// (ttyACM: interface under device) with no maker, and a board's own port with no USB above it.
TEST(PortList, AdaptersFromAStandInForSysfs) {
  testing::TempDir sys;
  const auto file = [](const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  };
  const auto usb = sys.Path() / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
  file(usb / "1-2" / "idVendor", "0403\n");
  file(usb / "1-2" / "idProduct", "6001\n");
  file(usb / "1-2" / "manufacturer", "FTDI\n");
  file(usb / "1-2" / "product", "  FT232R USB UART \n");
  file(usb / "1-2" / "serial", "A50285BI\n");
  std::filesystem::create_directories(usb / "1-2" / "1-2:1.0" / "ttyUSB0");
  file(usb / "1-3" / "idVendor", "1a86\n");
  file(usb / "1-3" / "idProduct", "7523\n");
  file(usb / "1-3" / "product", "USB Serial\n");
  std::filesystem::create_directories(usb / "1-3" / "1-3:1.0");
  std::filesystem::create_directories(sys.Path() / "devices" / "pnp0" / "00:00");
  const auto tty = sys.Path() / "class" / "tty";
  for (const auto& [name, device] :
       {std::pair{"ttyUSB0", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0"},
        std::pair{"ttyACM0", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0"},
        std::pair{"ttyS0", "../../../devices/pnp0/00:00"}}) {
    std::filesystem::create_directories(tty / name);
    std::filesystem::create_directory_symlink(device, tty / name / "device");
  }
  EXPECT_EQ(DescribePortFrom(tty, "ttyUSB0"),
            (PortAdapter{"FT232R USB UART", "FTDI", "0403:6001", "A50285BI"}));
  EXPECT_EQ(DescribePortFrom(tty, "ttyACM0"), (PortAdapter{"USB Serial", "", "1a86:7523"}));
  EXPECT_EQ(DescribePortFrom(tty, "ttyS0"), PortAdapter{});
  EXPECT_EQ(DescribePortFrom(tty, "ttyUSB9"), PortAdapter{});
  const std::vector<PortEntry> entries = DescribeComPortsFrom(tty);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "/dev/ttyACM0");
  EXPECT_EQ(entries[2].name, "/dev/ttyUSB0");
  EXPECT_EQ(AdapterText(entries[0].adapter), "USB Serial, USB 1a86:7523");
  EXPECT_EQ(AdapterText(entries[1].adapter), "");
  EXPECT_EQ(AdapterText(entries[2].adapter), "FT232R USB UART, FTDI, USB 0403:6001, № A50285BI");
  // As the window's port list shows them.
  EXPECT_EQ(RefillPortBox(entries).lines,
            (std::vector<std::string>{"/dev/ttyACM0 — USB Serial, USB 1a86:7523", "/dev/ttyS0",
                                      "/dev/ttyUSB0 — FT232R USB UART, FTDI, USB 0403:6001, № A50285BI"}));
  EXPECT_EQ(RefillPortBox(entries).adapters[2], "FT232R USB UART, FTDI, USB 0403:6001, № A50285BI");
}

// The console's ttys as the kernel lists them, and a port another program holds by its lock file:
// both are left alone by a search or a run of every port.
TEST(PortList, TheConsoleAndHeldPorts) {
  testing::TempDir dir;
  std::ofstream(dir.Path() / "active") << "tty0 ttyS0\n";
  std::ofstream(dir.Path() / "consoles")
      << "ttyS0                -W- (EC p a)    4:64\nttyUSB1              -W- (E  p  )  188:1\n";
  EXPECT_EQ(ConsoleTtysFrom(dir.Path() / "active", dir.Path() / "consoles"),
            (std::vector<std::string>{"tty0", "ttyS0", "ttyS0", "ttyUSB1"}));
  EXPECT_TRUE(ConsoleTtysFrom(dir.Path() / "none", dir.Path() / "none").empty());

  testing::PtyPeer peer;
  const auto link = dir.Path() / "ttyLinked";
  std::filesystem::create_symlink(peer.SlavePath(), link);
  EXPECT_EQ(TtyNameOf(link.string()), peer.SlavePath().substr(5));
  EXPECT_EQ(TtyNameOf((dir.Path() / "missing").string()), "");
  EXPECT_EQ(PortUse(peer.SlavePath()).kind, PortInUse::Kind::Free);
  if (access(UucpLockFolder, W_OK) != 0) GTEST_SKIP() << UucpLockFolder << " cannot be written here";
  PosixSerialPort holder;
  ASSERT_EQ(holder.Open({peer.SlavePath(), 19200}), SerialPort::OpenOutcome::Ok);
  const PortInUse held = PortUse(link.string());
  EXPECT_EQ(held.kind, PortInUse::Kind::Held);
  EXPECT_EQ(held.holder, getpid());
  holder.Close();
  EXPECT_EQ(PortUse(peer.SlavePath()).kind, PortInUse::Kind::Free);
}

// A typed name is there when it leads to a device, also through a link, unless that device is a
// UART slot the kernel keeps empty (its node opens, but no byte passes).
TEST(PortList, ATypedNameIsPresentUnlessItLeadsToAnEmptyUartSlot) {
  testing::PtyPeer peer;
  testing::TempDir dir;
  const std::filesystem::path tty = dir.Path() / "tty";
  const std::string slot = std::filesystem::path(peer.SlavePath()).filename().native();
  std::filesystem::create_directories(tty / slot);
  const auto link = dir.Path() / "ttyLinked";
  std::filesystem::create_symlink(peer.SlavePath(), link);
  std::ofstream(dir.Path() / "plain");
  for (const char* type : {"4\n", "0\n"}) {
    std::ofstream(tty / slot / "type") << type;
    const bool present = type[0] != '0';
    EXPECT_EQ(PortIsPresentIn(tty, peer.SlavePath()), present) << type;
    EXPECT_EQ(PortIsPresentIn(tty, link.string()), present) << type;
  }
  EXPECT_TRUE(PortIsPresentIn(tty, (dir.Path() / "plain").string()));
  EXPECT_FALSE(PortIsPresentIn(tty, (dir.Path() / "missing").string()));
}

TEST(PortList, ThisMachine) {
  for (const std::string& port : GetComPorts()) {
    EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_EQ(port.find("rfcomm"), std::string::npos) << port;
  }
  std::vector<std::string> described;
  for (const PortEntry& entry : DescribeComPorts()) described.push_back(entry.name);
  EXPECT_EQ(described, GetComPorts());
}

}  // namespace
}  // namespace velmo
