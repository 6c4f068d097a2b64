#include "platform/PortList.h"

#include <system_error>

#include "platform/posix/PosixSerial.h"

namespace velmo {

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
    ports.push_back("/dev/" + name);
  }
  SortPortNames(ports);
  return ports;
}

std::vector<std::string> GetComPorts() {
  try {
    return GetComPortsFrom("/sys/class/tty");
  } catch (...) {
    return {};
  }
}

}  // namespace velmo
