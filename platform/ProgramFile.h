#pragma once
// The program's own file: the log folder and the schema file go beside it, and the log file
// is named after it.
#include <filesystem>

namespace velmo {

// The running program's file as the system knows it, whatever folder it was started from.
// When the system cannot say, argv0 made absolute, or fallbackName when there is no argv0.
std::filesystem::path ProgramFilePath(const char* argv0, const char* fallbackName);

// The user's own folder for this program's files, for when the program's folder cannot be
// written (an installed program): $XDG_DATA_HOME/<name> (by default ~/.local/share/<name>) on
// Linux, %LOCALAPPDATA%\<name> on Windows. Empty when the system names no such place.
std::filesystem::path UserDataFolder(const char* programName);

}  // namespace velmo
