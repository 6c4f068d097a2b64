#include "platform/RegularFile.h"

#include <windows.h>

namespace velmo {

namespace {

// Opens the file and looks at what was opened: INVALID_HANDLE_VALUE with the status set when it
// is nothing to read.
HANDLE OpenRegular(const std::filesystem::path& file, Links links, RegularFileRead& result,
                   LARGE_INTEGER& size) {
  // Opening a pipe never waits here (a busy or absent one fails at once); a folder cannot be
  // opened this way at all. Others may go on reading, writing and renaming the file. A reparse
  // point refused is opened as itself, and then seen for what it is.
  HANDLE handle = CreateFileW(
      file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | (links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    result.status = RegularFileRead::Status::OpenFailed;
    result.error = static_cast<int>(GetLastError());
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    result.status = RegularFileRead::Status::NotRegular;
  } else if (!GetFileInformationByHandle(handle, &info) || !GetFileSizeEx(handle, &size)) {
    result.status = RegularFileRead::Status::OpenFailed;
    result.error = static_cast<int>(GetLastError());
  } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    result.status = RegularFileRead::Status::NotRegular;
  } else {
    return handle;
  }
  CloseHandle(handle);
  return INVALID_HANDLE_VALUE;
}

void ReadToEnd(HANDLE handle, std::uintmax_t maxBytes, RegularFileRead& result) {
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

}  // namespace

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes, Links links) {
  RegularFileRead result;
  LARGE_INTEGER size{};
  HANDLE handle = OpenRegular(file, links, result, size);
  if (handle == INVALID_HANDLE_VALUE) return result;
  if (static_cast<std::uintmax_t>(size.QuadPart) > maxBytes) {
    result.status = RegularFileRead::Status::TooLarge;
  } else {
    result.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    ReadToEnd(handle, maxBytes, result);
  }
  CloseHandle(handle);
  if (result.status != RegularFileRead::Status::Read) result.bytes = std::string();
  return result;
}

RegularFileRead ReadRegularFileTail(const std::filesystem::path& file, std::uintmax_t maxBytes, Links links) {
  RegularFileRead result;
  LARGE_INTEGER size{};
  HANDLE handle = OpenRegular(file, links, result, size);
  if (handle == INVALID_HANDLE_VALUE) return result;
  const auto whole = static_cast<std::uintmax_t>(size.QuadPart);
  result.offset = whole > maxBytes ? whole - maxBytes : 0;
  LARGE_INTEGER from{};
  from.QuadPart = static_cast<LONGLONG>(result.offset);
  if (!SetFilePointerEx(handle, from, nullptr, FILE_BEGIN)) {
    result.status = RegularFileRead::Status::ReadFailed;
    result.error = static_cast<int>(GetLastError());
  } else {
    ReadToEnd(handle, maxBytes, result);
    // Lines added meanwhile are not part of what was asked for.
    if (result.status == RegularFileRead::Status::TooLarge) {
      result.status = RegularFileRead::Status::Read;
      result.bytes.resize(static_cast<std::size_t>(maxBytes));
    }
  }
  CloseHandle(handle);
  if (result.status != RegularFileRead::Status::Read) result.bytes = std::string();
  return result;
}

}  // namespace velmo
