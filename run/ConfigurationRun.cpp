#include "run/ConfigurationRun.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "channels/ChannelSteps.h"
#include "channels/GeneralBlocks.h"
#include "common/CodePage.h"
#include "common/FlagScope.h"
#include "common/OperationLog.h"
#include "common/ResultText.h"
#include "common/Sha256.h"
#include "common/SpeedText.h"
#include "common/TextUtils.h"
#include "common/Unicode.h"
#include "document/DocumentCheck.h"
#include "document/DocumentLoader.h"
#include "document/DocumentReads.h"
#include "meter/BlockImages.h"
#include "meter/MeterOperations.h"
#include "meter/RegisterMap.h"
#include "modbus/ModbusLink.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/WritableFolder.h"
#include "run/OutputFile.h"

namespace velmo {

namespace {

using results::NoReply;
using results::UnknownMeterType;
using results::WrongMeterType;

// The speed box's text as a decimal integer: an optional sign and digits, nothing else, within
// the 32-bit range the port settings hold. The port refuses what no line can carry.
std::int32_t SpeedFromText(const std::string& text) {
  const std::optional<std::int32_t> speed = SpeedValue(text);
  if (!speed) throw std::invalid_argument(NotASpeedText(text));
  return *speed;
}

// How a request or an attempt ended, for a reader of the record who does not know the codes.
const char* OutcomeWord(ResultCode result) {
  return result == 0                      ? "completed"
         : result.IsMeterException()      ? "refused"
         : result == NoReply              ? "silent"
         : result == results::Interrupted ? "interrupted"
                                          : "failed";
}

// One run from the chosen file to the completion notice. Lives only while Run does.
class RunSteps {
 public:
  RunSteps(OperationLog& log, ModbusLink& link, MeterOperations& meter, const CodePage& codePage,
           const LinkWaits& waits, FrontEnd& frontEnd, RunRecord& record)
      : record_(record),
        log_(log),
        link_(link),
        meter_(meter),
        images_(meter.Images()),
        codePage_(codePage),
        frontEnd_(frontEnd) {
    line_.waits = waits;
  }

  RunOutcome Carry(const RunRequest& request);
  const std::string& CurrentStep() const { return currentStep_; }

 private:
  // The status line and the log get the same text.
  void ShowStep(const std::string& text) { ShowStep(text, text); }
  // The status line gets the short text, the log the long one.
  void ShowStep(const std::string& status, const std::string& logText) {
    // A step starts only when the one before it has succeeded.
    completedStep_ = std::move(currentStep_);
    currentStep_ = status;
    frontEnd_.ShowStatus(status);
    frontEnd_.ProcessMessages();
    log_.WriteLog(logText);
  }
  // The record keeps how the run ended before the front end is told, so that the front end
  // reads the same value the record holds. RunKeepingRecord holds the notice back until the log
  // line, the record and the port are seen to.
  void ShowEnd(RunVerdict verdict, const std::string& message) {
    record_.verdict = std::move(verdict);
    record_.message = message;
    frontEnd_.ShowFailure(record_.verdict, message);
    log_.WriteLog(message);
  }
  // A failure of the step under way. The record keeps the result code of one that has it (a
  // refusal the run explains in its own words included).
  RunOutcome Fail(const std::string& message, FailureKind kind, std::optional<ResultCode> result = {},
                  std::optional<DocumentPlace> place = {}) {
    ShowEnd(
        {RunEnd::Failed, kind, result ? std::optional(result->Number()) : std::nullopt, currentStep_, place},
        message);
    return RunOutcome::Failed;
  }
  RunOutcome FailWith(ResultCode result) {
    if (result == results::PortNotOpen)
      // Why, as far as the system says, under the described text.
      return Fail(link_.OpenProblemText().empty() ? ResultText(result)
                                                  : ResultText(result) + "\r" + link_.OpenProblemText(),
                  FailureKind::PortOpen, result);
    if (result == results::Interrupted) return StopAfter(RunEnd::Stopped);
    // An adapter pulled out during the run: the system's error, then what it means in plain words.
    const std::string lost = link_.LostAdapterText();
    return Fail(lost.empty() ? ResultText(result) : ResultText(result) + "\r" + lost,
                FailureKind::MeterResult, result);
  }
  // Stopped between two requests, or the meter left alone: the operator needs to know how far
  // the meter got.
  RunOutcome StopAfter(RunEnd end) {
    const ResultCode result = results::Interrupted;
    ShowEnd({end, FailureKind::None, result.Number(), completedStep_, {}},
            ResultText(result) + "\r" + LastCompletedStepText + completedStep_);
    return RunOutcome::Stopped;
  }

  // Each returns true to go on; on false, outcome_ holds how the run ended.
  bool Identify();
  bool ReadVersion();
  bool ReadSerial();
  bool WriteHeatingSeason();
  bool WriteMonthStart();
  bool WriteArchiveRecord();
  bool WriteArchiveObis();
  bool WriteConfigDate();
  bool WriteClock();
  bool WritePressureUnit();
  bool WriteHeatUnit();
  bool WriteSubsystemCount();
  bool WriteSubsystemTitles();
  bool WriteChannelGroups();
  bool WriteConfigCode();
  // The step that reads or writes a block of the register map outside the channel groups.
  bool StepOf(const RegisterBlock& block);

  bool Stop(RunOutcome outcome) {
    outcome_ = outcome;
    return false;
  }
  bool Check(ResultCode result) { return result == 0 || Stop(FailWith(result)); }

  RunRecord& record_;
  OperationLog& log_;
  ModbusLink& link_;
  MeterOperations& meter_;
  BlockImages& images_;
  const CodePage& codePage_;
  FrontEnd& frontEnd_;
  // The operator's port, speed and address with the program's waits: every request of the run
  // goes out with them.
  LinkSettings line_;

  Json root_;
  bool utf8Mode_ = false;
  RunOutcome outcome_ = RunOutcome::Failed;
  std::string currentStep_, completedStep_;
};

RunOutcome RunSteps::Carry(const RunRequest& request) {
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(request.document, ec);
  if (ec) file = request.document;
  // The file name is the operator's or a dropped file's: it must not break the log line.
  ShowStep("Чтение файла " + EscapeControls(PathText(file)));

  // An unreadable file throws: the run does not detect that itself. The record's hash is of
  // the very bytes the run goes on with.
  const std::string bytes = request.documentBytes ? *request.documentBytes : ReadDocumentFile(file);
  record_.documentSha256 = Sha256Hex(bytes);
  LoadedDocument loaded = LoadDocumentBytes(bytes, codePage_);
  if (!loaded.ok && !loaded.syntax) return Fail(loaded.failure, FailureKind::DocumentContent);
  if (!loaded.ok) {
    std::optional<DocumentPlace> place;
    if (loaded.where) place = DocumentPlace{loaded.where->line, loaded.where->column};
    return Fail(loaded.failure, FailureKind::DocumentSyntax, std::nullopt, place);
  }
  root_ = std::move(loaded.root);
  utf8Mode_ = loaded.utf8Mode;
  // A text the meter gets with characters the code page has no byte for is said, never silent.
  for (const Violation& v : CheckDocument(root_, utf8Mode_, codePage_)) {
    if (v.replacedText.empty()) continue;
    record_.codePage = codePage_.Name();
    record_.replacedTexts.push_back({v.place, v.replacedText});
    log_.WriteLog("Текст записывается в прибор с заменой символов (кодовая страница " + codePage_.Name() +
                  "): " + v.place + " = " + EscapeControls(v.replacedText));
  }

  meter_.ResetBlockImages();
  line_.line.portName = request.portName;
  line_.line.baudRate = SpeedFromText(request.speedText);
  line_.address = request.deviceAddress;

  // In the register map's order: its reads, the general blocks before the channels, the channel
  // groups, the general blocks after them. Each step returns false to end the run there.
  const auto steps = [this](std::span<const RegisterBlock> blocks) {
    return std::all_of(blocks.begin(), blocks.end(),
                       [this](const RegisterBlock& block) { return StepOf(block); });
  };
  const bool done = steps(regs::ReadBlocks) && steps(regs::WrittenBeforeChannels) && WriteChannelGroups() &&
                    steps(regs::WrittenAfterChannels);
  if (!done) return outcome_;

  record_.verdict = {RunEnd::Completed, FailureKind::None, 0, {}, {}};
  record_.message = CompletionText;
  frontEnd_.ShowCompletion(CompletionText);
  return RunOutcome::Completed;
}

bool RunSteps::StepOf(const RegisterBlock& block) {
  using Step = bool (RunSteps::*)();
  static constexpr std::pair<std::uint16_t, Step> steps[] = {
      {regs::MeterType.reg, &RunSteps::Identify},
      {regs::InterfaceVersion.reg, &RunSteps::ReadVersion},
      {regs::SerialNumber.reg, &RunSteps::ReadSerial},
      {regs::HeatingSeason.reg, &RunSteps::WriteHeatingSeason},
      {regs::MonthStart.reg, &RunSteps::WriteMonthStart},
      {regs::ArchiveRecord.reg, &RunSteps::WriteArchiveRecord},
      {regs::ArchiveObis.reg, &RunSteps::WriteArchiveObis},
      {regs::ConfigDate.reg, &RunSteps::WriteConfigDate},
      {regs::Clock.reg, &RunSteps::WriteClock},
      {regs::PressureUnit.reg, &RunSteps::WritePressureUnit},
      {regs::HeatUnit.reg, &RunSteps::WriteHeatUnit},
      {regs::SubsystemCount.reg, &RunSteps::WriteSubsystemCount},
      {regs::SubsystemTitles.reg, &RunSteps::WriteSubsystemTitles},
      {regs::ConfigCode.reg, &RunSteps::WriteConfigCode},
  };
  for (const auto& [reg, step] : steps)
    if (reg == block.reg) return (this->*step)();
  // A block added to the map without its step: no run may skip it unnoticed.
  throw std::logic_error("no step of the run for register " + std::to_string(block.reg));
}

bool RunSteps::Identify() {
  ShowStep("Определение типа прибора");
  std::string name;
  const ResultCode result = meter_.IdentifyMeter(line_, name);
  // The record names the meter that was there, also one the run refuses.
  if (result == 0 || result == UnknownMeterType) record_.meterType = meter_.MeterType();
  if (result == UnknownMeterType)
    return Stop(Fail(ResultText(result) + ": " + name, FailureKind::MeterResult, result));
  if (!Check(result)) return false;
  const std::uint16_t type = meter_.MeterType();
  if (!IsKnownMeterType(type))
    return Stop(Fail("Недопустимый прибор \"" + std::to_string(type) + "\"", FailureKind::MeterResult,
                     WrongMeterType));
  log_.WriteLog(name);
  record_.meterName = name;
  return true;
}

bool RunSteps::ReadVersion() {
  ShowStep("Запрос версии интерфейса");
  if (!Check(meter_.ReadInterfaceVersion(line_))) return false;
  record_.meterVersion =
      std::to_string(images_.VersionImage[0]) + "." + std::to_string(images_.VersionImage[1]);
  log_.WriteLog(record_.meterVersion);
  return true;
}

bool RunSteps::ReadSerial() {
  ShowStep("Запрос зав. номера");
  std::string serial;
  if (!Check(meter_.ReadSerialNumber(line_, serial))) return false;
  // The meter pads a short number with zero bytes.
  record_.meterSerial = serial.substr(0, serial.find('\0'));
  // All eight bytes as the meter sent them, shown so that none can break the line or the terminal
  // nor pass for the log's own separator.
  log_.WriteLog(OutsideLogText(serial));
  if (frontEnd_.MeterAccepted(record_.meterSerial)) return true;
  // Left alone before anything is written: the serial number was the last thing done.
  completedStep_ = currentStep_;
  return Stop(StopAfter(RunEnd::Declined));
}

bool RunSteps::WriteHeatingSeason() {
  FillNumberBlock(format::Block::HeatingSeason, root_, images_);
  // The log shows the cold source as the document gives it.
  const Json* coldSource = doc::Value(root_, "cold_source");
  const std::string suffix =
      coldSource != nullptr && !coldSource->is_null() ? EscapeControls(doc::Text(root_, "cold_source")) : "";
  const std::string status = "Запись параметров Тхи: ";
  ShowStep(status, status + suffix);
  const ResultCode result = meter_.WriteHeatingSeason(line_);
  // The meter refuses the first block a run writes while it is not in test mode; the operator
  // needs to know what to do, not the protocol's word for it.
  if (result == results::ReadOnly)
    return Stop(
        Fail("Переведите прибор в режим \"Тест\" и повторите операцию", FailureKind::MeterResult, result));
  return Check(result);
}

bool RunSteps::WriteMonthStart() {
  const std::uint32_t day = FillNumberBlock(format::Block::MonthStart, root_, images_);
  ShowStep("Запись начала отчетного месяца: " + std::to_string(day));
  return Check(meter_.WriteMonthStart(line_));
}

bool RunSteps::WriteArchiveRecord() {
  const std::string text = doc::Text(root_, "arc_record");
  const std::string status = "Запись конфигурации архивной записи: ";
  ShowStep(status, status + EscapeControls(text));
  if (!FillArchiveRecord(text, images_))
    return Stop(Fail("Ошибка архивной записи", FailureKind::DocumentContent));
  return Check(meter_.WriteArchiveRecord(line_));
}

bool RunSteps::WriteArchiveObis() {
  const std::string text = doc::Text(root_, "arc_obis");
  if (text.empty()) return true;
  const std::string status = "Запись кодов OBIS архивной записи: ";
  ShowStep(status, status + EscapeControls(text));
  if (!FillArchiveObis(text, images_))
    return Stop(Fail("Ошибка кодов OBIS архивной записи", FailureKind::DocumentContent));
  return Check(meter_.WriteArchiveObis(line_));
}

bool RunSteps::WriteConfigDate() {
  ShowStep("Запись даты создания конфигурации");
  return Check(meter_.WriteConfigDate(line_));
}

bool RunSteps::WriteClock() {
  ShowStep("Установка текущих даты и времени");
  return Check(meter_.WriteClock(line_));
}

bool RunSteps::WritePressureUnit() {
  const std::uint32_t unit = FillNumberBlock(format::Block::PressureUnit, root_, images_);
  ShowStep("Установка единиц измерения давления: " + std::to_string(unit));
  return Check(meter_.WritePressureUnit(line_));
}

bool RunSteps::WriteHeatUnit() {
  const std::uint32_t unit = FillNumberBlock(format::Block::HeatUnit, root_, images_);
  ShowStep("Установка единиц измерения тепловой энергии: " + std::to_string(unit));
  return Check(meter_.WriteHeatUnit(line_));
}

bool RunSteps::WriteSubsystemCount() {
  // The count is shown after the write, whatever its outcome.
  const ResultCode result = meter_.WriteSubsystemCount(line_);
  ShowStep("Установка количества подсистем с ПК: " + std::to_string(meter_.SubsystemCount()));
  return Check(result);
}

bool RunSteps::WriteSubsystemTitles() {
  ShowStep("Запись текстового описания подсистем");
  FillSubsystemTitles(root_, static_cast<std::size_t>(std::max(meter_.SubsystemCount(), 0)), utf8Mode_,
                      codePage_, images_);
  return Check(meter_.WriteSubsystemTitles(line_));
}

bool RunSteps::WriteChannelGroups() {
  for (const ChannelGroupRow& group : ChannelGroups) {
    // A group the document leaves out (or sets to null) stays in the meter as it is.
    const Json* array = doc::Value(root_, group.array);
    if (array == nullptr || array->is_null()) continue;
    ShowStep(std::string(group.status));
    // A failed conversion throws past the group write: nothing of this group is sent.
    const StepResult filled = FillChannels(group.group, *array, utf8Mode_, codePage_, images_.Channels);
    if (!filled.ok) return Stop(Fail(filled.failure, FailureKind::DocumentContent));
    if (!Check(meter_.WriteChannels(line_, group.group))) return false;
  }
  return true;
}

bool RunSteps::WriteConfigCode() {
  const std::uint32_t code = FillNumberBlock(format::Block::ConfigCode, root_, images_);
  ShowStep("Запись кода конфигурации: " + Hex8(code));
  return Check(meter_.WriteConfigCode(line_));
}

// The run's notices held back until its trace is safe, then shown in the order the run gave
// them. A notice waits for the operator, who may never close it: the program killed meanwhile,
// the display gone, the power cut. Everything else goes to the front end as it happens.
class HeldNotices : public FrontEnd {
 public:
  explicit HeldNotices(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}

  void ShowStatus(const std::string& text) override { frontEnd_.ShowStatus(text); }
  void ProcessMessages() override { frontEnd_.ProcessMessages(); }
  void ShowError(const std::string& message) override { Hold(Held::Error, message); }
  void ShowFailure(const RunVerdict& verdict, const std::string& message) override {
    Hold(Held::Failure, message).verdict = verdict;
  }
  void ShowCompletion(const std::string& message) override { Hold(Held::Completion, message); }
  void ShowProgress(const RunProgress& progress) override { frontEnd_.ShowProgress(progress); }
  bool StopRequested() override { return frontEnd_.StopRequested(); }
  bool MeterAccepted(const std::string& serial) override { return frontEnd_.MeterAccepted(serial); }

  // Shows what was held, once.
  void Show() {
    std::vector<Notice> held = std::move(held_);
    held_.clear();
    for (const Notice& notice : held) switch (notice.kind) {
        case Held::Error:
          frontEnd_.ShowError(notice.message);
          break;
        case Held::Failure:
          frontEnd_.ShowFailure(notice.verdict, notice.message);
          break;
        case Held::Completion:
          frontEnd_.ShowCompletion(notice.message);
          break;
      }
  }

 private:
  enum class Held { Error, Failure, Completion };
  struct Notice {
    Held kind = Held::Error;
    std::string message;
    RunVerdict verdict = {};
  };
  Notice& Hold(Held kind, const std::string& message) {
    Notice& notice = held_.emplace_back();
    notice.kind = kind;
    notice.message = message;
    return notice;
  }
  FrontEnd& frontEnd_;
  std::vector<Notice> held_;
};

}  // namespace

ConfigurationRun::ConfigurationRun(OperationLog& log, ModbusLink& link, MeterOperations& meter,
                                   const CodePage& codePage, const LinkWaits& waits)
    : log_(log), link_(link), meter_(meter), codePage_(codePage), waits_(waits) {}

RunOutcome ConfigurationRun::Run(const RunRequest& request, FrontEnd& frontEnd) {
  // The window keeps handling messages while a run waits, so Start can arrive again; the link
  // and the images belong to the run already under way.
  if (running_) return RunOutcome::Busy;
  FlagScope running(running_);
  record_ = RunRecord{};
  record_.program = request.program;
  record_.started = NowText();
  std::error_code ec;
  const std::filesystem::path document = std::filesystem::absolute(request.document, ec);
  record_.document = PathText(ec ? request.document : document);
  record_.port = request.portName;
  record_.speed = request.speedText;
  record_.address = request.deviceAddress;
  // Every request that went out, as it ended, for the record, with what each attempt did on the line.
  const auto runStart = std::chrono::steady_clock::now();
  const auto noteRequest = [this, runStart](std::span<const std::uint8_t> frame, ResultCode result,
                                            int attempts) {
    if (attempts == 0 || frame.size() < 6) return;  // nothing of it went out
    RunRecord::Request r;
    const auto ms = [runStart](std::chrono::steady_clock::time_point t) {
      return std::chrono::duration<double, std::milli>(t - runStart).count();
    };
    for (const ModbusLink::AttemptFrames& a : link_.Attempts()) {
      RunRecord::Attempt& out = r.frames.emplace_back();
      out.drained = HexText(a.drained);
      out.sent = HexText(a.sent);
      out.received = HexText(a.received);
      out.echo = static_cast<int>(a.echo);
      out.sentMs = ms(a.sentAt);
      if (!a.received.empty()) out.receivedMs = ms(a.firstByteAt);
      out.endedMs = ms(a.endedAt);
      out.result = a.result.Number();
      out.outcome = OutcomeWord(a.result);
    }
    r.function = frame[1];
    r.reg = frame[2] << 8 | frame[3];
    r.count = frame[4] << 8 | frame[5];
    if (frame[1] == 16 && frame.size() > 7) r.data = HexText(frame.subspan(7));
    r.result = result.Number();
    r.text = ResultText(result);
    r.attempts = attempts;
    r.outcome = OutcomeWord(result);
    record_.requests.push_back(std::move(r));
  };
  // For the length of the run the link pumps the front end that started it, asks it whether to
  // stop and tells it the progress.
  RunProgress progress;
  progress.total = request.plannedRequests;
  progress.attempts = waits_.attemptCount;
  const auto attemptStarting = [&progress, &frontEnd](int attempt) {
    if (attempt == 1) ++progress.request;
    progress.attempt = attempt;
    // A run that sends more than the plan said (a plan that could not be made) still counts.
    if (progress.total != 0 && progress.request > progress.total) progress.total = progress.request;
    frontEnd.ShowProgress(progress);
  };
  ModbusLink::HooksScope hooks(
      link_, {[&frontEnd] { frontEnd.ProcessMessages(); }, [&frontEnd] { return frontEnd.StopRequested(); },
              attemptStarting, noteRequest});
  RunSteps steps(log_, link_, meter_, codePage_, waits_, frontEnd, record_);
  try {
    const RunOutcome outcome = steps.Carry(request);
    record_.ended = NowText();
    return outcome;
  } catch (const std::exception& e) {
    // Left for the front end's general handler as it is; the record says what it was about.
    const bool conversion = dynamic_cast<const ConversionError*>(&e) != nullptr;
    record_.verdict = {RunEnd::Error,
                       conversion ? FailureKind::DocumentContent : FailureKind::General,
                       std::nullopt,
                       steps.CurrentStep(),
                       {}};
    record_.message = e.what();
    record_.ended = NowText();
    throw;
  }
}

RunOutcome ConfigurationRun::RunKeepingRecord(const RunRequest& request, FrontEnd& frontEnd,
                                              const std::filesystem::path& logFolder,
                                              const std::filesystem::path& recordFile,
                                              bool replaceRecordFile) {
  if (running_) return RunOutcome::Busy;
  traceProblem_.clear();
  recordFile_.clear();
  // Found out before the meter is touched: a run that could leave no trace does not start.
  std::string problem = log_.FileProblem();
  if (problem.empty() && recordFile.empty() && !WritableFolderProblem(logFolder).empty())
    problem = "папка записей о наладке " + EscapeControls(PathText(logFolder)) + " недоступна для записи";
  if (!problem.empty()) throw std::runtime_error("Операция не начата: " + problem);
  log_.ForgetLostLines();

  // The run's trace comes first, its notices after it: the last log line, the record on disk and
  // the port let go before anything waits for the operator.
  HeldNotices notices(frontEnd);
  const auto keep = [&] {
    if (recordFile.empty()) {
      recordFile_ = WriteRecordBeside(record_, logFolder);
    } else {
      // Proved able to take the record before the run, and proved again now: what has appeared
      // at that name meanwhile (a file, a link, a device) is never written over unless the
      // operator said so.
      OwnFiles own = OwnFilesOf(log_);
      own.named.emplace_back(PathFromText(record_.document), "it is the document");
      if (WriteOutputFile(recordFile, RecordJson(record_), own, replaceRecordFile).empty())
        recordFile_ = recordFile;
    }
    const bool written = !recordFile_.empty();
    std::string lost;
    if (!written)
      lost = "Запись о наладке не сохранена: " +
             EscapeControls(PathText(recordFile.empty() ? RecordFileBeside(record_, logFolder) : recordFile));
    if (!log_.FirstLostLine().empty())
      lost += (lost.empty() ? "" : "\r") +
              std::string("Журнал записан не полностью, первая потерянная строка: ") + log_.FirstLostLine();
    if (!lost.empty()) {
      traceProblem_ = lost;
      log_.WriteLog(lost);
    }
    // Other programs may take the port while a notice waits; the next run opens it again.
    link_.Close();
    notices.Show();
    // The record keeps how the run itself ended; the notice is about its trace.
    if (!lost.empty())
      frontEnd.ShowFailure({RunEnd::Failed, FailureKind::TraceLost, std::nullopt, {}, {}}, lost);
  };
  RunOutcome outcome;
  try {
    outcome = Run(request, notices);
  } catch (...) {
    keep();
    throw;
  }
  keep();
  return outcome;
}

}  // namespace velmo
