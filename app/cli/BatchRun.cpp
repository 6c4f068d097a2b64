#include "app/cli/BatchRun.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

#include "common/CodePage.h"
#include "common/ResultText.h"
#include "common/SpeedText.h"
#include "common/Unicode.h"
#include "document/DocumentLoader.h"
#include "platform/AppendFile.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/TerminationSignals.h"
#include "platform/WritableFolder.h"
#include "protocol/SeriesSummary.h"
#include "run/ConfigurationRun.h"
#include "run/SeriesDocument.h"
#include "run/VelmoSystem.h"

namespace velmo {

namespace {

bool Stopping() { return TerminationRequested() != 0; }

// The terminal's lines of all ports, each printed whole.
class SharedLines {
 public:
  SharedLines(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void Out(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << std::endl;
  }
  void Err(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    out_.flush();
    err_ << line << std::endl;
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
};

// A run of a batch shows nothing while it goes (the log has every step); its notice becomes the
// meter's line.
class QuietFrontEnd : public SilentFrontEnd {
 public:
  bool StopRequested() override { return Stopping(); }
};

// A notice in one line: its line breaks as " / ".
std::string OneLine(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += " / ";
    } else {
      out += text[i];
    }
  }
  return EscapeControls(out);
}

struct MeterResult {
  SeriesLine line;
  bool completed = false;
  bool error = false;  // a general error
  bool traceLost = false;
};

class Results {
 public:
  void Add(MeterResult result) {
    const std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(std::move(result));
  }
  std::vector<MeterResult> Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::move(results_);
  }

 private:
  std::mutex mutex_;
  std::vector<MeterResult> results_;
};

// One port: its own link, log and run, on its own thread.
class PortWorker {
 public:
  PortWorker(const BatchOptions& options, std::string port, bool marked, SharedLines& lines, Results& results,
             SeriesDocument& document)
      : options_(options), port_(std::move(port)), lines_(lines), results_(results), document_(document) {
    system_.Log().SetProgramFile(options.programFile);
    if (!options.logDir.empty()) system_.Log().SetLogFolder(PathFromText(options.logDir));
    if (marked) system_.Log().SetMessagePrefix("[" + EscapeControls(port_) + "] ");
  }

  void Work() {
    if (!options_.series) {
      Configure();
      return;
    }
    Series();
  }

 private:
  // The series' own line: the operator's port, speed and address, one attempt and a short wait,
  // so a cable with no meter on it is known quickly. The runs go out with the run's own.
  LinkSettings ProbeLine() const {
    LinkSettings line;
    line.line.portName = port_;
    line.line.baudRate = *SpeedValue(options_.speed);  // found good before the first meter
    line.address = static_cast<std::uint8_t>(options_.address);
    line.waits = system_.RunWaits();
    line.waits.attemptCount = 1;
    line.waits.firstByteTimeout = 500;
    return line;
  }

  // Asks the port quietly whether a meter answers, and which: one attempt, a short wait, no log
  // line, nothing in any record.
  bool Probe(std::string& serial) {
    ModbusLink& link = system_.Link();
    OperationLog& log = system_.Log();
    const bool toFile = log.LogToFile;
    log.LogToFile = false;
    std::string raw;
    bool answered = false;
    {
      // Whatever asked the link before (nothing, between runs) asks again afterwards.
      const ModbusLink::HooksScope hooks(
          link, {link.ProcessMessages, Stopping, link.AttemptStarting, link.RequestEnded});
      answered = system_.Meter().ReadSerialNumber(ProbeLine(), raw) == 0;
    }
    log.LogToFile = toFile;
    serial = raw.substr(0, raw.find('\0'));
    return answered;
  }

  // The port opened for the series: its opening logged, and one that failed said at once on the
  // terminal with why, as a run says it. While it stays shut it is tried again quietly as the
  // series waits for meters; the opening that succeeds then is logged and said.
  bool OpenPort() {
    ModbusLink& link = system_.Link();
    const SerialLineSettings line = ProbeLine().line;
    if (link.IsOpen()) return true;
    // Let go by the run before (every run lets the port go before its notice), or shut since it
    // was said: tried quietly. A port that opens again after a run goes on as it was; one that
    // does not is said as at the start; one that opens after it was said shut is logged below.
    if (openedOnce_ || !openFailure_.empty()) {
      OperationLog& log = system_.Log();
      const bool toFile = log.LogToFile;
      log.LogToFile = false;
      const bool opened = link.OpenLink(line) == 0;
      log.LogToFile = toFile;
      if (opened && openedOnce_) return true;
      if (!opened && !openedOnce_) return false;
      link.Close();
    }
    if (link.OpenLink(line) == 0) {
      openedOnce_ = true;
      if (!openFailure_.empty()) lines_.Out(Mark() + "the port is open now");
      openFailure_.clear();
      return true;
    }
    openedOnce_ = false;
    openFailure_ = link.OpenProblemText();
    if (openFailure_.empty()) openFailure_ = ResultText(results::PortNotOpen);
    everShut_ = openFailure_;
    lines_.Err(Mark() + OneLine(ResultText(results::PortNotOpen) + "\r" + openFailure_) +
               "; tried again while the series waits");
    return false;
  }

  void Series() {
    // The port's opening is logged at the start of the series; the probes are quiet.
    std::set<std::string> done;
    bool onCable = false;  // the meter that answers now has been dealt with
    std::string cableSerial;
    while (!Stopping()) {
      const auto next =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.probeIntervalMs);
      std::string serial;
      if (!OpenPort() || !Probe(serial)) {
        onCable = false;
      } else if (!onCable || serial != cableSerial) {
        onCable = true;
        cableSerial = serial;
        if (done.count(serial) != 0)
          Skip(serial);
        else if (Configure())
          done.insert(serial);
      }
      while (!Stopping() && std::chrono::steady_clock::now() < next)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A port on which nothing was run: the summary and the exit code say so.
    if (runs_ == 0 && !everShut_.empty()) {
      MeterResult result;
      result.line = PortNotOpenLine(port_, NowText(), openFailure_.empty() ? everShut_ : openFailure_);
      results_.Add(std::move(result));
    }
  }

  // A meter the series configured already, plugged in again: left as it is, and said so.
  void Skip(const std::string& serial) {
    lines_.Out(Mark() + EscapeControls(serial) + ": already configured in this series, left as it is");
    system_.Log().WriteLog("Прибор зав. № " + EscapeControls(serial) +
                           " уже настроен в этой серии, оставлен без изменений");
    MeterResult result;
    result.line = SkippedMeterLine(serial, port_, NowText());
    result.completed = true;  // nothing failed
    results_.Add(std::move(result));
  }

  std::string Mark() const { return EscapeControls(port_) + ": "; }

  // One meter; true when it was configured.
  bool Configure() {
    ++runs_;
    if (document_.ChangedFirstTime()) {
      lines_.Err("The document " + EscapeControls(options_.document) +
                 " has changed since the batch began; every meter gets it as it was read then");
      system_.Log().WriteLog(DocumentChangedText(document_.File()));
    }
    RunRequest request{PathFromText(options_.document), port_, options_.speed,
                       static_cast<std::uint8_t>(options_.address)};
    request.program = options_.program;
    request.documentBytes = document_.Bytes();
    QuietFrontEnd frontEnd;
    ConfigurationRun& run = system_.Run();
    MeterResult result;
    try {
      const RunOutcome outcome = run.RunKeepingRecord(request, frontEnd, system_.Log().LogFolder());
      result.completed = outcome == RunOutcome::Completed;
      const int signal = TerminationRequested();
      if (outcome == RunOutcome::Stopped && signal != 0)
        system_.Log().WriteLog(std::string(InterruptedBySignalText) + TerminationName(signal));
    } catch (const std::exception& e) {
      result.error = true;
      // Refused before the run began (the log or the records' folder gone): there is no record of
      // it, and the line says why.
      if (run.RecordFile().empty() && run.TraceProblem().empty()) {
        lines_.Out(Mark() + OneLine(e.what()));
        results_.Add(std::move(result));
        return false;
      }
    }
    const RunRecord& record = run.LastRecord();
    result.line = SeriesLineOf(record, run.RecordFile());
    result.traceLost = !run.TraceProblem().empty();
    lines_.Out(Mark() + (record.meterSerial.empty() ? std::string("-") : EscapeControls(record.meterSerial)) +
               ": " + OneLine(record.message));
    if (result.traceLost) lines_.Err(Mark() + OneLine(run.TraceProblem()));
    const bool completed = result.completed;
    results_.Add(std::move(result));
    return completed;
  }

  const BatchOptions& options_;
  std::string port_;
  SharedLines& lines_;
  Results& results_;
  SeriesDocument& document_;
  VelmoSystem system_;
  int runs_ = 0;
  std::string openFailure_;  // why the port is shut now; empty while it is open
  std::string everShut_;     // why it was shut the last time it was
  bool openedOnce_ = false;  // its opening has been logged and nothing has failed since
};

}  // namespace

int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err) {
  // What would refuse every meter is found before the first one: the speed, the document, the
  // log folder.
  // The run's own rule and words, once for every meter.
  if (!SpeedValue(options.speed)) throw std::runtime_error(NotASpeedText(options.speed));
  // Read once: the meters of the batch get these bytes whatever happens to the file meanwhile.
  SeriesDocument read(PathFromText(options.document), ReadDocumentFile(PathFromText(options.document)));
  const LoadedDocument document = LoadDocumentBytes(read.Bytes(), CodePage::Ansi());
  if (!document.ok) throw std::runtime_error("The document cannot be used: " + OneLine(document.failure));
  OperationLog log;
  log.SetProgramFile(options.programFile);
  if (!options.logDir.empty()) log.SetLogFolder(PathFromText(options.logDir));
  const std::filesystem::path folder = log.LogFolder();
  std::string problem = WritableFolderProblem(folder);
  if (problem.empty() && !CanAppendToFile(log.LogFile())) problem = "the day's log file cannot be written";
  if (!problem.empty())
    throw std::runtime_error("Cannot use the log folder " + EscapeControls(PathText(folder)) + ": " +
                             problem);

  const std::string started = NowText();
  SharedLines lines(out, err);
  Results results;
  const bool marked = options.ports.size() > 1;
  std::vector<std::unique_ptr<PortWorker>> workers;
  for (const std::string& port : options.ports)
    workers.push_back(std::make_unique<PortWorker>(options, port, marked, lines, results, read));
  std::vector<std::thread> threads;
  for (auto& worker : workers) threads.emplace_back([&worker] { worker->Work(); });
  for (std::thread& thread : threads) thread.join();
  workers.clear();

  const std::vector<MeterResult> all = results.Take();
  std::vector<SeriesLine> summary;
  bool failed = false, error = false, traceLost = false;
  for (const MeterResult& r : all) {
    if (!r.line.port.empty()) summary.push_back(r.line);
    failed = failed || !r.completed;
    error = error || r.error;
    traceLost = traceLost || r.traceLost;
  }
  const SummaryFiles files = WriteSummaryBeside(summary, started, NowText(), folder);
  if (!files.csv.empty()) lines.Out("Summary: " + EscapeControls(PathText(files.csv)));
  if (!files.html.empty()) lines.Out("Summary: " + EscapeControls(PathText(files.html)));
  if (files.csv.empty() || files.html.empty()) {
    lines.Err("The summary could not be written in " + EscapeControls(PathText(folder)));
    traceLost = true;
  }

  const int signal = TerminationRequested();
  if (error) return BatchExit::GeneralError;
  if (traceLost) return failed ? BatchExit::FailedTraceLost : BatchExit::CompletedTraceLost;
  // A series ends by the operator's Ctrl+C: that is its way to end, not a failure. A batch of
  // single runs that the signal cut short ends as a single run does.
  if (!options.series && signal != 0) return TerminationExitStatus(signal);
  return failed ? BatchExit::SomeFailed : BatchExit::Completed;
}

}  // namespace velmo
