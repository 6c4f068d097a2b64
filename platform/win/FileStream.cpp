#include "platform/FileStream.h"

#include <cwchar>
#include <string>

namespace velmo {

// _wfopen takes the path in its 16-bit form: any character of a file or folder name works,
// whatever the ANSI code page.
std::FILE* OpenFileStream(const std::filesystem::path& file, const char* mode) {
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file.c_str(), wideMode.c_str());
}

}  // namespace velmo
