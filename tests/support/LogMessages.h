#pragma once
// The operation log as the tests compare it: messages without their time stamps.
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "tests/support/Files.h"

namespace velmo::testing {

// A log line without its stamp ("---dd-mm-yyyy hh:nn:ss.zzz: ", or "---hh:nn:ss.zzz: " in the
// window's view); a line without one as it is.
inline std::string WithoutTimeStamp(const std::string& line) {
  if (line.rfind("---", 0) != 0) return line;
  const std::size_t end = line.find(": ");
  return end == std::string::npos ? line : line.substr(end + 2);
}

// Every line of every log file (*.log) in the folder, oldest file first, decoded from the ANSI
// code page, without time stamps; blank lines left out.
inline std::vector<std::string> LogMessages(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".log") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> messages;
  for (const auto& file : files) {
    std::istringstream in(CodePage::Ansi().FromBytes(ReadFile(file)));
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) messages.push_back(WithoutTimeStamp(line));
    }
  }
  return messages;
}

}  // namespace velmo::testing
