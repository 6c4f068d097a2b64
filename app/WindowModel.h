#pragma once
// What the operator's window decides without any toolkit: the Start button's two lives during a
// run, the progress texts, and the status line's short form of a path. Every window reads the
// same rules from here.
#include <filesystem>
#include <string>

#include "app/FrontEnd.h"

namespace velmo {

inline constexpr char StartCaption[] = "Старт";
inline constexpr char StopCaption[] = "Стоп";

// The question when the window is closed while a run writes the meter.
inline constexpr char CloseDuringRunQuestion[] =
    "Идёт запись настройки в прибор.\nОстановить после текущего запроса и закрыть окно?";

// Idle, running, stopping: a run is stopped between two requests, never in the middle of one,
// so a stop and a close asked for during a run wait for the request on the line.
class RunControl {
 public:
  bool Running() const { return running_; }
  // Start pressed (or a document dropped and confirmed): false while a run is under way already.
  bool Begin() {
    if (running_) return false;
    running_ = true;
    stopRequested_ = false;
    return true;
  }
  void End() {
    running_ = false;
    stopRequested_ = false;
  }

  // Stop, Esc, a close the operator confirmed, a termination request. Only meaningful during a
  // run; the next run starts afresh.
  void RequestStop() {
    if (running_) stopRequested_ = true;
  }
  bool StopRequested() const { return stopRequested_; }

  // The window closes when the run has ended.
  void RequestClose() { closePending_ = true; }
  bool ClosePending() const { return closePending_; }

  const char* StartButtonCaption() const { return running_ ? StopCaption : StartCaption; }

 private:
  bool running_ = false;
  bool stopRequested_ = false;
  bool closePending_ = false;
};

// What the operator chose, kept between launches (where is the window's business: QSettings on
// Linux). Whatever was stored is made sound before it reaches the controls.
struct RememberedChoices {
  std::string port;             // the port box's text; empty: nothing chosen yet
  std::string speed = "19200";  // the speed box's text
  int address = 1;              // 0..255
  bool extendedView = false;
  std::string documentFolder;  // where the file dialog opens; empty: its own choice

  // Out-of-range or empty values give way to the start values.
  RememberedChoices Sanitized() const;
};

// The file dialog's filter: configuration documents first, everything as the second choice.
inline constexpr char DocumentFilter[] = "Документы настройки (*.json);;Все файлы (*)";

// The question before a run of a document dropped onto the window.
std::string DropQuestion(const std::string& fileName);

// The status line and the log after the schema command: where the file went.
inline constexpr char SchemaWrittenText[] = "Схема записана: ";

// "k из N" under the status line; "k" alone when the total is not known.
std::string ProgressText(const RunProgress& progress);
// "попытка 2 из 7" while a request is retried; empty for a first attempt.
std::string AttemptText(const RunProgress& progress);

// The status line is a few words wide: a status that holds the document's full path shows the
// file name instead. The log and the tooltip keep the whole text.
std::string ShortStatusText(const std::string& status, const std::filesystem::path& document);

}  // namespace velmo
