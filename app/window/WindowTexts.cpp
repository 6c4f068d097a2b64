#include "app/window/WindowTexts.h"

#include <algorithm>

#include "common/Unicode.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "protocol/ProtocolPage.h"

namespace velmo {

std::string ReplaceFileQuestion(const std::string& file) {
  return "Файл " + EscapeControls(file) + " уже существует. Заменить его?";
}

std::string DropQuestion(const std::string& fileName) {
  return "Записать в прибор настройку из файла \"" + EscapeControls(fileName) + "\"?";
}

std::string ShortStatusText(const std::string& status, const std::filesystem::path& document,
                            const StatusTextWidth& width) {
  // As UTF-8 and escaped, the form the run writes the path in (path::string() would go through the
  // ANSI code page on Windows).
  const std::string full = EscapeControls(PathText(document));
  if (full.empty()) return status;
  const std::size_t at = status.find(full);
  if (at == std::string::npos) return status;
  std::string shorter = status;
  shorter.replace(at, full.size(),
                  StatusFileName(EscapeControls(PathText(document.filename())), status.substr(0, at), width));
  return shorter;
}

std::string ShortenMiddle(const std::string& text, std::size_t chars) {
  const std::u32string all = DecodeUtf8(text);
  if (all.size() <= chars) return text;
  if (chars == 0) return {};
  // The tail holds the extension and the end of a date or number, as much as the head.
  const std::size_t kept = chars - 1;
  const std::size_t tail = kept / 2;
  const std::size_t head = kept - tail;
  return EncodeUtf8(all.substr(0, head)) + "…" + EncodeUtf8(all.substr(all.size() - tail));
}

int EstimatedStatusWidth(const std::string& text) { return 11 * static_cast<int>(DecodeUtf8(text).size()); }

int EstimatedSeriesWidth(const std::string& text) { return 6 * static_cast<int>(DecodeUtf8(text).size()); }

int StatusRowsTaken(const std::string& text, const StatusTextWidth& width) {
  const int space = width(" ");
  int rows = 0;
  int used = 0;  // of the current row
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const int word = width(text.substr(start, end - start));
    if (rows > 0 && used + space + word <= StatusRowPixels) {
      used += space + word;
    } else {
      // A word wider than a row is broken anywhere: it takes as many rows as it needs.
      const int taken = std::max(1, (word + StatusRowPixels - 1) / StatusRowPixels);
      rows += taken;
      used = word - (taken - 1) * StatusRowPixels;
    }
    start = end + 1;
  }
  return rows;
}

std::string StatusFileName(const std::string& name, const std::string& before, const StatusTextWidth& width) {
  std::size_t chars = DecodeUtf8(name).size();
  std::string shown = name;
  while (chars > StatusNameMinimumChars &&
         (width(shown) > StatusRowPixels || StatusRowsTaken(before + shown, width) > StatusRows))
    shown = ShortenMiddle(name, --chars);
  return shown;
}

std::string SupportFileName(const std::string& now) { return SupportFileStem + DatedStem(now).value_or(now); }

std::string NewestRecordQuestion(const std::string& serial, const std::string& started,
                                 const std::string& file) {
  // "№" stays with its number on a wrapped line.
  return "В этом запуске программы приборы ещё не настраивались. Составить протокол по последней записи "
         "о наладке в папке журнала: зав.\u00A0№\u00A0" +
         EscapeControls(serial) + ", " + RussianDateTime(started) + " (" + EscapeControls(file) + ")?";
}

}  // namespace velmo
