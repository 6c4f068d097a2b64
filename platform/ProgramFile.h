#pragma once
// The program's own file: the log folder and the schema file go beside it, and the log file
// is named after it.
#include <filesystem>

namespace velmo {

// The running program's file as the system knows it, whatever folder it was started from.
// When the system cannot say, argv0 made absolute, or fallbackName when there is no argv0.
std::filesystem::path ProgramFilePath(const char* argv0, const char* fallbackName);

}  // namespace velmo
