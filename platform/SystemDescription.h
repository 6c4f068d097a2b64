#pragma once
// The operating system the program runs on, in one line, for the support file.
#include <string>

namespace velmo {

// Linux: the distribution's name (os-release) and the kernel ("Debian GNU/Linux 12 (bookworm);
// Linux 6.1.0 x86_64"). Windows: its version and build, and Wine's version when Wine runs it.
std::string OperatingSystemText();

}  // namespace velmo
