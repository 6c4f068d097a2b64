#pragma once
// The port box's list: refilled from the ports present every time it drops down. A refill
// clears the choice, so the operator picks again from what is there now; a typed name (a port
// the system does not list) is kept only until the next refill, as a pick is.
#include <string>
#include <vector>

namespace velmo {

struct PortBoxContents {
  std::vector<std::string> items;  // in the order shown
  std::string text;                // the box's text after the refill: empty
};

// The ports in the box's order (COM2 before COM10), without duplicates.
PortBoxContents RefillPortBox(std::vector<std::string> present);

}  // namespace velmo
