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
  std::uintmax_t offset = 0;  // where in the file the bytes begin (a tail's)
};

// Whether a symbolic link (a reparse point on Windows) is followed to its file. The program's own
// files are read as they are in their folder: a link there leads somewhere its maker chose.
enum class Links { Follow, Refuse };

// The bytes of `file` when it is a regular file of at most maxBytes. The limit holds while
// reading too, for a file that grows after it was looked at. A link refused reads as NotRegular.
RegularFileRead ReadRegularFile(const std::filesystem::path& file, std::uintmax_t maxBytes,
                                Links links = Links::Follow);

// The last maxBytes of `file` when it is a regular file, whatever its size (all of it when it is
// shorter); `offset` says where they begin. Bytes appended while it is read are not.
RegularFileRead ReadRegularFileTail(const std::filesystem::path& file, std::uintmax_t maxBytes, Links links);

}  // namespace velmo
