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
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "document/Json.h"

namespace velmo {

inline constexpr int MaxNesting = 512;

// Where a text stops being a document, and why.
struct JsonSyntaxError {
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // from 1, in characters
  std::string expected;    // what would have been read there: "',' or '}'", "a value", ...
  std::string found;       // the character that stands there instead; empty at the end of the text
};

// The first value of `text` (UTF-8), or nothing when the text does not begin with one; then
// `error`, when given, says where and why.
std::optional<Json> ParseLenientJson(std::string_view text, JsonSyntaxError* error = nullptr);

}  // namespace velmo
