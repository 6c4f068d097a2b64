#pragma once
// Writes into a JSON tree by path: member names joined by "."; objects missing along the path
// are created. A last segment "name[]" appends to the array `name`, creating it when missing;
// any other last segment sets or replaces the member. Writing through a value that is not an
// object (or appending to one that is not an array) is a mistake of the caller and throws
// std::logic_error rather than replace data silently.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "document/Json.h"

namespace velmo::doc {

void WriteValue(Json& root, std::string_view path, Json value);
void WriteText(Json& root, std::string_view path, std::string_view text);
void WriteInteger(Json& root, std::string_view path, std::int64_t value);
void WriteBoolean(Json& root, std::string_view path, bool value);

Json IntegerArray(std::initializer_list<std::int64_t> values);

}  // namespace velmo::doc
