#include "platform/PortPresence.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/posix/PosixSerial.h"

namespace velmo {

bool PortIsPresentIn(const std::filesystem::path& ttyClassFolder, const std::string& name) {
  const std::string path = SerialDevicePath(name);
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return false;
  // A name that leads to a tty (also through a link such as /dev/serial/by-id/...) is not there
  // when it is a UART slot with nothing in it.
  std::error_code ec;
  const std::filesystem::path device = std::filesystem::canonical(path, ec);
  return ec || !S_ISCHR(info.st_mode) || !EmptyUartSlot(ttyClassFolder, device.filename().native());
}

bool PortIsPresent(const std::string& name) { return PortIsPresentIn("/sys/class/tty", name); }

}  // namespace velmo
