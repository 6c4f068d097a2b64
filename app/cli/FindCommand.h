#pragma once
// velmoconf find: which port, speed and address a meter answers at.
#include <filesystem>
#include <string>

namespace CLI {
class App;
}

namespace velmo {

struct FindOptions {
  std::string port = "all";
  std::string speeds, addresses = "1", waitMs, logDir;
  bool speedsGiven = false, waitGiven = false;  // an empty text given is bad input, not the default
  bool json = false;
};

// Adds the command and its options to velmoconf's parser.
CLI::App* AddFindCommand(CLI::App& app, FindOptions& options);

// Exit 0: a meter answered; 1: none did; 2: bad input (a list, a wait or a log folder that cannot
// be used). Ctrl+C or SIGTERM stops the search between probes, keeping what was found.
int Find(const std::filesystem::path& programFile, const FindOptions& options, const std::string& program);

}  // namespace velmo
