#pragma once
// The port list's reading of the registry, for the Windows tests, which give it a key of their own.
#include <windows.h>

#include <string>
#include <vector>

namespace velmo {

// The text data of every value of a serial device map key whose name does not contain
// "BthModem" (a Bluetooth modem's port), sorted as SortPortNames sorts.
std::vector<std::string> ComPortsInKey(HKEY key);

}  // namespace velmo
