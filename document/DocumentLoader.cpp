#include "document/DocumentLoader.h"

#include <stdexcept>

#include "common/CodePage.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
#include "document/DocumentReads.h"
#include "document/LenientJson.h"
#include "platform/RegularFile.h"

namespace velmo {
namespace {

constexpr std::string_view kMarker = "Проверка";

LoadedDocument Failure(std::string message) {
  LoadedDocument result;
  result.failure = std::move(message);
  return result;
}

// The text is no document: where the reader stopped, when there was a text to read.
LoadedDocument SyntaxFailure(std::optional<JsonSyntaxError> where) {
  LoadedDocument result = Failure("Ошибка парсинга");
  result.syntax = true;
  result.where = std::move(where);
  return result;
}

}  // namespace

// The byte at offset 3 tells the two encodings apart, so a shorter file cannot be told and is
// no document at all. Editors that save "UTF-8 with BOM" put EF BB BF in front of an 8-bit file;
// those three bytes are a mark, not text, and the file is then read exactly as the same file
// without them (the encoding marker still decides UTF-8 mode).
std::string DecodeDocumentText(std::string_view bytes, const CodePage& codePage) {
  if (bytes.size() < 4) return {};
  if (bytes[3] == '\0') {
    if (static_cast<unsigned char>(bytes[0]) == 0xFF) bytes.remove_prefix(2);
    return Utf16LeToUtf8(bytes);
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return codePage.FromBytes(bytes);
}

LoadedDocument LoadDocumentBytes(std::string_view bytes, const CodePage& codePage) {
  if (bytes.size() < 4) return SyntaxFailure(std::nullopt);
  JsonSyntaxError error;
  std::optional<Json> root = ParseLenientJson(DecodeDocumentText(bytes, codePage), &error);
  if (!root) return SyntaxFailure(std::move(error));
  if (doc::Text(*root, "code").empty()) return Failure("Отсутствует код схемы");

  LoadedDocument result;
  std::string marker = doc::Text(*root, "rustest");
  if (marker == kMarker) {
    result.utf8Mode = false;
  } else if (codePage.Redecode(marker) == kMarker) {
    result.utf8Mode = true;
  } else {
    // The CR is the notice's own line break; the document's value may not bring any.
    return Failure("Неверный параметр\r\"rustest\": \"" + EscapeControls(marker) + "\"");
  }
  result.ok = true;
  result.root = std::move(*root);
  return result;
}

std::string ReadDocumentFile(const std::filesystem::path& file) {
  // The name reaches a notice, a terminal and the log.
  auto fail = [&file](const char* what, const std::string& reason) {
    std::u8string name = file.u8string();
    return std::runtime_error(std::string(what) + " \"" +
                              EscapeControls(std::string(name.begin(), name.end())) + "\": " + reason);
  };
  const std::string tooLarge = "файл больше " + std::to_string(MaxDocumentBytes >> 20) + " МБ";
  const char* notRegular = "не обычный файл (папка, канал или устройство)";
  // The reading itself never waits on a pipe and looks at what it opened before it reads; this
  // look by name only gives a folder the same words on every system (Windows cannot open one).
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    throw fail("Не удалось открыть файл", notRegular);
  RegularFileRead read = ReadRegularFile(file, MaxDocumentBytes);
  switch (read.status) {
    case RegularFileRead::Status::Read:
      return std::move(read.bytes);
    case RegularFileRead::Status::OpenFailed:
      throw fail("Не удалось открыть файл", SystemErrorText(read.error));
    case RegularFileRead::Status::NotRegular:
      throw fail("Не удалось открыть файл", notRegular);
    case RegularFileRead::Status::TooLarge:
      throw fail("Не удалось прочитать файл", tooLarge);
    case RegularFileRead::Status::ReadFailed:
      break;
  }
  throw fail("Не удалось прочитать файл", SystemErrorText(read.error));
}

LoadedDocument LoadDocumentFile(const std::filesystem::path& file, const CodePage& codePage) {
  return LoadDocumentBytes(ReadDocumentFile(file), codePage);
}

}  // namespace velmo
