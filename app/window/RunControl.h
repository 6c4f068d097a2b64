#pragma once
// What the operator's window makes of a run without any toolkit: the Start button's two lives,
// the stop and the close asked for during a run, and the progress texts under the status line.
// The Qt window, the Win32 window and the command line's progress line read them from here.
#include <string>

#include "run/FrontEnd.h"

namespace velmo {

inline constexpr char StartCaption[] = "Старт";
inline constexpr char StopCaption[] = "Стоп";

// The question when the window is closed while a run writes the meter.
inline constexpr char CloseDuringRunQuestion[] =
    "Идёт запись настройки в прибор.\nОстановить после текущего запроса и закрыть окно?";
// The same while the meter is being identified: nothing has been written to it yet.
inline constexpr char CloseDuringIdentificationQuestion[] =
    "Идёт опрос прибора, в прибор ещё ничего не записано.\nОстановить после текущего запроса и закрыть "
    "окно?";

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

// "k из N" under the status line; "k" alone when the total is not known.
std::string ProgressText(const RunProgress& progress);
// "попытка 2 из 7" while a request is retried; empty for a first attempt.
std::string AttemptText(const RunProgress& progress);
// What the progress bar (and the command line's progress line) shows: "k из N" and, while a
// request is retried, ", попытка 2 из 7".
std::string ProgressLine(const RunProgress& progress);

}  // namespace velmo
