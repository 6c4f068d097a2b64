#pragma once
// The serial ports the system knows, for the port box and `velmoconf ports`.
#include <string>
#include <vector>

namespace velmo {

// The ports of this machine in the order the port box shows them (see SortPortNames), leaving
// out Bluetooth serial links. Empty when nothing can be listed; never fails.
// Linux: the tty devices the kernel has a device behind (ttyS*, ttyUSB*, ttyACM*, ...), as
// /dev paths. Windows: the names of the registry's serial device map (COM1, COM3, ...).
std::vector<std::string> GetComPorts();

// Sorts port names so that runs of digits compare by their value: ttyS2 before ttyS10, COM2
// before COM10.
void SortPortNames(std::vector<std::string>& names);

}  // namespace velmo
