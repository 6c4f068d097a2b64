#pragma once
// Where the window's file dialog opens.
#include <string>

#include "app/window/MainWindowView.h"
#include "app/window/RememberedChoices.h"

namespace velmo {

// The remembered folder with the last document chosen; never the program's own folder (its
// files, the schema among them, are no documents to run), and while nothing is remembered (or
// the folder is gone) the user's home folder.
DocumentDialogStart DialogStart(const RememberedChoices& remembered, const std::string& programFolder);

}  // namespace velmo
