/*
 * Copies the arguments after argv[0] into strings; an argc of 1 or less gives an empty list.
 */
#include "platform/CommandLine.h"

namespace velmo {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace velmo
