#pragma once
// Writing bytes to a file handle until all are out, for the file helpers of this folder.
#include <windows.h>

#include <algorithm>
#include <string_view>

namespace velmo {

// False when the system refuses a write (a full disk).
inline bool WriteAll(HANDLE file, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace velmo
