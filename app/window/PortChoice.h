#pragma once
// The port box's list: refilled from the ports present every time it drops down. The choice
// stands through a refill: an operator who opens the list and leaves it (Esc) keeps the port
// the box held, also one the system does not list now (Start then says that it is missing).
#include <string>
#include <vector>

namespace velmo {

struct PortBoxContents {
  std::vector<std::string> items;  // in the order shown
  std::string text;                // the box's text after the refill: the choice it held
};

// The ports in the box's order (COM2 before COM10), without duplicates; `current`: the box's text.
PortBoxContents RefillPortBox(std::vector<std::string> present, std::string current = {});

}  // namespace velmo
