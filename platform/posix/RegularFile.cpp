#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velmo {

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
  RegularFileRead result;
  // O_NONBLOCK: a pipe opens at once instead of waiting for a writer; O_NOCTTY: a terminal
  // named by mistake does not become the program's controlling terminal.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.status = RegularFileRead::Status::OpenFailed;
    result.error = errno;
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.status = RegularFileRead::Status::OpenFailed;
    result.error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    result.status = RegularFileRead::Status::NotRegular;
  } else if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    result.status = RegularFileRead::Status::TooLarge;
  } else {
    result.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        result.status = RegularFileRead::Status::ReadFailed;
        result.error = errno;
        break;
      }
      if (got == 0) break;
      result.bytes.append(buffer, static_cast<std::size_t>(got));
      if (result.bytes.size() > maxBytes) {
        result.status = RegularFileRead::Status::TooLarge;
        break;
      }
    }
  }
  ::close(fd);
  if (result.status != RegularFileRead::Status::Read) result.bytes = std::string();
  return result;
}

}  // namespace velmo
