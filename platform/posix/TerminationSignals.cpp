#include "platform/TerminationSignals.h"

#include <signal.h>

#include <csignal>

namespace velmo {

namespace {

// Written by the handler, read by the program: the only thing a handler may safely touch.
volatile std::sig_atomic_t requested = 0;

extern "C" void RecordRequest(int signal) {
  if (requested == 0) requested = signal;
}

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = RecordRequest;
  sigemptyset(&action.sa_mask);
  // Slow calls are restarted: the link waits in short polls and looks at the request between
  // them, so nothing needs to be woken early.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal or a dropped remote session: without a handler the program would die
  // mid-run, the port held exclusive and in raw mode and the run unrecorded.
  sigaction(SIGHUP, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int TerminationRequested() { return requested; }

const char* TerminationName(int request) {
  switch (request) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal";
  }
}

}  // namespace velmo
