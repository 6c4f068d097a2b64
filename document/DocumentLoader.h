#pragma once
// Reading a configuration document from a file: decoding (UTF-16LE with or without a byte-order
// mark, or the 8-bit ANSI code page, which may hold UTF-8), lenient parsing, and the checks that
// come before anything is sent to the meter.
#include <filesystem>
#include <string>
#include <string_view>

#include "document/Json.h"

namespace velmo {

class CodePage;

struct LoadedDocument {
  bool ok = false;
  Json root;              // when ok
  bool utf8Mode = false;  // when ok: the texts of the document are re-decoded from UTF-8
  std::string failure;    // when !ok: the run's failure message ("Ошибка парсинга", ...)
};

// The text of a document's bytes by the fourth byte: UTF-16LE (a byte-order mark skipped), or
// else the 8-bit code page (a leading UTF-8 byte-order mark skipped). Empty for fewer than four
// bytes.
std::string DecodeDocumentText(std::string_view bytes, const CodePage& codePage);

// Decodes and checks a document held in memory.
LoadedDocument LoadDocumentBytes(std::string_view bytes, const CodePage& codePage);

// Reads the whole file, then as LoadDocumentBytes. A file that cannot be opened or read throws
// std::runtime_error naming the file and the reason: the run does not detect that itself.
LoadedDocument LoadDocumentFile(const std::filesystem::path& file, const CodePage& codePage);

}  // namespace velmo
