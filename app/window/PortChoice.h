#pragma once
// The port box's list: refilled from the ports present every time it drops down. The choice
// stands through a refill: an operator who opens the list and leaves it (Esc) keeps the port
// the box held, also one the system does not list now (Start then says that it is missing).
// The list names what is behind each port where the system knows it; the box's text, the
// choice a run reads and the one remembered stay the bare port name.
#include <string>
#include <vector>

#include "platform/PortList.h"

namespace velmo {

struct PortBoxContents {
  std::vector<std::string> items;  // the port names, in the order shown
  // For each item: its line in the drop-down list ("COM3 — USB-SERIAL CH340, USB 1a86:7523", the
  // name alone when nothing is known) and what is behind it alone (empty when nothing is known),
  // for a tooltip. Outside texts, escaped.
  std::vector<std::string> lines;
  std::vector<std::string> adapters;
  std::string text;  // the box's text after the refill: the choice it held
};

// The ports in the box's order (COM2 before COM10), without duplicates; `current`: the box's text.
PortBoxContents RefillPortBox(std::vector<PortEntry> present, std::string current = {});
PortBoxContents RefillPortBox(const std::vector<std::string>& present, std::string current = {});

// A port's line in the drop-down list.
std::string PortItemText(const PortEntry& entry);

}  // namespace velmo
