#include "platform/ProgramFile.h"

#include <cstdlib>
#include <system_error>

namespace velmo {

std::filesystem::path ProgramFilePath(const char* argv0, const char* fallbackName) {
  std::error_code ec;
  // Linux keeps the running program's file behind this link; argv[0] may be a bare name
  // found through PATH or a path relative to a folder left since.
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !file.empty()) return file;
  if (argv0 == nullptr || *argv0 == '\0') return fallbackName;
  file = std::filesystem::absolute(argv0, ec);
  return ec ? std::filesystem::path(fallbackName) : file;
}

std::filesystem::path UserDataFolder(const char* programName) {
  // A relative XDG_DATA_HOME is to be ignored, as is an empty one.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return std::filesystem::path(dataHome) / programName;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "share" / programName;
  return {};
}

}  // namespace velmo
