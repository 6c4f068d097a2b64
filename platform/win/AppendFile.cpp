#include "platform/AppendFile.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win/WriteAll.h"

namespace velmo {

namespace {

// Append-only access: every write goes to the end of the file as it is at that moment, so the
// lines of two programs logging at once never overwrite each other. Others may read, write and
// even delete the file meanwhile.
HANDLE OpenForAppend(const std::filesystem::path& file, DWORD disposition) {
  return CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool AppendToFile(const std::filesystem::path& file, std::string_view bytes,
                  std::string_view firstWhenCreated) {
  bool created = false;
  HANDLE handle = OpenForAppend(file, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    // CREATE_NEW never truncates: if someone else created the file meanwhile, append to theirs.
    handle = OpenForAppend(file, CREATE_NEW);
    if (handle != INVALID_HANDLE_VALUE) {
      created = true;
    } else if (GetLastError() == ERROR_FILE_EXISTS) {
      handle = OpenForAppend(file, OPEN_EXISTING);
    }
    if (handle == INVALID_HANDLE_VALUE) return false;
  }
  // One write call for the whole line, so that lines of two programs never interleave.
  const bool written = created ? WriteAll(handle, std::string(firstWhenCreated) + std::string(bytes))
                               : WriteAll(handle, bytes);
  const bool closed = CloseHandle(handle) != 0;
  return written && closed;
}

bool CanAppendToFile(const std::filesystem::path& file) {
  HANDLE handle = OpenForAppend(file, OPEN_EXISTING);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND;
  }
  const bool regular = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return regular;
}

}  // namespace velmo
