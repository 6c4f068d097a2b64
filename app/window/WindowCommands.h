#pragma once
// The window's commands that have no button of their own: the context menu (the right mouse
// button anywhere on the window, or the menu key) lists them with their keys. The model says
// which there are and whether each can be used now; a view only builds its menu from the list
// and forwards the one chosen.
#include <string>
#include <vector>

namespace velmo {

enum class WindowCommand {
  FindMeter,      // "Найти прибор"
  OpenProtocol,   // the last run's protocol in the browser
  WriteSupport,   // the file for support
  ProtocolParty,  // the customer, site and place the protocol's header names
};

struct MenuItem {
  WindowCommand command = WindowCommand::FindMeter;
  std::string text;      // the item's caption
  std::string shortcut;  // the key that does the same, shown beside the caption ("Ctrl+F"); may be empty
  bool enabled = true;   // false: shown greyed (during a run)
};

}  // namespace velmo
