#pragma once
// The ports of "all" that velmoconf leaves alone, for find and run --port all: the system's
// console, and a port another program holds. A port the operator names is tried as named.
#include <functional>
#include <string>
#include <vector>

#include "platform/PortList.h"

namespace velmo {

struct LeftOutPort {
  std::string port;
  std::string why;  // "системная консоль", "порт занят другой программой (процесс 812)"
};

// Takes the ports in use out of `ports` and returns them with the reason, in the list's order.
std::vector<LeftOutPort> LeaveOutPortsInUse(
    std::vector<std::string>& ports, const std::function<PortInUse(const std::string&)>& use = PortUse);

}  // namespace velmo
