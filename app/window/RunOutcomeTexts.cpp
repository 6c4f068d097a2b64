#include "app/window/RunOutcomeTexts.h"

#include <algorithm>

#include "app/window/SearchPlansAndTexts.h"
#include "app/window/WindowTexts.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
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

StatusLine DoneStatus(const RunRecord& record, const std::filesystem::path& document) {
  const std::string meter = EscapeControls(record.meterName) + " № " + EscapeControls(record.meterSerial);
  return {"Готово: " + meter + ", " + FileName(document),
          "Готово: " + meter + ", " + EscapeControls(PathText(document)), RunEnding::Done};
}

StatusLine FailedStatus(const std::string& step, const std::filesystem::path& document) {
  if (step.empty()) return {"Ошибка", "Ошибка", RunEnding::Failed};
  const std::string prefix = "Ошибка на шаге: ";
  return {prefix + StepName(ShortStatusText(step, document)), prefix + StepName(step), RunEnding::Failed};
}

StatusLine StoppedStatus(const std::string& step, const std::filesystem::path& document) {
  if (step.empty()) return {"Остановлено", "Остановлено", RunEnding::Stopped};
  const std::string prefix = "Остановлено после шага: ";
  return {prefix + StepName(ShortStatusText(step, document)), prefix + StepName(step), RunEnding::Stopped};
}

StatusLine EndingStatus(const RunRecord& record, const std::filesystem::path& document) {
  switch (record.verdict.end) {
    case RunEnd::Completed:
      return DoneStatus(record, document);
    case RunEnd::Stopped:
    case RunEnd::Declined:
      return StoppedStatus(record.verdict.step, document);
    case RunEnd::Failed:
    case RunEnd::Error:
      break;
  }
  return FailedStatus(record.verdict.step, document);
}

std::string CompletionDetail(const RunRecord& record, const std::filesystem::path& document) {
  return EscapeControls(record.meterName) + " № " + EscapeControls(record.meterSerial) + ", схема " +
         FileName(document);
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
