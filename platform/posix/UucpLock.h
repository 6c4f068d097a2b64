#pragma once
// The UUCP lock file of a serial device: /run/lock/LCK..<device>, holding the holder's process
// number in ASCII (ten characters and a line end), as serial programs on Linux have always kept
// it. It is looked at before the device is opened: opening a tty raises its modem lines (DTR and
// RTS), so a program that opens a port another one holds has already disturbed that line by the
// time an exclusive open or a lock on the open device refuses it.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace velmo {

inline constexpr const char* UucpLockFolder = "/run/lock";

// The lock file's name for a device path: "LCK.." and the device's real path under /dev with
// '/' made '_' (/dev/ttyUSB0 -> LCK..ttyUSB0, /dev/pts/3 -> LCK..pts_3), so that a name reached
// through a link is locked as the device it names. Empty when the path names no device under /dev.
std::string UucpLockName(const std::string& devicePath);

// The live process that holds the device by its lock file in `folder`; 0 when none does (no lock
// file, or a stale one whose process is gone).
pid_t UucpLockHolder(const std::filesystem::path& folder, const std::string& devicePath);

// This program's lock of one device, taken before the device is opened and removed with it.
class UucpLock {
 public:
  enum class Outcome {
    Taken,     // the lock file is ours
    Held,      // a live process holds it: Holder() says which
    NotTaken,  // the folder cannot be written (no such folder, a user outside its group): the
               // program carries on with the lock on the open device alone
  };

  UucpLock() = default;
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the lock of `devicePath` in `folder`, removing a stale one on the way.
  Outcome Take(const std::filesystem::path& folder, const std::string& devicePath);
  // Removes the lock file when it is ours; nothing otherwise.
  void Release();
  pid_t Holder() const { return holder_; }

 private:
  std::filesystem::path file_;  // our lock file while we hold it
  pid_t holder_ = 0;
};

}  // namespace velmo
