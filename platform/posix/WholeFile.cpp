/*
 * Writes a whole file so that the target name never shows a partly written file. The bytes go to a
 * hidden temporary beside the target, named with the process number and a per-process counter, and
 * are synced to disk. The temporary is then renamed over the target or, when replacing is not
 * allowed, linked under the target's name. A temporary that did not become the file is removed.
 */
#include "platform/WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "platform/posix/WriteAll.h"

namespace velmo {

namespace {

// Gives `from` the name `to` unless `to` exists. A hard link does that in one step; a file
// system without hard links gets the name reserved first.
WholeFileOutcome PlaceWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return WholeFileOutcome::Written;
  }
  if (errno == EEXIST) return WholeFileOutcome::Exists;
  // Without hard links, an exclusive create claims the name, so a file made meanwhile still
  // reports Exists. The rename that follows replaces only this empty placeholder.
  const int reserved = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (reserved < 0) return errno == EEXIST ? WholeFileOutcome::Exists : WholeFileOutcome::Failed;
  ::close(reserved);
  if (::rename(from.c_str(), to.c_str()) == 0) return WholeFileOutcome::Written;
  ::unlink(to.c_str());
  return WholeFileOutcome::Failed;
}

}  // namespace

WholeFileOutcome WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, bool replace) {
  static std::atomic<unsigned> count{0};
  const std::filesystem::path temporary =
      file.parent_path() / ("." + file.filename().string() + ".part-" + std::to_string(::getpid()) + "-" +
                            std::to_string(count++));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return WholeFileOutcome::Failed;
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  WholeFileOutcome outcome = WholeFileOutcome::Failed;
  if (written && closed) {
    outcome = !replace                                         ? PlaceWithoutReplacing(temporary, file)
              : ::rename(temporary.c_str(), file.c_str()) == 0 ? WholeFileOutcome::Written
                                                               : WholeFileOutcome::Failed;
  }
  if (outcome != WholeFileOutcome::Written) ::unlink(temporary.c_str());
  return outcome;
}

}  // namespace velmo
