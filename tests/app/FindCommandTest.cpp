// velmoconf find as an operator and a script use it: the meter found at another speed and
// address, nothing found, a search stopped with Ctrl+C, and bad input refused with exit 2
// before anything goes to a port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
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

ChildResult Find(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {BinPath("velmoconf"), "find", "--log-dir", (dir / "logs").string()});
  return RunChild(args, dir);
}

TEST(VelmoconfFind, FindsTheMeterAtAnotherSpeedAndAddress) {
  TempDir dir;
  SimProcess sim({"--speed", "9600", "--address", "3", "--serial", "B1234567"});
  ASSERT_FALSE(sim.Path().empty());
  const ChildResult json = Find(dir, {"--port", sim.Path(), "--speeds", "19200,9600", "--addresses", "1-3",
                                      "--wait-ms", "50", "--json"});
  ASSERT_EQ(json.exit, 0) << json.err;
  const Json found = Json::parse(json.out);
  EXPECT_EQ(found.at("outcome"), "found");
  ASSERT_EQ(found.at("meters").size(), 1u);
  const Json& meter = found.at("meters")[0];
  EXPECT_EQ(meter.at("port"), sim.Path());
  EXPECT_EQ(meter.at("speed"), 9600);
  EXPECT_EQ(meter.at("address"), 3);
  EXPECT_EQ(meter.at("name"), "ВЕЛМО-307");
  EXPECT_EQ(meter.at("version"), "2.1");
  EXPECT_EQ(meter.at("serial"), "B1234567");
  EXPECT_EQ(found.at("probes"), 6);
  // The record of the search is beside the day's log, and every probe has its log line.
  const std::string record = found.at("record");
  EXPECT_EQ(std::filesystem::path(record).parent_path(), dir / "logs");
  EXPECT_EQ(Json::parse(ReadFile(record)).at("probes").size(), 6u);
  const std::vector<std::string> log = LogMessages(dir / "logs");
  EXPECT_EQ(
      std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("поиск: ", 0) == 0; }),
      6);

  // For people: a table with the meter's row.
  const ChildResult table = Find(dir, {"--port", sim.Path(), "--speeds", "9600", "--addresses", "3"});
  ASSERT_EQ(table.exit, 0) << table.err;
  EXPECT_EQ(table.out, "port" + std::string(sim.Path().size() - 2, ' ') +
                           "speed  address  meter      version  serial\n" + sim.Path() +
                           "  9600   3        ВЕЛМО-307  2.1      B1234567\n");
}

// A port whose UUCP lock file names a live program (a terminal program, another velmoconf) is
// not opened by a run nor by a search: the operator is told who holds it, and the meter hears
// nothing.
TEST(VelmoconfFind, APortAnotherProgramHoldsIsLeftUnopenedByTheRunAndTheSearch) {
  if (access("/run/lock", W_OK) != 0) GTEST_SKIP() << "/run/lock cannot be written here";
  TempDir dir;
  SimProcess sim({"--record", (dir / "record.jsonl").string()});
  ASSERT_FALSE(sim.Path().empty());
  std::string name = sim.Path().substr(std::string("/dev/").size());
  std::replace(name.begin(), name.end(), '/', '_');
  const std::filesystem::path lock = "/run/lock/LCK.." + name;
  WriteFile(lock, std::to_string(getpid()) + "\n");
  const std::string held = "порт занят другой программой (процесс " + std::to_string(getpid()) + ")";
  const ChildResult run =
      RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                (dir / "logs").string(), SourcePath("examples/substation.json")},
               dir);
  const ChildResult find =
      Find(dir, {"--port", sim.Path(), "--speeds", "19200", "--wait-ms", "30", "--json"});
  std::filesystem::remove(lock);
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_NE(run.err.find(held), std::string::npos) << run.err;
  EXPECT_EQ(find.exit, 1) << find.err;
  const Json j = Json::parse(find.out);
  ASSERT_EQ(j.at("port_problems").size(), 1u);
  EXPECT_EQ(j.at("port_problems")[0].at("text"), "Порт не открыт: " + held);
  EXPECT_EQ(ReadFile(dir / "record.jsonl"), "");
}

TEST(VelmoconfFind, NoneFoundExitsOne) {
  TempDir dir;
  SimProcess sim({"--speed", "9600"});
  ASSERT_FALSE(sim.Path().empty());
  const ChildResult r = Find(dir, {"--port", sim.Path(), "--speeds", "19200,38400", "--wait-ms", "30"});
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_EQ(r.out, "No meter answered (2 probes).\n");
  const ChildResult missing = Find(dir, {"--port", (dir / "ttyUSB9").string(), "--json"});
  EXPECT_EQ(missing.exit, 1);
  const Json j = Json::parse(missing.out);
  EXPECT_EQ(j.at("outcome"), "none");
  ASSERT_EQ(j.at("port_problems").size(), 1u);
  EXPECT_EQ(j.at("port_problems")[0].at("text"), "Порт не открыт: порта нет в системе (адаптер отключён?)");
}

TEST(VelmoconfFind, CtrlCStopsAndKeepsWhatWasFound) {
  TempDir dir;
  SimProcess sim({"--address", "2"});
  ASSERT_FALSE(sim.Path().empty());
  const pid_t pid = StartChild({BinPath("velmoconf"), "find", "--log-dir", (dir / "logs").string(), "--port",
                                sim.Path(), "--speeds", "19200", "--addresses", "1-247", "--wait-ms", "100"},
                               dir);
  ASSERT_GT(pid, 0);
  // Wait until the meter at address 2 has been found, then stop the sweep.
  for (int i = 0; i < 200; ++i) {
    const std::vector<std::string> log = LogMessages(dir / "logs");
    if (std::any_of(log.begin(), log.end(),
                    [](const std::string& l) { return l.rfind("найден прибор", 0) == 0; }))
      break;
    usleep(50000);
  }
  kill(pid, SIGINT);
  EXPECT_EQ(WaitChild(pid, 20000), 0);
  EXPECT_NE(ReadFile(dir / "child.out").find("ВЕЛМО-307"), std::string::npos) << ReadFile(dir / "child.out");
  EXPECT_NE(ReadFile(dir / "child.err").find("The search was stopped."), std::string::npos);
  const std::vector<std::string> log = LogMessages(dir / "logs");
  EXPECT_EQ(log.back(), "Поиск прибора прерван: найдено приборов 1");
}

// Bad input is refused with exit 2 and the option named, before any port is opened.
TEST(VelmoconfFind, BadInputExitsTwo) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string errHas;
  };
  const Case cases[] = {
      {{"--speeds", "fast"}, "--speeds: the speed \"fast\""},
      {{"--speeds", ""}, "--speeds"},
      {{"--speeds", "19200,-1"}, "\"-1\""},
      {{"--addresses", "0"}, "--addresses: the address \"0\""},
      {{"--addresses", "1-300"}, "\"1-300\""},
      {{"--addresses", "5-1"}, "\"5-1\""},
      {{"--wait-ms", "0"}, "--wait-ms"},
      {{"--wait-ms", "soon"}, "--wait-ms: \"soon\""},
      {{"--port", ""}, "--port"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (c.args[0] != "--port") args.insert(args.end(), {"--port", (dir / "ttyUSB9").string()});
    const ChildResult r = Find(dir, args);
    EXPECT_EQ(r.exit, 2) << c.args[1];
    EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const ChildResult r = RunChild({BinPath("velmoconf"), "find", "--log-dir", "/proc", "--port", "x"}, dir);
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.err.find("Cannot use the log folder /proc"), std::string::npos) << r.err;
  // Nothing was opened: no opening line in any log.
  for (const std::string& line : LogMessages(dir / "logs"))
    EXPECT_EQ(line.find("открытие порта"), std::string::npos);
}

// The search keeps its trace as a run does: with no folder to keep it in, it does not start
// (exit 2); a record or a log line lost on the way (a disk that filled) is said, and the exit
// status tells it apart: 3 with a meter found, 4 without.
TEST(VelmoconfFind, ATraceThatCannotBeKeptIsSaid) {
  TempDir dir;
  const auto program = dir / "bin";
  std::filesystem::create_directories(program);
  std::filesystem::copy_file(BinPath("velmoconf"), program / "velmoconf");
  WriteFile(program / "Protocols", "");  // a file where the log folder should be
  const ChildResult refused = RunChild({"/usr/bin/env", "-u", "HOME", "-u", "XDG_DATA_HOME",
                                        (program / "velmoconf").string(), "find", "--port", "/dev/null"},
                                       dir);
  EXPECT_EQ(refused.exit, 2) << refused.err;
  EXPECT_NE(refused.err.find("Поиск не начат: папка журнала " + (program / "Protocols").string()),
            std::string::npos)
      << refused.err;

  SimProcess sim({"--serial", "F1234567", "--speed", "19200"});
  ASSERT_FALSE(sim.Path().empty());
  for (const auto& [speeds, exit] : {std::pair{"19200", 3}, std::pair{"9600", 4}}) {
    SCOPED_TRACE(speeds);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int err = open((dir / "child.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      // Room for the first lines of the log only; a write beyond fails as on a full disk.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{300, 300};
      setrlimit(RLIMIT_FSIZE, &limit);
      const std::string velmoconf = BinPath("velmoconf"), logs = (dir / "logs").string();
      execl(velmoconf.c_str(), velmoconf.c_str(), "find", "--log-dir", logs.c_str(), "--port",
            sim.Path().c_str(), "--speeds", speeds, "--wait-ms", "100", static_cast<char*>(nullptr));
      _exit(127);
    }
    EXPECT_EQ(WaitChild(pid, 60000), exit);
    const std::string err = ReadFile(dir / "child.err");
    EXPECT_NE(err.find("Запись о поиске не сохранена в папку " + (dir / "logs").string()), std::string::npos)
        << err;
    EXPECT_NE(err.find("Журнал записан не полностью, первая потерянная строка: "), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace velmo::testing
