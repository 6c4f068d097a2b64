#include "app/window/WindowTexts.h"

#include "common/Unicode.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"

namespace velmo {

std::string DropQuestion(const std::string& fileName) {
  return "Записать в прибор настройку из файла \"" + EscapeControls(fileName) + "\"?";
}

std::string ShortStatusText(const std::string& status, const std::filesystem::path& document) {
  // As UTF-8 and escaped, the form the run writes the path in (path::string() would go through the
  // ANSI code page on Windows).
  const std::string full = EscapeControls(PathText(document));
  if (full.empty()) return status;
  const std::size_t at = status.find(full);
  if (at == std::string::npos) return status;
  std::string shorter = status;
  shorter.replace(at, full.size(), EscapeControls(PathText(document.filename())));
  return shorter;
}

std::string SupportFileName(const std::string& now) { return SupportFileStem + DatedStem(now).value_or(now); }

}  // namespace velmo
