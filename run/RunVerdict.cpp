#include "run/RunVerdict.h"

namespace velmo {

namespace {

struct EndWords {
  RunEnd end;
  std::string_view record, summary, protocol;
};

// Every word said of an end, in one place. A declined meter reads as a stop everywhere the words
// were there before the end was told apart.
constexpr EndWords Ends[] = {
    {RunEnd::Completed, "completed", "выполнена", "Наладка выполнена полностью."},
    {RunEnd::Failed, "failed", "не завершена", "Наладка не завершена: прибор отказал или не ответил."},
    {RunEnd::Stopped, "stopped", "прервана", "Наладка прервана до окончания."},
    {RunEnd::Declined, "stopped", "прервана", "Наладка прервана до окончания."},
    {RunEnd::Error, "error", "ошибка",
     "Наладка не выполнена: ошибка до обращения к прибору или при подготовке данных."},
};

const EndWords& WordsOf(RunEnd end) {
  for (const EndWords& row : Ends)
    if (row.end == end) return row;
  return Ends[4];
}

struct KindWord {
  FailureKind kind;
  std::string_view word;
};

constexpr KindWord Kinds[] = {
    {FailureKind::DocumentSyntax, "document_syntax"},
    {FailureKind::DocumentContent, "document_content"},
    {FailureKind::PortOpen, "port_open"},
    {FailureKind::MeterResult, "meter_result"},
    {FailureKind::TraceLost, "trace_lost"},
    {FailureKind::General, "general"},
};

}  // namespace

std::string_view RecordOutcomeWord(RunEnd end) { return WordsOf(end).record; }

std::optional<RunEnd> RunEndFromRecordWord(std::string_view word) {
  // The first row of a word: "stopped" reads as a stop; the record says "declined" on its own.
  for (const EndWords& row : Ends)
    if (row.record == word) return row.end;
  return std::nullopt;
}

std::string_view SummaryOutcomeWord(RunEnd end) { return WordsOf(end).summary; }

std::string_view ProtocolOutcomeSentence(RunEnd end) { return WordsOf(end).protocol; }

std::string_view FailureWord(FailureKind kind) {
  for (const KindWord& row : Kinds)
    if (row.kind == kind) return row.word;
  return {};
}

FailureKind FailureKindFromWord(std::string_view word) {
  for (const KindWord& row : Kinds)
    if (row.word == word) return row.kind;
  return FailureKind::Unknown;
}

}  // namespace velmo
