/*
 * Builds a JSON Schema for the configuration document from the format description and saves it as
 * a file. BuildSchema makes the root object through doc::Write* paths. PropertySchema and
 * WriteMembers call each other to descend into object members, and KindSchema wraps each declared
 * kind of an array's items. SchemaFileBytes then serialises with its own writer instead of dump,
 * giving tab indents, CR LF and minimal escaping, and converts the result to UTF-16LE.
 * ExportSchema chains the two and writes the bytes with a single fwrite.
 */
#include "document/SchemaExport.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/ResultText.h"
#include "common/Unicode.h"
#include "document/FormatDescription.h"
#include "document/JsonWrite.h"
#include "platform/FileStream.h"

namespace velmo {
namespace {

using format::Kind;
using format::Member;
using format::Type;

// Declared ahead because WriteMembers and PropertySchema call each other: an object member's
// schema holds its members' schemas.
Json PropertySchema(const Member& member);

// "additionalProperties": false, the declared members as "properties", and the required ones
// listed in "required" (left out when there are none, as an empty list says nothing).
void WriteMembers(Json& schema, const std::vector<Member>& members) {
  doc::WriteBoolean(schema, "additionalProperties", false);
  // Written as an empty object before the loop, so "properties" is present even when no member is
  // declared.
  doc::WriteValue(schema, "properties", Json::object());
  for (const Member& member : members) {
    if (member.declared)
      doc::WriteValue(schema, "properties." + std::string(member.name), PropertySchema(member));
  }
  for (const Member& member : members) {
    if (member.declared && member.required) {
      // The list is created only at the first declared required member, so a kind with none gets
      // no "required" key.
      if (!schema.contains("required")) doc::WriteValue(schema, "required", Json::array());
      // Each "required[]" write appends one name, so the names keep the order of the members.
      doc::WriteText(schema, "required[]", member.name);
    }
  }
}

// The schema of one kind: an object of exactly the kind's declared members.
Json KindSchema(const Kind& kind) {
  Json schema = Json::object();
  doc::WriteText(schema, "type", "object");
  WriteMembers(schema, kind.members);
  return schema;
}

// Keys in the order the format gives: title, description, type, limits, then the nested
// members.
Json PropertySchema(const Member& member) {
  Json schema = Json::object();
  if (!member.title.empty()) doc::WriteText(schema, "title", member.title);
  if (!member.description.empty()) doc::WriteText(schema, "description", member.description);
  if (member.type != Type::Unstated) doc::WriteText(schema, "type", format::TypeName(member.type));
  if (member.minimum) doc::WriteInteger(schema, "minimum", *member.minimum);
  if (member.maximum) doc::WriteInteger(schema, "maximum", *member.maximum);
  if (member.maxLength) doc::WriteInteger(schema, "maxLength", static_cast<std::int64_t>(*member.maxLength));
  if (!member.pattern.empty()) doc::WriteText(schema, "pattern", member.pattern);
  if (!member.integers.empty()) {
    doc::WriteValue(schema, "enum", Json::array());
    for (std::int64_t v : member.integers) doc::WriteInteger(schema, "enum[]", v);
  }
  if (!member.texts.empty()) {
    doc::WriteValue(schema, "enum", Json::array());
    for (std::string_view v : member.texts) doc::WriteText(schema, "enum[]", v);
  }
  if (!member.constant.empty()) doc::WriteText(schema, "const", member.constant);
  if (member.type == Type::Object) WriteMembers(schema, member.members);
  if (member.type == Type::Array) {
    // Written before the kinds, so an array with no declared kind still gets an empty "oneOf"
    // list.
    doc::WriteValue(schema, "items.oneOf", Json::array());
    for (const Kind& kind : member.kinds) {
      if (kind.declared) doc::WriteValue(schema, "items.oneOf[]", KindSchema(kind));
    }
  }
  return schema;
}

void AppendIndent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

// Only the quote, the backslash and NUL are escaped; everything else, control characters and
// "/" included, is written as itself.
void AppendString(std::string& out, std::string_view text) {
  out += '"';
  // Works byte by byte: multi-byte UTF-8 sequences pass through unchanged, since none of their
  // bytes equals a quote, a backslash or NUL.
  for (char c : text) {
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\0') {
      out += "\\u0000";
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendValue(std::string& out, const Json& value, int depth) {
  switch (value.type()) {
    case Json::value_t::object: {
      // An empty container stays on one line as "{}", with no line break inside.
      if (value.empty()) {
        out += "{}";
        return;
      }
      // For example, {"a":[1]} at depth 0 becomes "{", CR LF, tab "\"a\": [", CR LF, two tabs "1",
      // CR LF, tab "]", CR LF, "}"; the separator goes before each member after the first, so
      // there is no trailing comma.
      out += "{\r\n";
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ",\r\n";
        first = false;
        AppendIndent(out, depth + 1);
        AppendString(out, key);
        out += ": ";
        AppendValue(out, member, depth + 1);
      }
      out += "\r\n";
      AppendIndent(out, depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += "[\r\n";
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ",\r\n";
        first = false;
        AppendIndent(out, depth + 1);
        AppendValue(out, element, depth + 1);
      }
      out += "\r\n";
      AppendIndent(out, depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      AppendString(out, value.get_ref<const std::string&>());
      return;
    default:
      out += value.dump();  // null, booleans and numbers as JSON writes them
      return;
  }
}

}  // namespace

Json BuildSchema() {
  Json schema = Json::object();
  doc::WriteText(schema, "$schema", format::kSchemaUri);
  doc::WriteText(schema, "title", format::kSchemaTitle);
  doc::WriteText(schema, "type", "object");
  doc::WriteText(schema, "id", format::kSchemaId);
  doc::WriteBoolean(schema, "additionalProperties", false);
  // Unlike WriteMembers, the root always carries "required", even when no root member is required,
  // and it comes before "properties".
  doc::WriteValue(schema, "required", Json::array());
  for (const Member& member : format::RootMembers()) {
    if (member.declared && member.required) doc::WriteText(schema, "required[]", member.name);
  }
  doc::WriteValue(schema, "properties", Json::object());
  for (const Member& member : format::RootMembers()) {
    if (member.declared)
      doc::WriteValue(schema, "properties." + std::string(member.name), PropertySchema(member));
  }
  return schema;
}

std::string SchemaFileBytes(const Json& schema) {
  std::string text;
  AppendValue(text, schema, 0);
  // The text is built as UTF-8 and converted only at the end; no byte-order mark is added.
  return Utf8ToUtf16Le(text);
}

void ExportSchema(const std::filesystem::path& file) {
  const std::string bytes = SchemaFileBytes(BuildSchema());
  // Takes the error number as an argument because errno must be captured right after the failing
  // call, before other calls can change it.
  auto fail = [&file](int error) {
    std::u8string name = file.u8string();
    return std::runtime_error("Не удалось записать файл \"" +
                              EscapeControls(std::string(name.begin(), name.end())) +
                              "\": " + RuntimeErrorText(error));
  };
  std::FILE* stream = OpenFileStream(file, "wb");
  if (stream == nullptr) throw fail(errno);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  // Saved before fclose, which may overwrite errno.
  int error = errno;
  // The stream is closed even after a failed write. A close failure counts only when the write
  // succeeded, so a short write followed by a failed close reports the write's error.
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw fail(error);
}

}  // namespace velmo
