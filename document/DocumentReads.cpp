/*
 * Reads typed values out of a parsed document by dotted member path. Value walks the path one name
 * at a time through nested objects, and every other read starts from it. Has only tests that Value
 * found something. Text, Integer, Real and Boolean turn whatever JSON value they find into their
 * own type, each with a fixed default for a missing member. Elements lists the children of an
 * array or object as pointers into the same tree. Strings that hold numbers are converted through
 * the NumberText helpers.
 */
#include "document/DocumentReads.h"

#include <limits>

#include "document/NumberText.h"

namespace velmo::doc {
namespace {

// Non-finite numbers never come out of our reader, but a tree built in code may hold them;
// dump() writes them as null, which is what a text read of them should show.
std::string Compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// For "cold_source.heat_thi" the first pass finds the dot at 11, takes "cold_source" and steps
// into that object. It then drops "cold_source." from the path. The second pass finds no dot and
// returns the member "heat_thi". Each step demands an object first, so a path that runs into an
// array, a scalar or a non-object root gives nullptr.
const Json* Value(const Json& from, std::string_view path) {
  const Json* at = &from;
  while (true) {
    std::size_t dot = path.find('.');
    std::string_view name = path.substr(0, dot);
    if (!at->is_object()) return nullptr;
    const auto& members = at->get_ref<const Json::object_t&>();
    // A linear search keeps the document's member order and its duplicates rule (the reader
    // has already kept only the last of equal names).
    const Json* next = nullptr;
    for (const auto& [key, value] : members) {
      if (key == name) {
        next = &value;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    at = next;
    // npos means this was the last name: substr(0, npos) above already took the whole rest of the
    // path.
    if (dot == std::string_view::npos) return at;
    path.remove_prefix(dot + 1);
  }
}

bool Has(const Json& from, std::string_view path) { return Value(from, path) != nullptr; }

std::string Text(const Json& from, std::string_view path) {
  const Json* value = Value(from, path);
  // Null reads as empty text, the same as a missing member, so callers cannot tell the two apart
  // through Text.
  if (value == nullptr || value->is_null()) return {};
  if (value->is_string()) return value->get_ref<const std::string&>();
  // Anything else comes back as its compact JSON text: 5 as "5", true as "true", [1,2] as "[1,2]".
  return Compact(*value);
}

std::int64_t Integer(const Json& from, std::string_view path) {
  const Json* value = Value(from, path);
  if (value == nullptr) return 0;
  switch (value->type()) {
    case Json::value_t::number_integer:
      return value->get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      // An unsigned value above the int64 maximum saturates instead of wrapping:
      // 18446744073709551615 reads as 9223372036854775807.
      std::uint64_t whole = value->get<std::uint64_t>();
      constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      return whole > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(whole);
    }
    case Json::value_t::number_float:
      return detail::RoundToInteger(value->get<double>());
    case Json::value_t::boolean:
      return value->get<bool>() ? 1 : 0;
    case Json::value_t::string:
      // A string that WholeInteger does not take reads as 0, the same as a missing member.
      return detail::WholeInteger(value->get_ref<const std::string&>()).value_or(0);
    default:
      return 0;
  }
}

double Real(const Json& from, std::string_view path) {
  const Json* value = Value(from, path);
  if (value == nullptr) return 0.0;
  switch (value->type()) {
    case Json::value_t::number_integer:
      return static_cast<double>(value->get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value->get<std::uint64_t>());
    case Json::value_t::number_float:
      return value->get<double>();
    case Json::value_t::boolean:
      return value->get<bool>() ? 1.0 : 0.0;
    case Json::value_t::string:
      // A string that WholeNumber does not take reads as 0.0, the same as a missing member.
      return detail::WholeNumber(value->get_ref<const std::string&>()).value_or(0.0);
    default:
      return 0.0;
  }
}

bool Boolean(const Json& from, std::string_view path) {
  const Json* value = Value(from, path);
  if (value == nullptr) return false;
  switch (value->type()) {
    case Json::value_t::boolean:
      return value->get<bool>();
    case Json::value_t::number_integer:
      return value->get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned:
      return value->get<std::uint64_t>() != 0;
    case Json::value_t::number_float:
      return value->get<double>() != 0.0;
    case Json::value_t::string:
      // Any non-empty string counts as true, including "false" and "0".
      return !value->get_ref<const std::string&>().empty();
    case Json::value_t::object:
    case Json::value_t::array:
      return !value->empty();
    default:
      // Null and every other type read as false.
      return false;
  }
}

// The pointers refer into the tree `from` belongs to, so they are usable only while that tree
// lives unchanged.
std::vector<const Json*> Elements(const Json& from, std::string_view path) {
  std::vector<const Json*> elements;
  const Json* value = Value(from, path);
  if (value == nullptr) return elements;
  if (value->is_array()) {
    elements.reserve(value->size());
    for (const Json& element : *value) elements.push_back(&element);
  } else if (value->is_object()) {
    elements.reserve(value->size());
    for (const auto& [key, element] : value->get_ref<const Json::object_t&>()) elements.push_back(&element);
  }
  return elements;
}

}  // namespace velmo::doc
