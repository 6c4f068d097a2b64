#pragma once
// The configuration run: from a chosen document to a configured meter. Every step is announced
// in the status line and the log; the first failure is shown in the error notice, logged, and
// ends the run; a run that gets through every step ends with the completion notice.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modbus/LinkSettings.h"
#include "run/FrontEnd.h"
#include "run/RunRecord.h"

namespace velmo {

class CodePage;
class ModbusLink;
class MeterOperations;
class OperationLog;

struct RunRequest {
  std::filesystem::path document;  // the file the operator chose
  std::string portName;            // the port box's text
  std::string speedText;           // the speed box's text, converted as a decimal integer
  std::uint8_t deviceAddress = 1;  // the address field (the window's SpinEdit1, --address)
  int plannedRequests = 0;         // what a whole run of the document sends (the plan); 0: unknown
  std::string program = {};        // the program and its version ("velmoconf 1.0.0.1"), for the record
  // The document's bytes when they were read already (for the plan): the run goes on with them
  // instead of reading the file again. None: the run reads the file.
  std::optional<std::string> documentBytes = {};
};

// The completion notice of a run that got through every step; not logged.
inline constexpr char CompletionText[] = "Операция завершена";

// The line under "Операция прервана" in the notice of a stopped run: what was done last.
inline constexpr char LastCompletedStepText[] = "Последний выполненный шаг: ";

// The log line after a run stopped by a request from outside, followed by its name ("SIGINT").
inline constexpr char InterruptedBySignalText[] = "Прервано сигналом ";

enum class RunOutcome {
  Completed,  // the completion notice was shown
  Failed,     // a failure was shown and logged
  Busy,       // a run was already under way; nothing was done
  Stopped,    // the front end asked to stop, or did not accept the meter; shown and logged as a
              // failure ("Операция прервана"). The record's verdict tells the two apart.
};

class ConfigurationRun {
 public:
  // waits: the link's waits for every run (the system's; tests shorten them).
  ConfigurationRun(OperationLog& log, ModbusLink& link, MeterOperations& meter, const CodePage& codePage,
                   const LinkWaits& waits);

  // Carries out one run. An error the run does not detect itself (the file cannot be read, the
  // speed is not a number, a conversion inside a channel group fails) leaves as an exception
  // (std::exception) for the front end's general error handler; nothing is logged for it.
  RunOutcome Run(const RunRequest& request, FrontEnd& frontEnd);

  bool Running() const { return running_; }
  // The record of the last run (of the one under way, while it runs); its verdict says how the
  // run ended, also for a run that left with an exception.
  const RunRecord& LastRecord() const { return record_; }
  // Run() with its trace made sure of: before anything is sent, the day's log and the record's
  // folder are proved writable (a general error, thrown, when they are not: no run without a
  // trace); afterwards the record is written, also when the run leaves with an exception: to
  // `recordFile` when given (the caller has checked it with OutputFileProblem; it is checked
  // again when written, and a file there is replaced only with `replaceRecordFile`), otherwise
  // beside the day's log in `logFolder`, under a name no other record has. A record that cannot
  // be written, or a log line lost during the run (a disk that filled), is told in an error
  // notice and logged if the log still takes it, and kept in TraceProblem().
  // The trace comes before any notice: the run's last log line and its record are written and
  // the port is closed (other programs may open it) before the front end shows the run's notices,
  // which it gets only then, in the order the run gave them.
  RunOutcome RunKeepingRecord(const RunRequest& request, FrontEnd& frontEnd,
                              const std::filesystem::path& logFolder,
                              const std::filesystem::path& recordFile = {}, bool replaceRecordFile = false);
  // What of the last RunKeepingRecord's trace was lost, as the notice said it; empty when the
  // record and every log line were written.
  const std::string& TraceProblem() const { return traceProblem_; }
  // Where the last RunKeepingRecord wrote its record; empty when it could not.
  const std::filesystem::path& RecordFile() const { return recordFile_; }

 private:
  RunRecord record_;
  std::string traceProblem_;
  std::filesystem::path recordFile_;
  OperationLog& log_;
  ModbusLink& link_;
  MeterOperations& meter_;
  const CodePage& codePage_;
  const LinkWaits& waits_;
  bool running_ = false;
};

}  // namespace velmo
