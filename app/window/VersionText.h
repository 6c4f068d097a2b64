#pragma once
// The window program's version, from one source: the build's project version (the Windows
// program's version resource is made from the same number).
#include <string>

namespace velmo {

// "Версия: 1.0.0.1" under the operator's panel and in the start line; empty when the build
// names no version.
std::string GetVersionText();
// "VelmoConfigurator 1.0.0.1": the program and its version, for the run's record.
std::string ProgramVersionText();

}  // namespace velmo
