#include "app/window/RunOutcomeTexts.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "app/window/WindowSearch.h"
#include "app/window/WindowTexts.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
#include "platform/PathText.h"
#include "run/RunRecord.h"

namespace velmo {

namespace {

ChoiceProblem Problem(MainControl box, std::string text, std::string detail) {
  return {box, {NoticeKind::Error, std::move(text), false, std::move(detail)}};
}

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string FileName(const std::filesystem::path& document) {
  return EscapeControls(PathText(document.filename()));
}

// A step's status text without the ": " that waits for a value ("Запись параметров Тхи: ").
std::string StepName(std::string step) {
  while (!step.empty() && (step.back() == ' ' || step.back() == ':')) step.pop_back();
  return step;
}

int WrittenBlocks(const RunRecord& record) {
  return static_cast<int>(
      std::count_if(record.requests.begin(), record.requests.end(),
                    [](const RunRecord::Request& r) { return r.function == 16 && r.result == 0; }));
}

std::string WrittenSoFar(int written) {
  return "Записано блоков до него: " + std::to_string(written) +
         " — прибор настроен частично, повторите операцию.";
}

}  // namespace

WindowColour StatusColour(RunEnding ending) {
  switch (ending) {
    case RunEnding::Done:
      return {150, 215, 150};
    case RunEnding::Failed:
      return {240, 170, 170};
    case RunEnding::Stopped:
      return {240, 215, 140};
    case RunEnding::None:
      break;
  }
  return StatusBackground;
}

WindowColour ProgressColour(RunEnding ending) {
  switch (ending) {
    case RunEnding::Done:
      return {40, 160, 40};
    case RunEnding::Failed:
      return {200, 40, 40};
    case RunEnding::Stopped:
      return {210, 150, 20};
    case RunEnding::None:
      break;
  }
  return {0, 120, 215};
}

std::string NoticeDisplayText(const Notice& notice) {
  return notice.detail.empty() ? notice.text : notice.text + "\r" + notice.detail;
}

std::optional<ChoiceProblem> CheckLineChoices(const LineChoices& choices,
                                              const std::function<bool(const std::string& port)>& portThere) {
  if (IsBlank(choices.port))
    return Problem(MainControl::cbCOM, "Не выбран COM порт", "Выберите порт из списка.");
  if (!portThere(choices.port))
    return Problem(MainControl::cbCOM, "Порт \"" + EscapeControls(choices.port) + "\" не найден",
                   "Проверьте, что адаптер подключён, и выберите порт из списка.");

  // A sign and decimal digits, nothing else: "19 200" and "19200x" are not numbers.
  const std::string& speed = choices.speed;
  const std::size_t digits = speed.empty() || (speed[0] != '+' && speed[0] != '-') ? 0 : 1;
  const bool number =
      digits < speed.size() && std::all_of(speed.begin() + static_cast<std::ptrdiff_t>(digits), speed.end(),
                                           [](char c) { return c >= '0' && c <= '9'; });
  if (!number)
    return Problem(MainControl::cbSpeed, "Скорость \"" + EscapeControls(speed) + "\" — не число",
                   "Укажите скорость цифрами, без пробелов, например 19200.");
  // from_chars reads a minus but not a plus.
  long long value = 0;
  const auto [end, error] =
      std::from_chars(speed.data() + (speed[0] == '+' ? 1 : 0), speed.data() + speed.size(), value);
  if (error != std::errc() || value < MinimumSpeed || value > MaximumSpeed)
    return Problem(MainControl::cbSpeed, "Недопустимая скорость " + EscapeControls(speed),
                   "Скорость порта: от " + std::to_string(MinimumSpeed) + " до " +
                       std::to_string(MaximumSpeed) + " бод.");

  if (choices.address < AddressMinimum || choices.address > AddressMaximum)
    return Problem(MainControl::SpinEdit1, "Недопустимый адрес " + std::to_string(choices.address),
                   "Адрес прибора: от " + std::to_string(AddressMinimum) + " до " +
                       std::to_string(AddressMaximum) + ".");
  return std::nullopt;
}

StatusLine DoneStatus(const RunRecord& record, const std::filesystem::path& document,
                      const StatusTextWidth& width) {
  // The outcome, the meter and its number are what the operator looks for: never cut, and the
  // number never on a row of its own apart from "№". The scheme's name gives way.
  const std::string done =
      "Готово: " + EscapeControls(record.meterName) + " №\u00A0" + EscapeControls(record.meterSerial) + ", ";
  return {done + StatusFileName(FileName(document), done, width), done + EscapeControls(PathText(document)),
          RunEnding::Done};
}

StatusLine FailedStatus(const std::string& step, const std::filesystem::path& document,
                        const StatusTextWidth& width) {
  if (step.empty()) return {"Ошибка", "Ошибка", RunEnding::Failed};
  const std::string prefix = "Ошибка на шаге: ";
  // The file name is fitted with the prefix before it.
  return {StepName(ShortStatusText(prefix + step, document, width)), prefix + StepName(step),
          RunEnding::Failed};
}

StatusLine StoppedStatus(const std::string& step, const std::filesystem::path& document,
                         const StatusTextWidth& width) {
  if (step.empty()) return {"Остановлено", "Остановлено", RunEnding::Stopped};
  const std::string prefix = "Остановлено после шага: ";
  // The file name is fitted with the prefix before it.
  return {StepName(ShortStatusText(prefix + step, document, width)), prefix + StepName(step),
          RunEnding::Stopped};
}

StatusLine EndingStatus(const RunRecord& record, const std::filesystem::path& document,
                        const StatusTextWidth& width) {
  switch (record.verdict.end) {
    case RunEnd::Completed:
      return DoneStatus(record, document, width);
    case RunEnd::Stopped:
    case RunEnd::Declined:
      return StoppedStatus(record.verdict.step, document, width);
    case RunEnd::Failed:
    case RunEnd::Error:
      break;
  }
  return FailedStatus(record.verdict.step, document, width);
}

std::string CompletionDetail(const RunRecord& record, const std::filesystem::path& document) {
  // "схема Схема котельной.json" says it twice: a name that begins with the word stands alone.
  const std::string name = FileName(document);
  const std::u32string chars = DecodeUtf8(name);
  const auto letter = [](char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= 0x400 && c <= 0x4FF);
  };
  const std::u32string word = chars.substr(0, 5);
  const bool named =
      (word == U"Схема" || word == U"схема" || word == U"СХЕМА") && (chars.size() == 5 || !letter(chars[5]));
  std::string detail = EscapeControls(record.meterName) + " № " + EscapeControls(record.meterSerial) +
                       (named ? ", " : ", схема ") + name;
  // The meter holds "?" where the code page in force had no character: never said in silence.
  if (!record.replacedTexts.empty())
    detail += "\rНекоторые тексты записаны в прибор с заменой символов на \"?\" (кодовая страница " +
              EscapeControls(record.codePage) + ")";
  return detail;
}

bool AnyWriteSent(const RunRecord& record) {
  return std::any_of(record.requests.begin(), record.requests.end(),
                     [](const RunRecord::Request& r) { return r.function == 16; });
}

std::string FailureDetail(const RunRecord& record, const LinkWaits& waits, bool portReasonShown) {
  const RunVerdict& verdict = record.verdict;
  const std::string port = EscapeControls(record.port);
  if (verdict.failure == FailureKind::PortOpen) {
    // The reason once: the run's own text carries the system's, a guess would contradict it.
    if (portReasonShown) return "Порт " + port + " не открылся.";
    return "Порт " + port + " не открылся: он занят другой программой, отсутствует или нет прав на доступ.";
  }
  if (verdict.failure != FailureKind::MeterResult || !verdict.result || record.requests.empty()) return {};
  const ResultCode result = *verdict.result;
  const RunRecord::Request& last = record.requests.back();
  const int written = WrittenBlocks(record);
  if (result == results::NoReply) {
    std::string text = "Прибор не ответил: порт " + port + ", скорость " + EscapeControls(record.speed) +
                       ", адрес " + std::to_string(record.address) + ", ожидание " +
                       std::to_string(waits.firstByteTimeout) + " мс, попыток " +
                       std::to_string(waits.attemptCount) + ". Проверьте кабель, скорость и адрес прибора (" +
                       FindMeterText + ": " + FindMeterShortcut + ").";
    if (written > 0) text += " Записано блоков: " + std::to_string(written) + " — прибор настроен частично.";
    return text;
  }
  if (result.IsMeterException() && last.function == 16) {
    std::string text = "Прибор отказал в записи блока \"" + StepName(verdict.step) + "\" (регистр " +
                       std::to_string(last.reg) + "). ";
    if (result.ExceptionCode() == IllegalValueException) {
      // The value itself is refused: a repeat is refused again until the scheme is corrected.
      text += "Прибор не принял значение: проверьте его в схеме " + FileName(PathFromText(record.document)) +
              ". ";
      return text + (written > 0 ? "Записано блоков до него: " + std::to_string(written) +
                                       " — прибор настроен частично."
                                 : std::string("В прибор ничего не записано."));
    }
    return text + (written > 0 ? WrittenSoFar(written) : std::string("В прибор ничего не записано."));
  }
  return {};
}

DocumentDialogStart DialogStart(const RememberedChoices& remembered, const std::string& programFolder) {
  std::error_code ec;
  const auto isFolder = [&ec](const std::string& folder) {
    return !folder.empty() && std::filesystem::is_directory(PathFromText(folder), ec);
  };
  // One folder, however written (a trailing separator, "..", a link); equivalent() alone cannot
  // tell folders apart on every system.
  const auto sameFolder = [&ec](const std::string& a, const std::string& b) {
    const std::filesystem::path x = PathFromText(a), y = PathFromText(b);
    if (std::filesystem::equivalent(x, y, ec)) return true;
    const auto normal = [&ec](const std::filesystem::path& p) {
      std::filesystem::path n = std::filesystem::weakly_canonical(p, ec).lexically_normal();
      return n.has_filename() ? n : n.parent_path();
    };
    return normal(x) == normal(y);
  };
  const auto isProgramFolder = [&](const std::string& folder) {
    return !programFolder.empty() && sameFolder(folder, programFolder);
  };
  DocumentDialogStart start;
  if (isFolder(remembered.documentFolder) && !isProgramFolder(remembered.documentFolder)) {
    start.folder = remembered.documentFolder;
  } else {
    for (const char* name : {"HOME", "USERPROFILE"}) {
      const char* home = std::getenv(name);
      if (home != nullptr && isFolder(home) && !isProgramFolder(home)) {
        start.folder = home;
        break;
      }
    }
    return start;
  }
  if (!remembered.document.empty()) {
    const std::filesystem::path last = PathFromText(remembered.document);
    if (std::filesystem::is_regular_file(last, ec) && sameFolder(PathText(last.parent_path()), start.folder))
      start.file = PathText(last.filename());
  }
  return start;
}

std::string ParseFailureDetail(const RunVerdict& verdict) {
  if (!verdict.place) return "Файл короче четырёх байт: это не документ JSON.";
  return "Чтение документа остановилось на строке " + std::to_string(verdict.place->line) + ", в столбце " +
         std::to_string(verdict.place->column) + ".";
}

}  // namespace velmo
