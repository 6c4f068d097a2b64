#include "platform/RegularFile.h"

#include <windows.h>

namespace velmo {

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  RegularFileRead result;
  // Opening a pipe never waits here (a busy or absent one fails at once); a folder cannot be
  // opened this way at all. Others may go on reading, writing and renaming the file.
  HANDLE handle =
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    result.status = RegularFileRead::Status::OpenFailed;
    result.error = static_cast<int>(GetLastError());
    return result;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    result.status = RegularFileRead::Status::NotRegular;
  } else if (!GetFileInformationByHandle(handle, &info) || !GetFileSizeEx(handle, &size)) {
    result.status = RegularFileRead::Status::OpenFailed;
    result.error = static_cast<int>(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.status = RegularFileRead::Status::NotRegular;
  } else if (static_cast<std::uintmax_t>(size.QuadPart) > maxBytes) {
    result.status = RegularFileRead::Status::TooLarge;
  } else {
    result.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char buffer[65536];
    while (true) {
      DWORD got = 0;
      if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
        result.status = RegularFileRead::Status::ReadFailed;
        result.error = static_cast<int>(GetLastError());
        break;
      }
      if (got == 0) break;
      result.bytes.append(buffer, got);
      if (result.bytes.size() > maxBytes) {
        result.status = RegularFileRead::Status::TooLarge;
        break;
      }
    }
  }
  CloseHandle(handle);
  if (result.status != RegularFileRead::Status::Read) result.bytes = std::string();
  return result;
}

}  // namespace velmo
