#pragma once
// The one file an operator sends to support: the program, the system, the ports and their
// adapters, the window's remembered choices, the last records of runs and searches, and the tail
// of the log. Documents go in by name and hash only (as the records and the log name them), never
// their contents: the data a record says went to the meter is given by its length alone.
#include <cstddef>
#include <filesystem>
#include <functional>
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

// What the file holds at the most, so that it stays small enough to send whatever the folder holds
// (records of many megabytes, a log of a whole day's series):
// a text quoted from a record or a log line, in characters;
inline constexpr std::size_t SupportTextLimit = 300;
// the bytes of a frame of a read (a write's frames: their head only, the data being the document's);
inline constexpr std::size_t SupportFrameLimit = 32;
// the entries of a list in a record (requests, probes): the first and the last ones, the number
// left out between them said;
inline constexpr std::size_t SupportListHead = 20, SupportListTail = 180;
// the attempts quoted of one request;
inline constexpr std::size_t SupportAttemptLimit = 8;
// the bytes read from the end of a log;
inline constexpr std::size_t SupportLogTailBytes = 256 * 1024;
// the whole file: the oldest records quoted are left out until it fits.
inline constexpr std::size_t SupportFileLimit = 4 * 1024 * 1024;

struct SupportFile {
  std::string text;  // JSON, UTF-8
  // The documents the quoted records name: no file written for support may take their place.
  std::vector<std::filesystem::path> documents;
};

// The support file: the facts, then the newest `records` records found in the log folder (runs
// and searches, newest first; only regular files, never through a link) and the last `logLines`
// lines of the day's log (of the newest log there when the day has none yet), with the lines of
// the log before it when the day's has fewer, decoded from the ANSI code page. `between` is called
// between one file read and the next.
SupportFile MakeSupportFile(const SupportFacts& facts, const std::function<void()>& between = {},
                            int records = SupportRecordCount, int logLines = SupportLogLines);

}  // namespace velmo
