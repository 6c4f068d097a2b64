#include "platform/ProgramFile.h"

#include <windows.h>
// The known folders need the types of windows.h first.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

namespace velmo {

std::filesystem::path ProgramFilePath(const char* argv0, const char* fallbackName) {
  // The system's own record of the program file, in 16-bit characters: right whatever folder
  // the program was started from and whatever its path holds.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) break;
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) break;  // longer than any path the system takes
    buffer.resize(buffer.size() * 2);
  }
  std::error_code ec;
  if (argv0 == nullptr || *argv0 == '\0') return fallbackName;
  std::filesystem::path file = std::filesystem::absolute(argv0, ec);
  return ec ? std::filesystem::path(fallbackName) : file;
}

std::filesystem::path UserDataFolder(const char* programName) {
  PWSTR folder = nullptr;
  std::filesystem::path result;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder != nullptr &&
      folder[0] != L'\0')
    result = std::filesystem::path(folder) / programName;
  CoTaskMemFree(folder);
  return result;
}

}  // namespace velmo
