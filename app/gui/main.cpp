// VelmoConfigurator: the operator's window over the configuration run.
#include "app/gui/WindowProgram.h"

int main(int argc, char* argv[]) { return velmo::RunWindowProgram(argc, argv); }
