#include "app/window/RunOutcomeTexts.h"

#include <algorithm>

#include "app/window/SearchPlansAndTexts.h"
#include "app/window/WindowTexts.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
#include "modbus/RtuFrame.h"
#include "platform/PathText.h"
#include "run/RunRecord.h"

namespace velmo {

namespace {

std::string FileName(const std::filesystem::path& document) {
  return EscapeControls(PathText(document.filename()));
}

// A step's status text without the ": " that waits for a value ("Запись параметров Тхи: ").
std::string StepName(std::string step) {
  while (!step.empty() && (step.back() == ' ' || step.back() == ':')) step.pop_back();
  return step;
}

// The writes the meter accepted.
int AcceptedWriteCount(const RunRecord& record) {
  return static_cast<int>(
      std::count_if(record.requests.begin(), record.requests.end(),
                    [](const RunRecord::Request& r) { return r.function == 16 && r.result == 0; }));
}

std::string WrittenSoFar(int written) {
  return "Записано блоков до него: " + std::to_string(written) +
         " — прибор настроен частично, повторите операцию.";
}

}  // namespace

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
  const int written = AcceptedWriteCount(record);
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
    if (result.ExceptionCode() == rtu::IllegalValue) {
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

std::string ParseFailureDetail(const RunVerdict& verdict) {
  if (!verdict.place) return "Файл короче четырёх байт: это не документ JSON.";
  return "Чтение документа остановилось на строке " + std::to_string(verdict.place->line) + ", в столбце " +
         std::to_string(verdict.place->column) + ".";
}

}  // namespace velmo
