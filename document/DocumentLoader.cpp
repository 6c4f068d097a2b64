#include "document/DocumentLoader.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "common/CodePage.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
#include "document/DocumentReads.h"
#include "document/LenientJson.h"
#include "platform/FileStream.h"

namespace velmo {
namespace {

constexpr std::string_view kMarker = "Проверка";

LoadedDocument Failure(std::string message) {
  LoadedDocument result;
  result.failure = std::move(message);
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
  if (bytes.size() < 4) return Failure("Ошибка парсинга");
  std::optional<Json> root = ParseLenientJson(DecodeDocumentText(bytes, codePage));
  if (!root) return Failure("Ошибка парсинга");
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
  auto fail = [&file](const char* what, const std::string& reason) {
    std::u8string name = file.u8string();
    return std::runtime_error(std::string(what) + " \"" + std::string(name.begin(), name.end()) +
                              "\": " + reason);
  };
  const std::string tooLarge = "файл больше " + std::to_string(MaxDocumentBytes >> 20) + " МБ";
  // Looked at before it is opened: opening a pipe waits for a writer. A file that cannot be
  // looked at is left to the opening, which says why.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(file, ec);
  if (!ec && std::filesystem::exists(status)) {
    if (!std::filesystem::is_regular_file(status))
      throw fail("Не удалось открыть файл", "не обычный файл (папка, канал или устройство)");
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > MaxDocumentBytes) throw fail("Не удалось прочитать файл", tooLarge);
  }
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> stream(OpenFileStream(file, "rb"));
  if (!stream) throw fail("Не удалось открыть файл", SystemErrorText(errno));
  // The limit holds while reading too, for a file that grows or was swapped after the look.
  std::string bytes;
  char buffer[65536];
  while (true) {
    std::size_t got = std::fread(buffer, 1, sizeof buffer, stream.get());
    bytes.append(buffer, got);
    if (bytes.size() > MaxDocumentBytes) throw fail("Не удалось прочитать файл", tooLarge);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(stream.get())) throw fail("Не удалось прочитать файл", SystemErrorText(errno));
  return bytes;
}

LoadedDocument LoadDocumentFile(const std::filesystem::path& file, const CodePage& codePage) {
  return LoadDocumentBytes(ReadDocumentFile(file), codePage);
}

}  // namespace velmo
