#pragma once
// The window's display going away under the program (the X server ended, a remote session or a
// thin client's line cut). Qt's xcb platform has no public hook for it: on its next pass of the
// event loop it finds the connection broken, warns "The X11 connection broke ..." and calls
// exit(1) at once, with a run on the line, no record written and the port held.
//
// So the window looks first. The run spends nearly all its time in the link's waits, which let
// the window answer only through TForm1::ProcessMessages: there the connection is asked
// (xcb_connection_has_error) before Qt is let in, and a lost display is taken as a termination
// request. The run then stops after the request on the line, logs, writes its record and lets
// the port go, and the program ends itself before Qt's event loop runs again. Where Qt finds the
// loss first (the idle window, a question open), its warning is the last moment the program
// has: a message handler catches it and keeps what can still be kept before Qt's exit.
//
// Xlib's I/O error handler (XSetIOErrorHandler) would not do: Qt reads the connection through
// xcb, and its own check above ends the program without ever calling Xlib's handler.
#include <functional>

namespace velmo {

// True once the application's X connection has broken; false on other platforms (offscreen).
bool DisplayLost();

// `ending` runs when Qt says it is ending the program over a lost display, right before it does;
// an empty one forgets the last. The messages still go where they went before.
void WhenTheToolkitEndsOverDisplayLoss(std::function<void()> ending);

// The program's exit status after its display went away: what Qt's own exit gave.
inline constexpr int DisplayLostExitStatus = 1;

// Ends the program now, from wherever it is: its trace is kept already, and nothing may go back
// to Qt's event loop, which would end it over the lost display.
[[noreturn]] void EndAfterDisplayLoss();

}  // namespace velmo
