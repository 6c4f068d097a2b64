#pragma once
// Writing a file that must be whole or absent (the commissioning record): a reader, or the
// operator after a full disk or a power cut, finds the old file or the new one, never a part.
#include <filesystem>
#include <string>
#include <string_view>

namespace velmo {

enum class WholeFileOutcome {
  Written,
  Exists,  // not replacing, and a file of that name is there: nothing changed
  Failed,  // nothing changed; the reason is in the system's last error
};

// Writes the bytes to a new file beside `file`, makes sure they are on the disk, then gives that
// file the name `file` in one step. replace: an existing file of that name is replaced;
// otherwise it is left as it is and the result is Exists, even when another program creates it
// at the same moment.
WholeFileOutcome WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, bool replace);

// Writes the bytes whole to folder/<stem><extension>, or when that name is taken to
// <stem>_2<extension>, <stem>_3<extension>, ..., never over another file. The file written;
// empty when writing failed (the reason is in the system's last error) or no free name was found.
std::filesystem::path WriteWholeFileUnderNewName(const std::filesystem::path& folder, const std::string& stem,
                                                 const std::string& extension, std::string_view bytes);

}  // namespace velmo
