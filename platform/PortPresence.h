#pragma once
// Whether a port name the operator gave names a device of this machine now, listed or not: the
// port box takes typed names (a device path on Linux, a COM name that the registry's list leaves
// out on Windows), and Start says before the file dialog when the port is not there.
#include <string>

namespace velmo {

// Linux: the name as the port opens it (a path, or a name under /dev) exists, and is not a UART
// slot the kernel keeps with no UART in it. Windows: the name
// is a DOS device (COM3), or a path (\\.\COM3 or a file) that exists.
bool PortIsPresent(const std::string& name);

}  // namespace velmo
