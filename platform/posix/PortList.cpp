#include "platform/PortList.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/posix/PosixSerial.h"

namespace velmo {

namespace {

// The first line of a sysfs attribute, without its line end and without blanks at its ends;
// empty when there is none.
std::string Attribute(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const std::size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

bool EmptyUartSlot(const std::filesystem::path& ttyClassFolder, const std::string& name) {
  return Attribute(ttyClassFolder / name / "type") == "0";
}

std::vector<std::string> GetComPortsFrom(const std::filesystem::path& ttyClassFolder) {
  std::vector<std::string> ports;
  std::error_code ec;
  std::filesystem::directory_iterator it(ttyClassFolder, ec);
  if (ec) return ports;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().native();
    // Bluetooth serial links are left out, as the port box of the operators' platform does.
    if (name.rfind("rfcomm", 0) == 0) continue;
    // Virtual terminals and pseudo-terminals have no device behind them.
    std::error_code existsError;
    if (!std::filesystem::exists(it->path() / "device", existsError)) continue;
    // The kernel registers its legacy UART slots (ttyS0..ttyS3) whether or not a UART is there.
    if (EmptyUartSlot(ttyClassFolder, name)) continue;
    ports.push_back("/dev/" + name);
  }
  SortPortNames(ports);
  return ports;
}

PortAdapter DescribePortFrom(const std::filesystem::path& ttyClassFolder, const std::string& name) {
  PortAdapter adapter;
  std::error_code ec;
  // The tty's device, then up the tree to the USB device that carries the vendor and product
  // numbers (a ttyUSB sits under its USB interface, which sits under the device).
  std::filesystem::path device = std::filesystem::canonical(ttyClassFolder / name / "device", ec);
  if (ec) return adapter;
  for (int level = 0; level < 6 && device.has_relative_path(); ++level, device = device.parent_path()) {
    const std::string vendor = Attribute(device / "idVendor");
    const std::string product = Attribute(device / "idProduct");
    if (vendor.empty() || product.empty()) continue;
    adapter.usbId = vendor + ":" + product;
    adapter.product = Attribute(device / "product");
    adapter.maker = Attribute(device / "manufacturer");
    adapter.serial = Attribute(device / "serial");
    break;
  }
  return adapter;
}

std::vector<PortEntry> DescribeComPortsFrom(const std::filesystem::path& ttyClassFolder) {
  std::vector<PortEntry> entries;
  for (const std::string& port : GetComPortsFrom(ttyClassFolder)) {
    PortEntry entry{port, {}};
    try {
      entry.adapter = DescribePortFrom(ttyClassFolder, std::filesystem::path(port).filename().native());
    } catch (...) {
      // A name the system cannot give is no reason to leave the port out.
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<PortEntry> DescribeComPorts() {
  try {
    return DescribeComPortsFrom("/sys/class/tty");
  } catch (...) {
    return {};
  }
}

std::vector<std::string> ConsoleTtysFrom(const std::filesystem::path& activeFile,
                                         const std::filesystem::path& consolesFile) {
  std::vector<std::string> names;
  std::ifstream active(activeFile);
  for (std::string name; active >> name;) names.push_back(name);
  std::ifstream consoles(consolesFile);
  for (std::string line; std::getline(consoles, line);) {
    std::istringstream fields(line);
    std::string name;
    if (fields >> name) names.push_back(name);
  }
  return names;
}

std::string TtyNameOf(const std::string& port) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(SerialDevicePath(port), ec);
  const std::string text = ec ? std::string() : real.native();
  return text.rfind("/dev/", 0) == 0 ? text.substr(5) : std::string();
}

PortInUse PortUse(const std::string& port) {
  PortInUse use;
  try {
    const std::string tty = TtyNameOf(port);
    if (tty.empty()) return use;
    for (const std::string& console : ConsoleTtysFrom("/sys/class/tty/console/active", "/proc/consoles"))
      if (console == tty) {
        use.kind = PortInUse::Kind::Console;
        return use;
      }
    const pid_t holder = UucpLockHolder(UucpLockFolder, "/dev/" + tty);
    if (holder != 0) {
      use.kind = PortInUse::Kind::Held;
      use.holder = holder > 0 ? holder : 0;
    }
  } catch (...) {
    // What cannot be read says nothing against the port.
  }
  return use;
}

std::vector<std::string> GetComPorts() {
  try {
    return GetComPortsFrom("/sys/class/tty");
  } catch (...) {
    return {};
  }
}

}  // namespace velmo
