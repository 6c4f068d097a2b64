#pragma once
// The serial ports the system knows, for the port box and `velmoconf ports`.
#include <filesystem>
#include <string>
#include <vector>

namespace velmo {

// On Linux: the tty devices the kernel has a device behind (ttyS*, ttyUSB*, ttyACM*, ...), as
// /dev paths, leaving out Bluetooth (rfcomm) ports. Empty when nothing can be listed; never fails.
std::vector<std::string> GetComPorts();

// The same list drawn from another copy of the kernel's tty class folder (tests).
std::vector<std::string> GetComPortsFrom(const std::filesystem::path& ttyClassFolder);

}  // namespace velmo
