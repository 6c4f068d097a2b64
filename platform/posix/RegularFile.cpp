#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmo {

namespace {

// Opens the file in a way that never waits and looks at what was opened: -1 with the status set
// when it is nothing to read.
int OpenRegular(const std::filesystem::path& file, Links links, RegularFileRead& result, struct stat& info) {
  // O_NONBLOCK: a pipe opens at once instead of waiting for a writer; O_NOCTTY: a terminal
  // named by mistake does not become the program's controlling terminal; O_NOFOLLOW: a link
  // refused fails to open.
  const int fd = ::open(
      file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0));
  if (fd < 0) {
    result.error = errno;
    result.status = links == Links::Refuse && errno == ELOOP ? RegularFileRead::Status::NotRegular
                                                             : RegularFileRead::Status::OpenFailed;
    return -1;
  }
  if (::fstat(fd, &info) != 0) {
    result.status = RegularFileRead::Status::OpenFailed;
    result.error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    result.status = RegularFileRead::Status::NotRegular;
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Reads from where the file stands to its end, at most maxBytes.
void ReadToEnd(int fd, std::uintmax_t maxBytes, RegularFileRead& result) {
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

}  // namespace

RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes, Links links) {
  RegularFileRead result;
  struct stat info {};
  const int fd = OpenRegular(file, links, result, info);
  if (fd < 0) return result;
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    result.status = RegularFileRead::Status::TooLarge;
  } else {
    result.bytes.reserve(static_cast<std::size_t>(info.st_size));
    ReadToEnd(fd, maxBytes, result);
  }
  ::close(fd);
  if (result.status != RegularFileRead::Status::Read) result.bytes = std::string();
  return result;
}

RegularFileRead ReadRegularFileTail(const std::filesystem::path& file, std::uintmax_t maxBytes, Links links) {
  RegularFileRead result;
  struct stat info {};
  const int fd = OpenRegular(file, links, result, info);
  if (fd < 0) return result;
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  result.offset = size > maxBytes ? size - maxBytes : 0;
  if (::lseek(fd, static_cast<off_t>(result.offset), SEEK_SET) < 0) {
    result.status = RegularFileRead::Status::ReadFailed;
    result.error = errno;
  } else {
    ReadToEnd(fd, maxBytes, result);
    // Lines added meanwhile are not part of what was asked for.
    if (result.status == RegularFileRead::Status::TooLarge) {
      result.status = RegularFileRead::Status::Read;
      result.bytes.resize(static_cast<std::size_t>(maxBytes));
    }
  }
  ::close(fd);
  if (result.status != RegularFileRead::Status::Read) result.bytes = std::string();
  return result;
}

}  // namespace velmo
