#pragma once
// What the window tells the operator around the run's own texts: the status line after a run
// (how it ended) and the second line of a notice (the cause and what to do). The run's own texts
// (a notice's first line, the log) stay as the run wrote them; these come after them, in the
// window only.
#include <filesystem>
#include <string>

#include "app/window/MainWindowView.h"
#include "app/window/WindowTexts.h"
#include "modbus/LinkSettings.h"

namespace velmo {

struct RunRecord;
struct RunVerdict;

// The status line after a run (kept until the next Start).
StatusLine DoneStatus(const RunRecord& record, const std::filesystem::path& document,
                      const StatusTextWidth& width = EstimatedStatusWidth);
// `step`: the status text of the step the run failed at (empty when it failed before the first).
StatusLine FailedStatus(const std::string& step, const std::filesystem::path& document,
                        const StatusTextWidth& width = EstimatedStatusWidth);
// `step`: the last step the run carried out before it was stopped (empty: none).
StatusLine StoppedStatus(const std::string& step, const std::filesystem::path& document,
                         const StatusTextWidth& width = EstimatedStatusWidth);

// The status line of a run that ended (completed, failed, stopped, declined or left with an
// error), from its verdict.
StatusLine EndingStatus(const RunRecord& record, const std::filesystem::path& document,
                        const StatusTextWidth& width = EstimatedStatusWidth);

// The completion notice's second line: the meter and the scheme it was about.
std::string CompletionDetail(const RunRecord& record, const std::filesystem::path& document);
// The stop notice's second line: the meter keeps what was written before the stop.
inline constexpr char PartlyConfiguredText[] =
    "Прибор настроен частично: записанное до остановки осталось в приборе. Повторите операцию.";

// The stop notice's second line when the run stopped before its first write.
inline constexpr char NothingWrittenText[] = "Остановлено до записи: в прибор ничего не записано.";
// Whether any write of the run went out to the meter (answered or not): a stop after it leaves
// the meter partly configured.
bool AnyWriteSent(const RunRecord& record);

// The second line of the run's failure notice, from the record of the run as it stood when the
// failure was shown: its verdict (the kind, the code, the failed step) and its last request,
// the one that failed. Empty when the run's own text says enough. `portReasonShown`: the run's
// own text already says why the port did not open (the system told it), so the line names the
// port only.
std::string FailureDetail(const RunRecord& record, const LinkWaits& waits, bool portReasonShown);

// The second line of "Ошибка парсинга": where the reader stopped in the document, as the run's
// verdict says it (the document is not read again: it may have changed or gone since).
std::string ParseFailureDetail(const RunVerdict& verdict);

// The question when Стоп, Enter on it or Esc is pressed during a run (No is the default).
inline constexpr char StopDuringRunQuestion[] =
    "Идёт запись настройки в прибор.\nОстановить после текущего запроса?";
// The same while the meter is being identified: nothing has been written to it yet.
inline constexpr char StopDuringIdentificationQuestion[] =
    "Идёт опрос прибора, в прибор ещё ничего не записано.\nОстановить после текущего запроса?";

}  // namespace velmo
