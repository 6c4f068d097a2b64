#include "platform/ProgramFile.h"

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

}  // namespace velmo
