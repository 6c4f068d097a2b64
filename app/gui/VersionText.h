#pragma once
// The version the window shows and the start line logs.
#include <string>

namespace velmo {

// "Версия: 1.0.0.1"; empty when the build names no version.
std::string GetVersionText();

}  // namespace velmo
