#pragma once
// Typed reads of a configuration document by path: member names joined by ".", matched exactly.
// Reads start from the root or from any object in it (an array element). A missing member, or a
// path through a missing member, reads as the read's default. Integers are returned whole; the
// callers cut them to their field's width.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/Json.h"

namespace velmo::doc {

// The value at path, or nullptr.
const Json* Value(const Json& from, std::string_view path);
bool Has(const Json& from, std::string_view path);

// Missing or null: "". A string as is; a number or boolean: its JSON text; an object or array:
// its compact JSON text.
std::string Text(const Json& from, std::string_view path);
// Missing: 0. A fraction rounds to nearest, ties to even; a string that is wholly an integer
// converts, any other string gives 0; true gives 1.
std::int64_t Integer(const Json& from, std::string_view path);
// Missing: 0.0. An integer converts; a string that is wholly a number converts, any other 0.0.
double Real(const Json& from, std::string_view path);
// Missing: false. A number is true when non-zero, a string when non-empty.
bool Boolean(const Json& from, std::string_view path);

// The elements of the array (or the members' values of the object) at path, in order;
// nothing for any other value or a missing one.
std::vector<const Json*> Elements(const Json& from, std::string_view path);

}  // namespace velmo::doc
