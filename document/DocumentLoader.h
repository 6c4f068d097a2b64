#pragma once
// Reading a configuration document from a file: decoding (UTF-16LE with or without a byte-order
// mark, or the 8-bit ANSI code page, which may hold UTF-8), lenient parsing, and the checks that
// come before anything is sent to the meter.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "document/Json.h"
#include "document/LenientJson.h"

namespace velmo {

class CodePage;

struct LoadedDocument {
  bool ok = false;
  Json root;              // when ok
  bool utf8Mode = false;  // when ok: the texts of the document are re-decoded from UTF-8
  std::string failure;    // when !ok: the run's failure message ("Ошибка парсинга", ...)
  // When !ok: true when the text is no JSON document (a value of it otherwise); then `where`
  // says where the reader stopped, and is none for fewer than four bytes (no text to read).
  bool syntax = false;
  std::optional<JsonSyntaxError> where;
};

// The text of a document's bytes by the fourth byte: UTF-16LE (a byte-order mark skipped), or
// else the 8-bit code page (a leading UTF-8 byte-order mark skipped). Empty for fewer than four
// bytes.
std::string DecodeDocumentText(std::string_view bytes, const CodePage& codePage);

// Decodes and checks a document held in memory.
LoadedDocument LoadDocumentBytes(std::string_view bytes, const CodePage& codePage);

// No real document comes near this size; a larger file is refused before it fills the memory.
inline constexpr std::uintmax_t MaxDocumentBytes = 64u << 20;

// The bytes of a document file. Only a regular file is read (a pipe or a device could hang the
// run or never end), and none larger than MaxDocumentBytes. A file that cannot be opened or read,
// is not a regular file or is too large throws std::runtime_error naming the file and the
// reason: the run does not detect that itself.
std::string ReadDocumentFile(const std::filesystem::path& file);

// ReadDocumentFile, then as LoadDocumentBytes.
LoadedDocument LoadDocumentFile(const std::filesystem::path& file, const CodePage& codePage);

}  // namespace velmo
