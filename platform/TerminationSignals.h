#pragma once
// Requests to end the program from outside (Ctrl+C, a service manager's stop, the session
// ending), taken as a request rather than a sudden death: the program finishes the request on
// the line, logs why it stops, closes the port and leaves. The handler only records the request;
// the program looks at it between requests and in its event loop.
namespace velmo {

// Installs the handlers once: the interrupt, termination and hang-up requests are recorded, and
// a write to a closed pipe or socket fails with an error instead of ending the program.
void InstallTerminationHandlers();

// The number of the first request received (SIGHUP 1, SIGINT 2, SIGTERM 15), 0 while none.
int TerminationRequested();

// The conventional exit status of a program ended by that request: 128 plus its number.
inline int TerminationExitStatus(int request) { return 128 + request; }

// The request's usual name ("SIGINT"), for the log.
const char* TerminationName(int request);

}  // namespace velmo
