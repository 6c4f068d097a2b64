#pragma once
// Many meters from one command: a meter on each of several ports at once, and a series (the next
// meter on the same port, then the next, until the operator ends it), with one summary.
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace velmo {

struct BatchOptions {
  std::vector<std::string> ports;  // each once
  std::string speed;
  int address = 1;
  std::string logDir;  // empty: the log folder's default
  std::string document;
  bool series = false;
  std::filesystem::path programFile;
  std::string program;  // "velmoconf 1.0.0.1", for the records
  // How often a waiting series asks the port whether a meter is there.
  int probeIntervalMs = 1000;
};

// Exit codes of a batch, as velmoconf's (app/cli/README.md).
struct BatchExit {
  static constexpr int Completed = 0;
  static constexpr int SomeFailed = 1;
  static constexpr int GeneralError = 2;
  static constexpr int CompletedTraceLost = 3;
  static constexpr int FailedTraceLost = 4;
};

// Runs the batch to its end (a series: until Ctrl+C or SIGTERM) and writes its summary beside
// the records. One line per meter on `out`, marked with its port; lost traces on `err`. Throws
// std::runtime_error for what stops it before anything is sent (a document the run would refuse,
// a log folder that cannot be written).
int RunBatch(const BatchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace velmo
