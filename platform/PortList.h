#pragma once
// The serial ports the system knows, for the port box and `velmoconf ports`.
#include <string>
#include <vector>

namespace velmo {

// The ports of this machine in the order the port box shows them (see SortPortNames), leaving
// out Bluetooth serial links. Empty when nothing can be listed; never fails.
// Linux: the tty devices the kernel has a device behind (ttyS*, ttyUSB*, ttyACM*, ...), as
// /dev paths, leaving out the UART slots the kernel keeps with no UART found (its sysfs type 0).
// Windows: the names of the registry's serial device map (COM1, COM3, ...).
std::vector<std::string> GetComPorts();

// What is behind a port, where the system knows it: the adapter's product name and maker, for a
// USB adapter its vendor:product number ("0403:6001"), and what tells two adapters of one kind
// apart (Linux: the USB device's serial number; Windows: the device instance ID, which holds it).
// Texts as the device reports them (outside input: escape them before they reach a terminal or a log).
struct PortAdapter {
  std::string product;
  std::string maker;
  std::string usbId;
  std::string serial;
  bool operator==(const PortAdapter&) const = default;
};

struct PortEntry {
  std::string name;  // as GetComPorts gives it
  PortAdapter adapter;
};

// GetComPorts with what is behind each port; a port whose adapter the system does not name has
// an empty PortAdapter. Linux: the USB device above the tty in sysfs. Windows: the device's
// friendly name, maker and hardware ID through SetupAPI.
std::vector<PortEntry> DescribeComPorts();

// "FT232R USB UART, FTDI, USB 0403:6001, № A50285BI": the parts that are known, in that order;
// empty when none is.
std::string AdapterText(const PortAdapter& adapter);

// Why a port of the list is left alone unless the operator names it: the system's console (its
// messages and its log-in are on that line), or a port another program holds by its lock file.
// Linux: /sys/class/tty/console/active, /proc/consoles and /run/lock. Windows: always free (an
// opening refused there touches nothing).
struct PortInUse {
  enum class Kind { Free, Console, Held };
  Kind kind = Kind::Free;
  long holder = 0;  // Held: the holder's process, when its lock names it
};
PortInUse PortUse(const std::string& port);

// Sorts port names so that runs of digits compare by their value: ttyS2 before ttyS10, COM2
// before COM10.
void SortPortNames(std::vector<std::string>& names);

}  // namespace velmo
