// VelmoConfigurator for Windows: the operator's window over the configuration run, one program
// file that needs nothing beside it.
#include <windows.h>

#include "app/win/WindowProgram.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
  return velmo::RunWindowProgram(instance, showCommand);
}
