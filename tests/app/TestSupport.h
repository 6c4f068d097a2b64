#pragma once
// Shared by the run's tests: temporary folders, documents in the encodings a run reads, a front
// end that remembers what it was shown, a log view that keeps the messages, and the expected
// request list of examples/substation.json.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/FrontEnd.h"
#include "common/OperationLog.h"
#include "document/Json.h"

namespace velmo::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder per test: ctest runs tests side by side.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmo-app-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string SourcePath(const std::string& relative) { return std::string(VELMO_SOURCE_DIR) + "/" + relative; }

inline Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string ToHex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

struct ExpectedRequest {
  int function = 0;
  int reg = 0;
  int count = 0;
  std::string data;  // upper-case hex; "*" for the current time
};

inline std::vector<ExpectedRequest> LoadExpected(const std::string& relative) {
  std::vector<ExpectedRequest> out;
  std::istringstream in(ReadFile(SourcePath(relative)));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ExpectedRequest r;
    fields >> r.function >> r.reg >> r.count >> r.data;
    out.push_back(r);
  }
  return out;
}

// What the operator would have seen.
class RecordingFrontEnd : public FrontEnd {
 public:
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void ProcessMessages() override {
    ++processed;
    if (onProcess) onProcess();
  }
  void ShowError(const std::string& message) override { errors.push_back(message); }
  void ShowCompletion(const std::string& message) override { completions.push_back(message); }

  std::vector<std::string> statuses, errors, completions;
  int processed = 0;
  std::function<void()> onProcess;
};

// The log's messages without their time stamps.
class MessageView : public LogView {
 public:
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void DeleteFirstLine() override { lines.erase(lines.begin()); }
  void AppendLine(const std::string& line) override {
    lines.push_back(line);
    // "---dd-mm-yyyy hh:nn:ss.zzz: " is 28 characters.
    messages.push_back(line.rfind("---", 0) == 0 && line.size() >= 28 ? line.substr(28) : line);
  }
  std::vector<std::string> lines, messages;
};

}  // namespace velmo::testing
