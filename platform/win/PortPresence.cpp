#include "platform/PortPresence.h"

#include <windows.h>

#include "platform/win/WideText.h"

namespace velmo {

bool PortIsPresent(const std::string& name) {
  if (name.empty()) return false;
  std::wstring wide = WideFromUtf8(name);
  // A bare name (COM3) is a device of the system's device namespace.
  if (wide.find_first_of(L"\\/:") == std::wstring::npos) wide = L"\\\\.\\" + wide;
  // Opened for no access at all: a port that another program holds is still there; only a name
  // that names nothing is missing.
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return true;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME &&
         error != ERROR_BAD_NETPATH;
}

}  // namespace velmo
