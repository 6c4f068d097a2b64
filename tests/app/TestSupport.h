#pragma once
// Shared by the run's tests: a front end that remembers what it was shown, a log view that keeps
// the messages, and the expected request list of examples/substation.json.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/OperationLog.h"
#include "document/Json.h"
#include "run/FrontEnd.h"
#include "tests/support/Files.h"
#include "tests/support/Hex.h"
#include "tests/support/LocalTime.h"
#include "tests/support/LogMessages.h"
#include "tests/support/TempDir.h"

namespace velmo::testing {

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

struct SentRequest {
  int function = 0;
  int reg = 0;
  int count = 0;
  std::string data;
};

// The configuration date (hour, day, month, low byte of the year) and the clock (seconds,
// minutes, hour, day, weekday Monday 1 .. Sunday 7, month, year u16) of a run made just now.
inline void ExpectCurrentTime(const SentRequest& sent) {
  const Bytes b = FromHex(sent.data);
  const std::time_t now = std::time(nullptr);
  const std::tm local = LocalTm(now);
  const int year = local.tm_year + 1900;
  if (sent.reg == 1537) {
    ASSERT_EQ(b.size(), 4u);
    EXPECT_LT(b[0], 24);
    EXPECT_TRUE(b[1] >= 1 && b[1] <= 31);
    EXPECT_TRUE(b[2] >= 1 && b[2] <= 12);
    EXPECT_EQ(b[3], year & 0xFF);
  } else {
    ASSERT_EQ(b.size(), 8u);
    EXPECT_LT(b[0], 60);
    EXPECT_LT(b[1], 60);
    EXPECT_LT(b[2], 24);
    EXPECT_EQ(b[6] | (b[7] << 8), year);
    std::tm day{};
    day.tm_year = year - 1900;
    day.tm_mon = b[5] - 1;
    day.tm_mday = b[3];
    day.tm_hour = 12;
    ASSERT_NE(std::mktime(&day), -1);
    EXPECT_EQ(day.tm_mday, b[3]) << "not a calendar date";
    EXPECT_EQ(b[4], day.tm_wday == 0 ? 7 : day.tm_wday) << "weekday";
  }
}

// The requests against the expected list, one by one.
inline void ExpectRequests(const std::vector<ExpectedRequest>& expected,
                           const std::vector<SentRequest>& sent) {
  ASSERT_EQ(sent.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i + 1) + ", register " + std::to_string(expected[i].reg));
    EXPECT_EQ(sent[i].function, expected[i].function);
    EXPECT_EQ(sent[i].reg, expected[i].reg);
    EXPECT_EQ(sent[i].count, expected[i].count);
    if (expected[i].data == "*")
      ExpectCurrentTime(sent[i]);
    else
      EXPECT_EQ(sent[i].data, expected[i].data);
  }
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
  void ShowProgress(const RunProgress& p) override { progress.push_back(p); }
  bool StopRequested() override { return stopWhen && stopWhen(); }

  std::vector<std::string> statuses, errors, completions;
  std::vector<RunProgress> progress;
  int processed = 0;
  std::function<void()> onProcess;
  std::function<bool()> stopWhen;
};

// The log's messages without their time stamps.
class MessageView : public LogView {
 public:
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void DeleteFirstLine() override { lines.erase(lines.begin()); }
  void AppendLine(const std::string& line) override {
    lines.push_back(line);
    messages.push_back(WithoutTimeStamp(line));
  }
  std::vector<std::string> lines, messages;
};

}  // namespace velmo::testing
