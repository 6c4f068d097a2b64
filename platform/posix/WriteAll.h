#pragma once
// Writing bytes to a descriptor until all are out, for the file helpers of this folder.
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace velmo {

// False when the system refuses a write (a full disk, a file size limit); a signal that
// interrupts a write does not count as a refusal.
inline bool WriteAll(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace velmo
