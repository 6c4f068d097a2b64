#pragma once
// Reading a whole file that the operator named, which may be anything: a pipe, a device, a
// folder or a file far too large. The file is opened in a way that never waits (a pipe without
// a writer would block an ordinary open for good), and what was opened is looked at before a
// single byte is read.
#include <cstdint>
#include <filesystem>
#include <string>

namespace velmo {

struct RegularFileRead {
  enum class Status {
    Read,        // bytes hold the whole file
    OpenFailed,  // error says why
    NotRegular,  // a folder, a pipe, a device: nothing was read
    TooLarge,    // more than the limit: nothing is kept
    ReadFailed,  // error says why
  };
  Status status = Status::Read;
  int error = 0;  // the system's own error number (errno, GetLastError), for SystemErrorText
  std::string bytes;
};

// The bytes of `file` when it is a regular file of at most maxBytes. The limit holds while
// reading too, for a file that grows after it was looked at.
RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes);

}  // namespace velmo
