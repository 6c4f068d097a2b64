/*
 * Walks the path one dotted segment at a time, turning each null step into an empty object through
 * AsObject, then sets the last member or, for a trailing "[]", appends to that array. The typed
 * writers only wrap their value in a Json and go through WriteValue.
 */
#include "document/JsonWrite.h"

#include <stdexcept>
#include <string>

namespace velmo::doc {
namespace {

Json::object_t& AsObject(Json& value, std::string_view path) {
  // A null value here is a missing step or an unset root, so it becomes an empty object; any other
  // non-object stops the write.
  if (value.is_null()) value = Json::object();
  if (!value.is_object())
    throw std::logic_error("JSON write through a value that is not an object: " + std::string(path));
  return value.get_ref<Json::object_t&>();
}

}  // namespace

void WriteValue(Json& root, std::string_view path, Json value) {
  Json* at = &root;
  std::string_view rest = path;
  std::size_t dot;
  while ((dot = rest.find('.')) != std::string_view::npos) {
    // operator[] on the object inserts a null member for a missing name, which the next AsObject
    // call turns into an object.
    at = &AsObject(*at, path)[std::string(rest.substr(0, dot))];
    rest.remove_prefix(dot + 1);
  }
  Json::object_t& parent = AsObject(*at, path);
  // Example: "a.b[]" walks into "a" and appends to "b"; a last segment of just "[]" appends to the
  // member with the empty name.
  if (rest.size() >= 2 && rest.substr(rest.size() - 2) == "[]") {
    Json& array = parent[std::string(rest.substr(0, rest.size() - 2))];
    if (array.is_null()) array = Json::array();
    if (!array.is_array())
      throw std::logic_error("JSON append to a value that is not an array: " + std::string(path));
    array.push_back(std::move(value));
  } else {
    parent[std::string(rest)] = std::move(value);
  }
}

void WriteText(Json& root, std::string_view path, std::string_view text) {
  WriteValue(root, path, Json(text));
}
void WriteInteger(Json& root, std::string_view path, std::int64_t value) {
  WriteValue(root, path, Json(value));
}
void WriteBoolean(Json& root, std::string_view path, bool value) { WriteValue(root, path, Json(value)); }

Json IntegerArray(std::initializer_list<std::int64_t> values) {
  Json array = Json::array();
  for (std::int64_t v : values) array.push_back(v);
  return array;
}

}  // namespace velmo::doc
