#pragma once
// The serial ports the system knows, for the port box and `velmoconf ports`.
#include <string>
#include <vector>

namespace velmo {

// On Linux: the tty devices the kernel has a device behind (ttyS*, ttyUSB*, ttyACM*, ...), as
// /dev paths, leaving out Bluetooth (rfcomm) ports. Empty when nothing can be listed; never fails.
std::vector<std::string> GetComPorts();

}  // namespace velmo
