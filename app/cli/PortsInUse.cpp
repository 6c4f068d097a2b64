/*
 * Removes from `ports`, in place, every port that `use` reports as the console or as held by
 * another program, keeping the free ports in order. The removed ports come back with a reason, and
 * a held port gets the same busy text a refused opening shows.
 */
#include "app/cli/PortsInUse.h"

#include "modbus/OpenProblemText.h"

namespace velmo {

std::vector<LeftOutPort> LeaveOutPortsInUse(std::vector<std::string>& ports,
                                            const std::function<PortInUse(const std::string&)>& use) {
  std::vector<LeftOutPort> leftOut;
  std::vector<std::string> kept;
  for (std::string& port : ports) {
    const PortInUse found = use(port);
    switch (found.kind) {
      case PortInUse::Kind::Free:
        kept.push_back(std::move(port));
        break;
      case PortInUse::Kind::Console:
        leftOut.push_back({std::move(port), "системная консоль"});
        break;
      case PortInUse::Kind::Held: {
        // Worded as a refused opening says it.
        OpenProblem busy;
        busy.kind = OpenProblem::Kind::Busy;
        busy.holder = found.holder;
        leftOut.push_back({std::move(port), OpenProblemText(busy, 0)});
        break;
      }
    }
  }
  // Replaces the list, moved-from entries included, with only the free ports.
  ports = std::move(kept);
  return leftOut;
}

}  // namespace velmo
