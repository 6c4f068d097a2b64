#pragma once
// The window program as a whole: the log's start-up values, the application and Qt's Russian
// texts, the window with its notice, and the termination handlers. main() is only this; tests
// run it in a child process with their own set-up.
#include <functional>

namespace velmo {

class TForm1;
class VelmoSystem;

struct WindowProgramSetUp {
  // After the log's start-up values, before the window is made (tests move the log).
  std::function<void(VelmoSystem&)> system;
  // Before the window shows (tests give it a document and a port and press Start).
  std::function<void(TForm1&)> window;
};

// Runs the window until it closes; the program's exit status.
int RunWindowProgram(int argc, char* argv[], const WindowProgramSetUp& setUp = {});

}  // namespace velmo
