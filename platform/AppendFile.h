#pragma once
// Appending to a file that several programs may write at once (the daily operation log).
#include <filesystem>
#include <string_view>

namespace velmo {

// Appends bytes at the end of the file in one write, creating the file when it is missing; a
// file created by this call gets firstWhenCreated in front of the bytes. An existing file is
// never truncated, whatever goes wrong. True when everything reached the file and it closed.
bool AppendToFile(const std::filesystem::path& file, std::string_view bytes,
                  std::string_view firstWhenCreated);

// Whether AppendToFile could add to the file now, found out without writing or waiting: true when
// it is a regular file that opens for appending, or when it is missing (its folder then decides).
bool CanAppendToFile(const std::filesystem::path& file);

}  // namespace velmo
