#pragma once
// The configuration run: from a chosen document to a configured meter. Every step is announced
// in the status line and the log; the first failure is shown in the error notice, logged, and
// ends the run; a run that gets through every step ends with the completion notice.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/FrontEnd.h"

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
  Stopped,  // the front end asked to stop; shown and logged as a failure ("Операция прервана")
};

// What one run did, for the commissioning record an operator keeps of every meter.
struct RunRecord {
  struct Request {
    int function = 0;
    int reg = 0;
    int count = 0;
    std::string data;  // upper-case hex of the written data; empty for a read
    int result = 0;
    std::string text;  // the result's text
    int attempts = 0;
  };
  std::string program;         // the program and its version that ran
  std::string started, ended;  // local time, yyyy-mm-ddThh:nn:ss
  std::string document;        // the document's full path
  std::string documentSha256;  // of its bytes as read at the start of the run
  std::string port;
  std::string speed;
  int address = 0;
  int meterType = -1;  // -1 while not read
  std::string meterName, meterVersion, meterSerial;
  std::vector<Request> requests;
  std::string outcome;  // "completed", "failed", "stopped", "error"
  int result = 0;       // the result code of a link failure; 0 otherwise
  std::string message;  // the notice shown at the end
};

// The record as a JSON document (UTF-8), one request a line.
std::string RecordJson(const RunRecord& record);
// Writes the record to `file`; false when it cannot be written.
bool WriteRecordFile(const RunRecord& record, const std::filesystem::path& file);
// The record's place beside the day's log: yyyy-mm-dd_hhnnss_<serial>.json in the log folder
// (the serial as read, with anything but letters, digits, "-" and "_" replaced by "_").
std::filesystem::path RecordFileBeside(const RunRecord& record, const std::filesystem::path& logFolder);

class ConfigurationRun {
 public:
  ConfigurationRun(OperationLog& log, ModbusLink& link, MeterOperations& meter, const CodePage& codePage);

  // Carries out one run. An error the run does not detect itself (the file cannot be read, the
  // speed is not a number, a conversion inside a channel group fails) leaves as an exception
  // (std::exception) for the front end's general error handler; nothing is logged for it.
  RunOutcome Run(const RunRequest& request, FrontEnd& frontEnd);

  bool Running() const { return running_; }
  // The record of the last run (of the one under way, while it runs).
  const RunRecord& LastRecord() const { return record_; }
  // Run() followed by the record written beside the day's log in `logFolder` (made if missing),
  // also when the run leaves with an exception: the windows keep a record of every run. A folder
  // that cannot be written loses the record as it loses the log.
  RunOutcome RunKeepingRecord(const RunRequest& request, FrontEnd& frontEnd,
                              const std::filesystem::path& logFolder);

 private:
  RunRecord record_;
  OperationLog& log_;
  ModbusLink& link_;
  MeterOperations& meter_;
  const CodePage& codePage_;
  bool running_ = false;
};

}  // namespace velmo
