#pragma once
// How a run ended, as a value: what the front ends, the record, the protocol and the series
// summary decide by. A message text is for the operator to read; nothing decides by it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

enum class RunEnd : std::uint8_t {
  Completed,  // every step done; the completion notice was shown
  Stopped,    // the front end asked to stop: between two requests ("Операция прервана")
  Declined,   // the front end did not accept the meter (a repeated one) before anything was written
  Failed,     // the run found a failure itself, showed and logged it
  Error,      // an error the run does not detect itself, left for the front end's general handler
};

// What failed, for a Failed or an Error end (None for the others).
enum class FailureKind : std::uint8_t {
  None,
  DocumentSyntax,   // the text is no JSON document; where the reader stopped is in `place`
  DocumentContent,  // a value of the document: the code missing, the marker, an unknown kind, the
                    // archive record or its OBIS codes, a conversion in a channel group
  PortOpen,         // the port did not open
  MeterResult,      // a meter operation's result code (in `result`)
  TraceLost,        // the record or a line of the log was lost: the notice after the run
  General,          // anything else the run does not detect itself: the file, the speed, ...
  Unknown,          // a record written before the kind was kept says no more than "failed"
};

// Where the lenient reader stopped in the document's text; both counted from 1.
struct DocumentPlace {
  std::size_t line = 0;
  std::size_t column = 0;
  bool operator==(const DocumentPlace&) const = default;
};

struct RunVerdict {
  RunEnd end = RunEnd::Error;
  FailureKind failure = FailureKind::None;
  // 0 for a completed run; the result code that ended any other (Interrupted for a stop or a
  // declined meter); none for a failure without a code: 0 would claim a success.
  std::optional<int> result;
  // Failed, Error: the status text of the step under way. Stopped, Declined: the last step carried
  // out (empty: none). Completed: empty.
  std::string step;
  // DocumentSyntax: where the reader stopped; none when the file is shorter than the four bytes
  // that tell its encoding, so there is no text to stop in.
  std::optional<DocumentPlace> place;

  bool operator==(const RunVerdict&) const = default;
};

// The words a record, a series summary and a protocol page use for an end, from one table.
// The record's "outcome" keeps its four words: a declined meter is "stopped" there.
std::string_view RecordOutcomeWord(RunEnd end);
// None for a word that is not one of the four.
std::optional<RunEnd> RunEndFromRecordWord(std::string_view word);
// The summary's result column: "выполнена", "не завершена", "прервана", "ошибка" (a failure's
// message follows it after ": ").
std::string_view SummaryOutcomeWord(RunEnd end);
// The protocol page's sentence under the tables ("Наладка выполнена полностью.", ...).
std::string_view ProtocolOutcomeSentence(RunEnd end);

// The record's "failure": "document_syntax", "document_content", "port_open", "meter_result",
// "trace_lost", "general"; empty for None and Unknown (not written).
std::string_view FailureWord(FailureKind kind);
// Unknown for a word this program does not know (a later program's).
FailureKind FailureKindFromWord(std::string_view word);

}  // namespace velmo
