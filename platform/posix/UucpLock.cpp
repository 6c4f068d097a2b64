#include "platform/posix/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/posix/WriteAll.h"

namespace velmo {

namespace {

// A lock file that names no process may be one being written right now (a program that creates
// the file first and writes its number after); only an older one is taken for a leftover.
constexpr auto UnreadableLockAge = std::chrono::seconds(5);

enum class LockState { None, Live, Stale };

// Whether the lock file at `file` names a live process, and which.
LockState ReadLock(const std::filesystem::path& file, pid_t& holder) {
  holder = 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // A lock we may not read is someone's lock all the same.
    return errno == ENOENT ? LockState::None : (holder = -1, LockState::Live);
  }
  char text[64] = {};
  ssize_t n;
  do n = ::read(fd, text, sizeof text - 1);
  while (n < 0 && errno == EINTR);
  struct stat info {};
  const bool dated = ::fstat(fd, &info) == 0;
  ::close(fd);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  errno = 0;
  const long number = n > 0 ? std::strtol(p, &end, 10) : 0;
  if (n > 0 && end != p && errno == 0 && number > 0 && number <= INT_MAX) {
    holder = static_cast<pid_t>(number);
    // EPERM: the process lives, under another user.
    if (::kill(holder, 0) == 0 || errno == EPERM) return LockState::Live;
    return LockState::Stale;
  }
  const auto age =
      std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(dated ? info.st_mtime : 0);
  if (age < UnreadableLockAge) {
    holder = -1;
    return LockState::Live;
  }
  return LockState::Stale;
}

}  // namespace

std::string UucpLockName(const std::string& devicePath) {
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(devicePath, ec);
  if (ec) return {};
  const std::string text = real.native();
  const std::string dev = "/dev/";
  if (text.size() <= dev.size() || text.compare(0, dev.size(), dev) != 0) return {};
  std::string name = "LCK.." + text.substr(dev.size());
  for (std::size_t i = 5; i < name.size(); ++i)
    if (name[i] == '/') name[i] = '_';
  return name;
}

pid_t UucpLockHolder(const std::filesystem::path& folder, const std::string& devicePath) {
  const std::string name = UucpLockName(devicePath);
  if (name.empty()) return 0;
  pid_t holder = 0;
  return ReadLock(folder / name, holder) == LockState::Live ? holder : 0;
}

UucpLock::Outcome UucpLock::Take(const std::filesystem::path& folder, const std::string& devicePath) {
  Release();
  holder_ = 0;
  const std::string name = UucpLockName(devicePath);
  if (name.empty()) return Outcome::NotTaken;
  const std::filesystem::path lock = folder / name;
  // The number goes into a file of our own first and the file is linked under the lock's name
  // after: nobody ever sees a lock file without its number.
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
  const std::filesystem::path own = folder / ("LTMP." + std::to_string(::getpid()));
  const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Outcome::NotTaken;
  const bool written = WriteAll(fd, text);
  ::close(fd);
  Outcome outcome = Outcome::NotTaken;
  // A stale lock is removed once; whoever links first after that has the port.
  for (int attempt = 0; written && attempt < 2; ++attempt) {
    if (::link(own.c_str(), lock.c_str()) == 0) {
      outcome = Outcome::Taken;
      file_ = lock;
      break;
    }
    if (errno != EEXIST) break;
    pid_t holder = 0;
    const LockState state = ReadLock(lock, holder);
    if (state == LockState::Live) {
      outcome = Outcome::Held;
      holder_ = holder;
      break;
    }
    if (state == LockState::Stale && ::unlink(lock.c_str()) != 0 && errno != ENOENT) break;
  }
  ::unlink(own.c_str());
  return outcome;
}

void UucpLock::Release() {
  if (file_.empty()) return;
  // Only a lock that still names us is removed: one put there by someone else after a stale
  // removal is theirs.
  pid_t holder = 0;
  if (ReadLock(file_, holder) != LockState::None && holder == ::getpid()) ::unlink(file_.c_str());
  file_.clear();
}

}  // namespace velmo
