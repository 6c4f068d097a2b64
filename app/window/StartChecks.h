#pragma once
// What Start checks before the file dialog: the port box, the speed box and the address field, and
// what the window tells the operator when one of them cannot be used.
#include <functional>
#include <optional>
#include <string>

#include "app/window/MainWindowLayout.h"
#include "app/window/MainWindowView.h"

namespace velmo {

// A box whose text a run cannot use, and why, in the operator's words.
struct ChoiceProblem {
  MainControl box = MainControl::cbCOM;
  Notice notice;
};

// The port box, the speed box and the address field as Start finds them. `portThere` says
// whether a port name names a device now (listed or typed). The speed is read by the one rule of
// common/SpeedText and must be one a serial line can carry.
std::optional<ChoiceProblem> CheckLineChoices(const LineChoices& choices,
                                              const std::function<bool(const std::string& port)>& portThere);

}  // namespace velmo
