// The meter search over pseudo-terminals against the virtual meter, which hears only its own
// speed and address: found at each speed of the list and by an address sweep, not found on a
// silent line within the time the plan predicts, stopped half-way with what was found kept, and
// ports that cannot be opened, each with its reason.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/OperationLog.h"
#include "finder/MeterFinder.h"
#include "modbus/ModbusLink.h"
#include "platform/posix/PosixSerial.h"
#include "tests/support/Files.h"
#include "tests/support/LogMessages.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace velmo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Searcher {
  TempDir dir;
  OperationLog log;
  ModbusLink link{log};
  MeterFinder finder{log, link};
  Searcher() { log.SetLogFolder(dir.Path()); }
  std::vector<std::string> Log() const { return LogMessages(dir.Path()); }
};

SearchPlan Plan(const std::string& port, std::vector<std::int32_t> speeds, std::vector<int> addresses,
                int waitMs) {
  SearchPlan plan;
  plan.ports = {port};
  if (!speeds.empty()) plan.speeds = std::move(speeds);
  plan.addresses = std::move(addresses);
  plan.scanWaitMs = waitMs;
  return plan;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(MeterFinder, FindsTheMeterAtEachSpeedOfTheList) {
  for (std::int32_t speed : DefaultSearchSpeeds) {
    SimProcess sim({"--speed", std::to_string(speed), "--serial", "A7654321", "--version", "2.3"});
    ASSERT_FALSE(sim.Path().empty());
    Searcher s;
    ASSERT_EQ(s.finder.Search(Plan(sim.Path(), {}, {1}, 150)), SearchOutcome::Found) << speed;
    const SearchRecord& r = s.finder.Record();
    ASSERT_EQ(r.meters.size(), 1u) << speed;
    EXPECT_EQ(r.meters[0].speed, speed);
    EXPECT_EQ(r.meters[0].address, 1);
    EXPECT_EQ(r.meters[0].name, "ВЕЛМО-307");
    EXPECT_EQ(r.meters[0].type, 307);
    EXPECT_EQ(r.meters[0].version, "2.3");
    EXPECT_EQ(r.meters[0].serial, "A7654321");
    // Every speed before it was tried once and heard nothing; none after it was tried.
    const auto at = std::find(std::begin(DefaultSearchSpeeds), std::end(DefaultSearchSpeeds), speed);
    ASSERT_EQ(r.probes.size(), static_cast<std::size_t>(at - std::begin(DefaultSearchSpeeds) + 1));
    for (std::size_t i = 0; i + 1 < r.probes.size(); ++i) {
      EXPECT_FALSE(r.probes[i].answered);
      EXPECT_EQ(r.probes[i].text, "Нет ответа");
    }
    EXPECT_TRUE(r.probes.back().answered);
    // The port is left closed, so the next run opens it with its own choice.
    EXPECT_FALSE(s.link.IsOpen());
    const std::vector<std::string> log = s.Log();
    EXPECT_TRUE(
        Contains(log, "поиск: " + sim.Path() + " : " + std::to_string(speed) + " : адрес 1 --> ВЕЛМО-307"));
    EXPECT_TRUE(Contains(log, "найден прибор: " + sim.Path() + " : " + std::to_string(speed) +
                                  " : адрес 1 : ВЕЛМО-307, версия 2.3, зав. номер A7654321"));
    EXPECT_TRUE(Contains(log, "Поиск прибора завершён: найдено приборов 1"));
  }
}

TEST(MeterFinder, AnAddressSweepFindsTheMeterAndSendsNothingElseToIt) {
  TempDir dir;
  SimProcess sim(
      {"--address", "37", "--speed", "9600", "--type", "305", "--record", (dir / "sim.jsonl").string()});
  ASSERT_FALSE(sim.Path().empty());
  Searcher s;
  ASSERT_EQ(s.finder.Search(Plan(sim.Path(), {19200, 9600}, {1, 36, 37, 38}, 60)), SearchOutcome::Found);
  const SearchRecord& r = s.finder.Record();
  ASSERT_EQ(r.meters.size(), 1u);
  // A type this program does not configure is still a meter found, named as the run names it.
  EXPECT_EQ(r.meters[0].address, 37);
  EXPECT_EQ(r.meters[0].speed, 9600);
  EXPECT_EQ(r.meters[0].name, "ID = 305");
  EXPECT_EQ(r.probes.size(), 8u);  // the whole sweep at 19200, then at 9600 where it answered
  sim.Stop();
  // What went to the meter's address: the read of 1800, then 1801 and 257; and no write at all.
  std::vector<int> registers;
  for (const std::string& line : Lines(ReadFile(dir / "sim.jsonl"))) {
    const nlohmann::json request = nlohmann::json::parse(line);
    EXPECT_EQ(request.at("function"), 3) << line;
    if (request.at("address") == 37) registers.push_back(request.at("register"));
  }
  EXPECT_EQ(registers, (std::vector<int>{1800, 1801, 257}));
}

// Waits fitted to each speed find the meter as the generous one does; the first meter taken
// ends the sweep there.
TEST(MeterFinder, AFittedSweepStopsAtTheMeterTaken) {
  SimProcess sim({"--address", "37", "--speed", "9600"});
  ASSERT_FALSE(sim.Path().empty());
  Searcher s;
  SearchPlan plan = Plan(sim.Path(), {19200, 9600}, {1, 36, 37, 38}, 300);
  plan.scanWaitFitted = true;
  std::vector<int> asked;
  s.finder.GoOn = [&asked](const FoundMeter& meter) {
    asked.push_back(meter.address);
    return false;
  };
  ASSERT_EQ(s.finder.Search(plan), SearchOutcome::Found);
  const SearchRecord& r = s.finder.Record();
  EXPECT_EQ(asked, std::vector<int>{37});
  ASSERT_EQ(r.meters.size(), 1u);
  EXPECT_FALSE(r.meters[0].serial.empty());
  EXPECT_EQ(r.probes.size(), 7u);  // address 38 at 9600 is not tried
  EXPECT_TRUE(r.scanWaitFitted);
  EXPECT_EQ(r.scanWaitMs, FittedScanWaitMs(9600));
  const std::vector<std::string> log = s.Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& line) { return line.ends_with("; ожидание 50, 60 мс"); }));
}

TEST(MeterFinder, ASilentLineEndsNotFoundWithinThePredictedTime) {
  SimProcess sim({"--silent"});
  ASSERT_FALSE(sim.Path().empty());
  Searcher s;
  const SearchPlan plan = Plan(sim.Path(), {}, {1, 2}, 100);
  const auto floor = SilentSearchFloor(plan);
  const auto start = Clock::now();
  EXPECT_EQ(s.finder.Search(plan), SearchOutcome::NotFound);
  const auto took = Clock::now() - start;
  EXPECT_EQ(s.finder.Record().probes.size(), std::size(DefaultSearchSpeeds) * 2);
  EXPECT_EQ(s.finder.Record().outcome, "none");
  // 14 probes of 100 ms and their requests' wire time: never shorter, and on a quiet machine a
  // few per cent longer (the benchmark prints by how much). The bound here only catches a search
  // that waits for something it should not (the run's 2 s, its pauses, its retries).
  EXPECT_GE(took, floor);
  EXPECT_LT(took, floor * 3 / 2 + 500ms) << std::chrono::duration<double>(took).count() << " s";
  EXPECT_TRUE(Contains(s.Log(), "Поиск прибора завершён: найдено приборов 0"));
}

TEST(MeterFinder, AStopHalfWayKeepsWhatWasFound) {
  SimProcess sim({"--address", "2"});
  ASSERT_FALSE(sim.Path().empty());
  Searcher s;
  int probes = 0;
  s.finder.Progress = [&probes](const SearchProgress& p) {
    probes = p.probe;
    EXPECT_EQ(p.total, 10);
  };
  // Asked before the fifth probe goes out: four are done.
  s.finder.StopRequested = [&probes] { return probes >= 5; };
  EXPECT_EQ(s.finder.Search(Plan(sim.Path(), {19200}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 50)),
            SearchOutcome::Stopped);
  const SearchRecord& r = s.finder.Record();
  EXPECT_EQ(r.outcome, "stopped");
  EXPECT_EQ(r.probes.size(), 4u);
  ASSERT_EQ(r.meters.size(), 1u);
  EXPECT_EQ(r.meters[0].address, 2);
  EXPECT_EQ(r.meters[0].serial, "12345678");
  EXPECT_FALSE(s.link.IsOpen());
  EXPECT_TRUE(Contains(s.Log(), "Поиск прибора прерван: найдено приборов 1"));
}

// A port that cannot be opened is left with its reason; the search goes on at the next port.
TEST(MeterFinder, PortsThatCannotBeOpenedAreLeftWithTheirReason) {
  SimProcess sim({});
  ASSERT_FALSE(sim.Path().empty());
  PosixSerialPort holder;  // another program holding the meter's port
  ASSERT_EQ(holder.Open({sim.Path(), 19200}), SerialPort::OpenOutcome::Ok);
  TempDir dir;
  const std::string missing = (dir / "ttyUSB9").string();
  SimProcess other({"--speed", "9600"});
  Searcher s;
  SearchPlan plan = Plan(missing, {19200, 9600}, {1}, 50);
  plan.ports = {missing, sim.Path(), other.Path()};
  EXPECT_EQ(s.finder.Search(plan), SearchOutcome::Found);
  const SearchRecord& r = s.finder.Record();
  ASSERT_EQ(r.portProblems.size(), 2u);
  EXPECT_EQ(r.portProblems[0].port, missing);
  EXPECT_EQ(r.portProblems[0].text, "Порт не открыт: порта нет в системе (адаптер отключён?)");
  EXPECT_EQ(r.portProblems[1].port, sim.Path());
  // Held by its lock file as well, which names the holder where the lock folder can be written.
  EXPECT_EQ(r.portProblems[1].text.rfind("Порт не открыт: порт занят другой программой", 0), 0u)
      << r.portProblems[1].text;
  ASSERT_EQ(r.meters.size(), 1u);
  EXPECT_EQ(r.meters[0].port, other.Path());
  EXPECT_EQ(r.meters[0].speed, 9600);
  const std::vector<std::string> log = s.Log();
  EXPECT_TRUE(Contains(log, "открытие порта " + sim.Path() + " : 19200 : 1 --> ошибка открытия"));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("причина: порт занят другой программой", 0) == 0;
  }));
}

// An adapter that cannot do a speed of the list keeps another one and says nothing; the search
// reads back what the driver took, tells the speed it skipped and goes on at the next one rather
// than probing at the wrong speed.
TEST(MeterFinder, ASpeedTheAdapterCannotDoIsSkippedWithAWord) {
  class KeepsOtherSpeeds : public PosixSerialPort {
   protected:
    long DriverSpeed(int fd) const override {
      const long speed = PosixSerialPort::DriverSpeed(fd);
      return speed == 115200 ? 9600 : speed;
    }
  };
  SimProcess sim({"--speed", "9600"});
  ASSERT_FALSE(sim.Path().empty());
  TempDir dir;
  OperationLog log;
  log.SetLogFolder(dir.Path());
  ModbusLink link(log, std::make_unique<KeepsOtherSpeeds>());
  MeterFinder finder(log, link);
  EXPECT_EQ(finder.Search(Plan(sim.Path(), {115200, 9600}, {1}, 50)), SearchOutcome::Found);
  const SearchRecord& r = finder.Record();
  ASSERT_EQ(r.portProblems.size(), 1u);
  EXPECT_EQ(r.portProblems[0].speed, 115200);
  EXPECT_EQ(r.portProblems[0].text,
            "Порт не открыт: порт не принимает скорость 115200 (драйвер оставил 9600)");
  ASSERT_EQ(r.probes.size(), 1u);  // nothing went out at 115200
  EXPECT_EQ(r.probes[0].speed, 9600);
  ASSERT_EQ(r.meters.size(), 1u);
  EXPECT_EQ(r.meters[0].speed, 9600);
}

TEST(MeterFinder, TheRecordListsEveryProbe) {
  SimProcess sim({"--speed", "9600"});
  ASSERT_FALSE(sim.Path().empty());
  Searcher s;
  s.finder.Search(Plan(sim.Path(), {19200, 9600}, {1}, 50));
  const std::filesystem::path file = WriteSearchRecordBeside(s.finder.Record(), s.dir.Path());
  ASSERT_FALSE(file.empty());
  EXPECT_NE(file.filename().string().find("_search.json"), std::string::npos);
  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("\"outcome\": \"found\""), std::string::npos);
  EXPECT_NE(
      text.find("\"speed\":19200,\"address\":1,\"result\":-1,\"text\":\"Нет ответа\",\"answered\":false"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\"speed\":9600,\"address\":1,\"result\":0,\"text\":\"ВЕЛМО-307\",\"answered\":true"),
            std::string::npos);
  // A second record of the same second is kept beside the first, not over it.
  const std::filesystem::path second = WriteSearchRecordBeside(s.finder.Record(), s.dir.Path());
  EXPECT_NE(second, file);
  EXPECT_FALSE(second.empty());
}

}  // namespace
}  // namespace velmo::testing
