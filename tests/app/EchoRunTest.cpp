// The example scheme through velmoconf over a line whose adapter echoes every request, whole or
// cut short: the meter receives and holds the same bytes as over a line without echo, and the
// output, the log and the record say the same, but for the log's one line about the echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "document/Json.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/LogMessages.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace velmo::testing {
namespace {

const std::string EchoLine = "адаптер возвращает эхо запроса, эхо отбрасывается";
// The blocks that carry the moment of the run: the configuration date and the clock.
constexpr int TimeBlocks[] = {98, 1537};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

struct RunOutcome {
  int exit = -1;
  std::vector<std::string> out, log;
  std::vector<Json> received;  // what the meter received and answered, without the moments
  Json dump;                   // what it holds afterwards, without the moments
  Json record;                 // the commissioning record
  std::size_t echoLines = 0;
};

RunOutcome RunExample(const TempDir& dir, const std::string& name,
                      const std::vector<std::string>& lineOptions) {
  const auto folder = dir / name;
  std::filesystem::create_directories(folder);
  std::vector<std::string> options = {"--serial", "A1234567",
                                      "--record", (folder / "received.jsonl").string(),
                                      "--dump",   (folder / "dump.json").string()};
  options.insert(options.end(), lineOptions.begin(), lineOptions.end());
  SimProcess sim(options);
  RunOutcome run;
  if (sim.Path().empty()) return run;
  const ChildResult child =
      RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                (folder / "logs").string(), "--report", (folder / "record.json").string(),
                SourcePath("examples/substation.json")},
               dir);
  sim.Stop();
  run.exit = child.exit;
  run.out = Lines(child.out);
  for (const std::string& message : LogMessages(folder / "logs")) {
    if (message == EchoLine)
      ++run.echoLines;
    else
      run.log.push_back(Replaced(message, sim.Path(), "<port>"));
  }
  for (const std::string& line : Lines(ReadFile(folder / "received.jsonl"))) {
    Json request = Json::parse(line);
    request.erase("time");
    for (int reg : TimeBlocks)
      if (request.at("register") == reg) request["data"] = "<time>";
    run.received.push_back(request);
  }
  run.dump = Json::parse(ReadFile(folder / "dump.json"));
  for (int reg : TimeBlocks) run.dump.erase(std::to_string(reg));
  run.record = Json::parse(ReadFile(folder / "record.json"));
  return run;
}

TEST(EchoingLine, TheExampleRunIsTheSameByteForByte) {
  TempDir dir;
  const RunOutcome plain = RunExample(dir, "plain", {});
  ASSERT_EQ(plain.exit, 0);
  EXPECT_EQ(plain.echoLines, 0u);
  ASSERT_FALSE(plain.received.empty());
  const struct {
    const char* name;
    std::vector<std::string> options;
    std::size_t cut;  // bytes of each request that come back; 0: all
  } lines[] = {{"echo", {"--echo"}, 0}, {"cut", {"--echo-cut", "5"}, 5}};
  for (const auto& line : lines) {
    SCOPED_TRACE(line.name);
    const RunOutcome echoed = RunExample(dir, line.name, line.options);
    EXPECT_EQ(echoed.exit, 0);
    EXPECT_EQ(echoed.echoLines, 1u);
    EXPECT_EQ(echoed.out, plain.out);
    EXPECT_EQ(echoed.log, plain.log);
    EXPECT_EQ(echoed.received, plain.received);
    EXPECT_EQ(echoed.dump, plain.dump);
    EXPECT_EQ(echoed.record.at("outcome"), "completed");
    const Json& requests = echoed.record.at("requests");
    ASSERT_EQ(requests.size(), plain.received.size());
    // The record shows the echo as it came, ahead of the reply, and how much of it was dropped.
    for (const Json& request : requests) {
      EXPECT_EQ(request.at("attempts"), 1) << request.dump();
      const Json& frame = request.at("frames").at(0);
      const std::string sent = frame.at("sent"), received = frame.at("received");
      const std::size_t echo = line.cut == 0 ? sent.size() / 2 : line.cut;
      EXPECT_EQ(frame.at("echo"), echo) << request.dump();
      EXPECT_EQ(received.substr(0, 2 * echo), sent.substr(0, 2 * echo)) << request.dump();
    }
  }
}

}  // namespace
}  // namespace velmo::testing
