#pragma once
// A short account of what a meter holds, from the simulator's dump ({"258": "0F050F09...", ...}):
// per block its register, name, byte count and bytes, and for the general blocks what they say.
#include <string>

#include "document/Json.h"

namespace velmo {

class CodePage;

// Throws std::runtime_error for a dump that is not an object of hexadecimal texts.
std::string DumpSummary(const Json& dump, const CodePage& codePage);

}  // namespace velmo
