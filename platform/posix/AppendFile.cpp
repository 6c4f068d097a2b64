#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/WriteAll.h"

namespace velmo {

bool AppendToFile(const std::filesystem::path& file, std::string_view bytes,
                  std::string_view firstWhenCreated) {
  bool created = false;
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    // Exclusive creation: whatever made the append fail, an existing file is never truncated.
    // If someone else created it meanwhile, append to theirs.
    fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      created = true;
    } else if (errno == EEXIST) {
      fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0) return false;
  }
  // One write call for the whole line, so that lines of two programs never interleave.
  const bool written =
      created ? WriteAll(fd, std::string(firstWhenCreated) + std::string(bytes)) : WriteAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  return written && closed;
}

bool CanAppendToFile(const std::filesystem::path& file) {
  // O_NONBLOCK: a pipe in the file's place fails at once instead of waiting for a reader.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

}  // namespace velmo
