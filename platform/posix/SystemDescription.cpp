/*
 * Describes the running system in one line: the PRETTY_NAME value from /etc/os-release with its
 * quotes removed, then uname's system name, release and machine, joined by "; ".
 */
#include "platform/SystemDescription.h"

#include <sys/utsname.h>

#include <fstream>

namespace velmo {

std::string OperatingSystemText() {
  std::string text;
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=", and only the first such line counts.
    text = line.substr(12);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    break;
  }
  utsname name{};
  if (uname(&name) == 0) {
    if (!text.empty()) text += "; ";
    text += std::string(name.sysname) + " " + name.release + " " + name.machine;
  }
  return text;
}

}  // namespace velmo
