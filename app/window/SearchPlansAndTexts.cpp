/*
 * Builds the plans for finding a meter and the texts that frame a search. WindowSearchPlan probes
 * the window's one port at one address, and SweepPlan widens a plan to the sweep's address range.
 * The status lines, progress bar, notice and questions turn a search's progress, finds and record
 * into text. NoAnswerAtIdentification tells from a run's record whether the meter-type read got no
 * reply.
 */
#include "app/window/SearchPlansAndTexts.h"

#include <chrono>

#include "common/ResultText.h"
#include "common/Unicode.h"
#include "meter/RegisterMap.h"
#include "run/RunRecord.h"

namespace velmo {

namespace {

std::string SpeedsText(const std::vector<std::int32_t>& speeds) {
  std::string text;
  // Joined with ", ", so {9600, 19200} gives "9600, 19200"; no speeds give an empty text.
  for (std::int32_t speed : speeds) text += (text.empty() ? "" : ", ") + std::to_string(speed);
  return text;
}

std::string AddressesText(const std::vector<int>& addresses) {
  if (addresses.size() == 1) return "адрес " + std::to_string(addresses[0]);
  // Shown as a range when last − first + 1 equals the count, which reads right for ascending
  // addresses without gaps: {1, 2, 3} gives "адреса 1–3", {1, 5} gives "адресов 2", and none gives
  // "адресов 0".
  if (!addresses.empty() && addresses.back() - addresses.front() + 1 == static_cast<int>(addresses.size()))
    return "адреса " + std::to_string(addresses.front()) + "–" + std::to_string(addresses.back());
  return "адресов " + std::to_string(addresses.size());
}

std::string MeterName(const FoundMeter& meter) {
  std::string text = EscapeControls(meter.name);
  if (!meter.serial.empty()) text += " № " + EscapeControls(meter.serial);
  return text;
}

std::string LineText(std::int32_t speed, int address) {
  return std::to_string(speed) + " бод, адрес " + std::to_string(address);
}

}  // namespace

bool IsFindMeterKey(int keyCode, bool ctrl, bool alt) { return ctrl && !alt && keyCode == FindMeterKey; }

SearchPlan WindowSearchPlan(const LineChoices& choices, const std::string& program) {
  SearchPlan plan;
  plan.ports = {choices.port};
  // An address outside the search range is not probed; address 1 is used instead, the same
  // fallback FindAfterSilenceQuestion names.
  const bool meterAddress = choices.address >= MinSearchAddress && choices.address <= MaxSearchAddress;
  plan.addresses = {meterAddress ? choices.address : 1};
  plan.program = program;
  return plan;
}

SearchPlan SweepPlan(SearchPlan plan) {
  plan.addresses.clear();
  // The plan's port and program stay, and its addresses become every one from first to last,
  // inclusive.
  for (int a = SweepFirstAddress; a <= SweepLastAddress; ++a) plan.addresses.push_back(a);
  // Hundreds of probes: each waits what its speed needs, not the single search's generous wait.
  plan.scanWaitFitted = true;
  return plan;
}

StatusLine SearchStatus(const std::string& port) {
  const std::string text = "Поиск прибора на порту " + EscapeControls(port);
  return {text, text, RunEnding::None};
}

ProgressBar SearchProgressBar(const SearchProgress& progress) {
  return {progress.probe, progress.total,
          std::to_string(progress.probe) + " из " + std::to_string(progress.total) + ": " +
              LineText(progress.speed, progress.address)};
}

std::string FoundMeterText(const FoundMeter& meter) {
  return MeterName(meter) + ", " + LineText(meter.speed, meter.address);
}

StatusLine FoundStatus(const FoundMeter& meter) {
  // On the status line the number stays on the row of its "№".
  std::string text = "Найден " + FoundMeterText(meter);
  const std::string number = " № ";
  // Only the first " № " is replaced, by one with a no-break space after it.
  if (const std::size_t at = text.find(number); at != std::string::npos)
    text.replace(at, number.size(), " №\u00A0");
  return {text, text, RunEnding::Done};
}

std::string ChooseMeterQuestion(std::size_t meters) {
  return "Ответили приборов: " + std::to_string(meters) + ". Скорость и адрес какого из них установить?";
}

StatusLine NotFoundStatus() { return {"Прибор не найден", "Прибор не найден", RunEnding::Failed}; }

StatusLine SearchStoppedStatus() { return {"Поиск остановлен", "Поиск остановлен", RunEnding::Stopped}; }

StatusLine NotChosenStatus() { return {"Прибор не выбран", "Прибор не выбран", RunEnding::Stopped}; }

Notice NotFoundNotice(const SearchRecord& record) {
  Notice notice{NoticeKind::Error, "Прибор не найден", false, {}};
  const std::string port = record.ports.empty() ? std::string() : EscapeControls(record.ports[0]);
  // A port that could not be opened was not searched at all: its reason is what to act on.
  if (record.probes.empty() && !record.portProblems.empty()) {
    notice.detail = record.portProblems[0].text + ".";
    return notice;
  }
  // With a fitted wait the figure is a ceiling, hence "по скорости, до" before it.
  notice.detail = "Опрошены: порт " + port + ", скорости " + SpeedsText(record.speeds) + "; " +
                  AddressesText(record.addresses) + ", ожидание ответа " +
                  (record.scanWaitFitted ? "по скорости, до " : "") + std::to_string(record.scanWaitMs) +
                  " мс. Проверьте кабель, питание прибора и его адрес.";
  return notice;
}

std::string DurationText(std::chrono::microseconds time) {
  // Probes take what the wire and the waits take (the benchmark's sweep is within a second of its
  // floor): whole minutes from two on, tens of seconds below.
  const long long seconds = (time.count() + 999999) / 1000000;
  // Seconds are rounded up from microseconds. Below two minutes they are rounded up to tens, with
  // a floor of 10: 1 s gives "10 с", 45 s "50 с", 119 s "120 с". From 120 s on they are rounded up
  // to minutes: 120 s gives "2 мин", 121 s "3 мин".
  if (seconds < 120) return std::to_string(std::max(10LL, (seconds + 9) / 10 * 10)) + " с";
  return std::to_string((seconds + 59) / 60) + " мин";
}

std::string SweepQuestion(const SearchPlan& sweep) {
  return "Искать прибор по всем адресам " + std::to_string(SweepFirstAddress) + "–" +
         std::to_string(SweepLastAddress) + "?\nЭто займёт до " + DurationText(SilentSearchFloor(sweep)) +
         "; поиск остановится на первом найденном приборе, его можно остановить кнопкой \"Стоп\".";
}

std::string GoOnQuestion(const FoundMeter& meter) {
  return "Найден " + FoundMeterText(meter) + ".\nИскать другие приборы по остальным адресам?";
}

std::string FindAfterSilenceQuestion(int address) {
  const int searched = address >= MinSearchAddress && address <= MaxSearchAddress ? address : 1;
  return "Найти прибор?\nБудут опробованы все скорости, только по адресу " + std::to_string(searched) + ".";
}

bool NoAnswerAtIdentification(const RunRecord& record) {
  const RunVerdict& verdict = record.verdict;
  // Only a missing reply counts; a meter exception or a port failure returns false.
  if (verdict.failure != FailureKind::MeterResult || verdict.result != results::NoReply.Number() ||
      record.requests.empty())
    return false;
  const RunRecord::Request& last = record.requests.back();
  // The failed request must be a read (function 3) of the meter-type register.
  return last.function == 3 && last.reg == regs::MeterType.reg;
}

}  // namespace velmo
