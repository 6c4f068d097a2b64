#include "platform/TerminationSignals.h"

#include <windows.h>

namespace velmo {

namespace {

// Console control events arrive on a thread of their own; the program reads the request between
// requests on its own thread.
volatile LONG requested = 0;

// The POSIX numbers, so that exit statuses and log lines read the same on both systems.
constexpr int Interrupt = 2;   // Ctrl+C, Ctrl+Break
constexpr int Terminate = 15;  // the console closed, the user logging off, the system shutting down

BOOL WINAPI RecordRequest(DWORD event) {
  const LONG request = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? Interrupt : Terminate;
  InterlockedCompareExchange(&requested, request, 0);
  // Handled: the program ends on its own once the request on the line is finished. For a closing
  // console Windows ends the process anyway a few seconds after the handler returns.
  return TRUE;
}

}  // namespace

void InstallTerminationHandlers() { SetConsoleCtrlHandler(RecordRequest, TRUE); }

int TerminationRequested() { return static_cast<int>(InterlockedCompareExchange(&requested, 0, 0)); }

const char* TerminationName(int request) {
  switch (request) {
    case Interrupt:
      return "SIGINT";
    case Terminate:
      return "SIGTERM";
    default:
      return "signal";
  }
}

}  // namespace velmo
