#pragma once
// The one file an operator sends to support: the program, the system, the ports and their
// adapters, the window's remembered choices, the last records of runs and searches, and the tail
// of the day's log. Documents go in by name and hash only (as the records and the log name them),
// never their contents.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/PortList.h"

namespace velmo {

struct SupportFacts {
  std::string program;  // "velmoconf 1.0.0.1"
  std::string system;   // OperatingSystemText
  std::vector<PortEntry> ports;
  std::string choicesPlace;  // where the window keeps them (a file, a registry key)
  std::vector<std::pair<std::string, std::string>> choices;  // name, value as the window reads them
  std::filesystem::path logFolder;
  std::filesystem::path logFile;  // the day's log
};

inline constexpr int SupportRecordCount = 5;
inline constexpr int SupportLogLines = 200;

// The support file's text (JSON, UTF-8): the facts, then the newest `records` records found in
// the log folder (runs and searches, newest first) and the last `logLines` lines of the day's log
// (of the newest log there when the day has none yet), decoded from the ANSI code page.
std::string SupportFileText(const SupportFacts& facts, int records = SupportRecordCount,
                            int logLines = SupportLogLines);

}  // namespace velmo
