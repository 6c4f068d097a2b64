#pragma once
// The schema document: a JSON Schema that describes the configuration document for editors and
// validators, built from the one description of the format, and its export to a file.
#include <filesystem>

#include "document/Json.h"

namespace velmo {

// A new schema document; repeated builds give the same document.
Json BuildSchema();

// The bytes of the saved file: indented with one tab a level, CR LF line ends, non-ASCII as
// itself, only the quote, the backslash and NUL escaped, UTF-16LE without a byte-order mark.
std::string SchemaFileBytes(const Json& schema);

// The schema's file name in the folder of the program's files, for the window's schema command
// and velmoconf's default.
inline constexpr char SchemaFileName[] = "Schema1.json";

// Builds and saves to `file`, replacing an existing file. Throws std::runtime_error naming the
// file when it cannot be written.
void ExportSchema(const std::filesystem::path& file);

}  // namespace velmo
