#pragma once
// Our own JSON reader for configuration documents. Operators write these by hand, so besides
// standard JSON it takes comments in both C forms, strings in single quotes and member names
// without quotes. It reads the first complete value and ignores whatever follows it.
//
// What it settles that JSON leaves open:
// - a member name given twice: the last value wins, at the place of the first;
// - an integer literal keeps 64 bits; one beyond the 64-bit range reads as a double; a number
//   beyond the range of a double is not a number (the text is rejected), one too small for it
//   reads as zero;
// - \uXXXX escapes join surrogate pairs; a surrogate without its partner gives U+FFFD;
// - control characters inside strings are taken as they are;
// - objects and arrays nest at most MaxNesting deep; deeper text is rejected, so that no file
//   can exhaust the stack.
#include <optional>
#include <string_view>

#include "document/Json.h"

namespace velmo {

inline constexpr int MaxNesting = 512;

// The first value of `text` (UTF-8), or nothing when the text does not begin with one.
std::optional<Json> ParseLenientJson(std::string_view text);

}  // namespace velmo
