#pragma once
// The commissioning record: what one run did, kept by the operator for every meter.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "run/RunVerdict.h"

namespace velmo {

// What one run did, for the commissioning record an operator keeps of every meter.
struct RunRecord {
  // One attempt of a request as the line saw it: what a support engineer reads to tell a silent
  // meter from a garbled line, an echoing adapter or a late answer.
  struct Attempt {
    std::string drained;   // upper-case hex of stale input dropped before it went out; mostly empty
    std::string sent;      // upper-case hex of the request as written, CRC included
    std::string received;  // upper-case hex of every byte read while the reply was awaited
    int echo = 0;          // how many of those were the request's echo, dropped
    // Milliseconds from the start of the run: the request handed to the port, the first byte
    // received (negative when none came), the reply taken or given up.
    double sentMs = 0, receivedMs = -1, endedMs = 0;
    int result = 0;
    std::string outcome;  // as a request's: "completed", "refused", "silent", "failed"
  };
  struct Request {
    int function = 0;
    int reg = 0;
    int count = 0;
    std::string data;  // upper-case hex of the written data; empty for a read
    int result = 0;
    std::string text;  // the result's text
    int attempts = 0;
    // How it ended, for a reader who does not know the codes: "completed", "refused" (the
    // meter's exception reply), "silent" (no reply to the last attempt), "interrupted" (stopped
    // before a retry), "failed" (anything else: a garbled reply, the port).
    std::string outcome;
    std::vector<Attempt> frames;  // every attempt that went out, in order
  };
  std::string program;         // the program and its version that ran
  std::string started, ended;  // local time, yyyy-mm-ddThh:nn:ss
  std::string document;        // the document's full path
  std::string documentSha256;  // of the bytes the run read; empty when it read none
  std::string port;
  std::string speed;
  int address = 0;
  int meterType = -1;  // -1 while not read
  std::string meterName, meterVersion, meterSerial;
  std::vector<Request> requests;
  // Texts the meter got with characters the ANSI code page in force has no byte for (each as
  // "?"), by their place in the document, and that code page's name.
  struct ReplacedText {
    std::string place, text;
  };
  std::vector<ReplacedText> replacedTexts;
  std::string codePage;  // set when there are such texts
  RunVerdict verdict;    // how the run ended
  std::string message;   // the notice shown at the end
};

// The record as a JSON document (UTF-8), one request a line. How the run ended: "outcome" is one
// of "completed", "failed", "stopped", "error" (a declined meter is "stopped" with "declined":
// true); "result" the code, 0 for a completed run and null for a failure that has no code;
// "failure" the kind of a failure ("document_syntax", "meter_result", ...), "step" the step's
// status text, "line" and "column" where a document's syntax broke; "code_page" and
// "replaced_texts" ([{"place", "text"}]) the texts the meter got with characters replaced.
std::string RecordJson(const RunRecord& record);
// The record read back from its JSON text. A text that is not JSON, or whose members are missing
// or of another type than RecordJson writes, throws std::runtime_error saying which member and
// what was expected there ("not a commissioning record: ..."). Members it does not know are
// ignored, so a later program's record still reads; an earlier program's record, without the
// members of the failure's kind and step, reads with the kind its result code tells (Unknown
// when it has none).
RunRecord RecordFromJson(std::string_view text);
// Writes the record to `file`, replacing one that is there, whole or not at all (a temporary file
// beside it, then renamed); false when it cannot be written.
bool WriteRecordFile(const RunRecord& record, const std::filesystem::path& file);
// The record's place beside the day's log: yyyy-mm-dd_hhnnss_<serial>.json in the log folder
// (the serial as read, with anything but letters, digits, "-" and "_" replaced by "_").
std::filesystem::path RecordFileBeside(const RunRecord& record, const std::filesystem::path& logFolder);
// Writes the record at its place beside the day's log, whole or not at all, never over another
// record: when two runs end in the same second with the same serial (two ports, two windows),
// the later one gets "_2" (then "_3", ...) before ".json". The file written; empty when none.
std::filesystem::path WriteRecordBeside(const RunRecord& record, const std::filesystem::path& logFolder);

}  // namespace velmo
