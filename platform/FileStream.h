#pragma once
// C streams opened by path on every system (a path with any characters in its name).
#include <cstdio>
#include <filesystem>

namespace velmo {

// fopen of a path; mode as for fopen ("rb", "wb"). Null on failure, with errno set.
std::FILE* OpenFileStream(const std::filesystem::path& file, const char* mode);

}  // namespace velmo
