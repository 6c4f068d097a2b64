#pragma once
// The window's remembered choices where the window keeps them, read by velmoconf for the support
// file: the Qt window's settings file on Linux, the Win32 window's registry key on Windows.
#include <memory>
#include <string>

#include "app/window/RememberedChoices.h"

namespace velmo {

std::unique_ptr<ChoiceStore> WindowChoiceStore();
// Where that is, for a person: the file's path or the key's name.
std::string WindowChoicePlace();

}  // namespace velmo
