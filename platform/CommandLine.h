#pragma once
// The program's arguments as texts of this system (UTF-8), whole whatever they hold.
#include <string>
#include <vector>

namespace velmo {

// Every argument after the program's name. POSIX: argv as the shell passed it. Windows: the
// command line in 16-bit characters, so a file or folder name in any script arrives whole,
// whatever the ANSI code page (argv would hold it in that code page, with '?' for the rest).
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace velmo
