#include "platform/PortPresence.h"

#include <sys/stat.h>

#include "platform/posix/PosixSerial.h"

namespace velmo {

bool PortIsPresent(const std::string& name) {
  const std::string path = SerialDevicePath(name);
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace velmo
