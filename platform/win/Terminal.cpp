/*
 * Tells whether standard error is a console by asking for its console mode.
 */
#include "platform/Terminal.h"

#include <windows.h>

namespace velmo {

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  // A file, a pipe or a missing handle makes this call fail.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace velmo
