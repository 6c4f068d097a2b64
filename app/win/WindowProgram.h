#pragma once
// The window program as a whole: the log's start-up values, the common controls, the window
// with its notice, and the message loop. WinMain is only this; a test's own entry point runs it
// with its set-up.
#include <windows.h>

#include <functional>

namespace velmo {

class TForm1;

// Runs the window until it closes; the program's exit status. `setUp`, when given, sees the
// window before it shows.
int RunWindowProgram(HINSTANCE instance, int showCommand, const std::function<void(TForm1&)>& setUp = {});

}  // namespace velmo
