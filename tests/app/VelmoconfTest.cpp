// velmoconf as an operator or a script uses it: a whole run of the example scheme against the
// simulator on a pseudo-terminal, byte for byte, with its output, its log file and its exit
// code; the exit codes of the other outcomes; the dry run; the dump summary.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "common/Sha256.h"
#include "common/Unicode.h"
#include "document/Json.h"
#include "tests/app/TestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogMessages.h"
#include "tests/support/SimProcess.h"

namespace velmo::testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

const std::string Substation = SourcePath("examples/substation.json");

// The status texts of a run of the example scheme, in order.
std::vector<std::string> SubstationStatuses() {
  return {"Чтение файла " + Substation,
          "Определение типа прибора",
          "Запрос версии интерфейса",
          "Запрос зав. номера",
          "Запись параметров Тхи: ",
          "Запись начала отчетного месяца: 25",
          "Запись конфигурации архивной записи: ",
          "Запись кодов OBIS архивной записи: ",
          "Запись даты создания конфигурации",
          "Установка текущих даты и времени",
          "Установка единиц измерения давления: 1",
          "Установка единиц измерения тепловой энергии: 0",
          "Установка количества подсистем с ПК: 3",
          "Запись текстового описания подсистем",
          "Запись параметров объёмов",
          "Запись параметров температур",
          "Запись параметров давлений",
          "Запись параметров масс",
          "Запись параметров энергий",
          "Запись кода конфигурации: 0134D7BA"};
}

std::vector<SentRequest> RecordedRequests(const std::string& recordFile) {
  std::vector<SentRequest> out;
  for (const std::string& line : Lines(ReadFile(recordFile))) {
    const Json r = Json::parse(line);
    out.push_back({r.at("function").get<int>(), r.at("register").get<int>(), r.at("count").get<int>(),
                   r.at("data").get<std::string>()});
  }
  return out;
}

TEST(Velmoconf, RunsTheExampleSchemeIntoTheSimulatorByteForByte) {
  TempDir dir;
  SimProcess sim({"--serial", "A1234567", "--record", (dir / "record.jsonl").string(), "--dump",
                  (dir / "dump.json").string()});
  ASSERT_FALSE(sim.Path().empty());

  const ChildResult run = RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200",
                                    "--log-dir", (dir / "logs").string(), Substation},
                                   dir);
  ASSERT_EQ(sim.Stop(), 0);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> expectedOut = SubstationStatuses();
  expectedOut.push_back("Операция завершена");
  EXPECT_EQ(Lines(run.out), expectedOut);

  ExpectRequests(LoadExpected("tests/app/fixtures/substation.expected"),
                 RecordedRequests((dir / "record.jsonl").string()));

  // One file for the day, named after the program; Windows-1251, CR LF, an empty first line.
  // Beside it, the run's commissioning record.
  std::vector<std::filesystem::path> logs, records;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "logs"))
    (entry.path().extension() == ".json" ? records : logs).push_back(entry.path());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(records.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(\d{4}-\d\d-\d\d_velmoconf\.log)")))
      << logs[0];
  const std::string text = CodePage::Ansi().FromBytes(ReadFile(logs[0]));
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  std::vector<std::string> messages;
  const std::regex stamped(R"(---\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3}: (.*)\r)");
  const std::vector<std::string> lines = Lines(text.substr(2));
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, stamped)) << line;
    messages.push_back(m[1]);
  }
  std::vector<std::string> expectedLog = SubstationStatuses();
  const auto at = [&](const std::string& status) {
    return std::find(expectedLog.begin(), expectedLog.end(), status) + 1;
  };
  expectedLog.insert(at("Определение типа прибора"),
                     {"открытие порта " + sim.Path() + " : 19200 : 1 --> успешно", "ВЕЛМО-307"});
  expectedLog.insert(at("Запрос версии интерфейса"), "2.1");
  expectedLog.insert(at("Запрос зав. номера"), "A1234567");
  *std::find(expectedLog.begin(), expectedLog.end(), "Запись параметров Тхи: ") +=
      R"({"start_heat_day":20,"start_heat_month":9,"heat_thi":5.5,"stop_heat_day":10,"stop_heat_month":5,"summer_thi":15.0})";
  *std::find(expectedLog.begin(), expectedLog.end(), "Запись конфигурации архивной записи: ") +=
      "C0 01 02 03 04 05 06 C0 07 08 09 C0 0A 0B FF";
  *std::find(expectedLog.begin(), expectedLog.end(), "Запись кодов OBIS архивной записи: ") +=
      "06 00 01 00 00 FF 06 00 02 00 00 FF 06 00 06 00 00 FF";
  EXPECT_EQ(messages, expectedLog);

  // What the meter holds, as the demonstration shows it.
  const ChildResult summary = RunChild({BinPath("velmo-dump-summary"), (dir / "dump.json").string()}, dir);
  EXPECT_EQ(summary.exit, 0) << summary.err;
  const std::vector<std::string> summaryLines = Lines(summary.out);
  ASSERT_GE(summaryLines.size(), 2u);
  EXPECT_EQ(summaryLines[0], "258 heating season, 12 bytes: 0A051409000070410000B040");
  EXPECT_EQ(summaryLines[1], "    end 10.05, start 20.09, Тхи 15.0 / 5.5");
  EXPECT_NE(summary.out.find("    1 \"Отопление\", 2 \"ГВС\", 3 \"Подпитка\"\n"), std::string::npos);
  EXPECT_NE(summary.out.find("1031-1040 pressure record 6 to 15: free, all zero\n"), std::string::npos);
}

TEST(Velmoconf, ARefusalEndsTheRunWithItsNoticeAndExitCode1) {
  TempDir dir;
  SimProcess sim({"--refuse", "258:4"});
  const ChildResult run = RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200",
                                    "--log-dir", (dir / "logs").string(), Substation},
                                   dir);
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.err, "Переведите прибор в режим \"Тест\" и повторите операцию\n");
  EXPECT_EQ(Lines(run.out).back(), "Запись параметров Тхи: ");
}

TEST(Velmoconf, ExitCodesOfTheOtherOutcomes) {
  TempDir dir;
  WriteFile(dir / "nomarker.json", R"({"code": "T-1", "month_start": 1, "arc_record": "C0 FF"})");
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string errHas;
  };
  const std::string port = (dir / "no-such-port").string();
  const Case cases[] = {
      // The run's own failure; the notice's CR becomes a line break on a terminal.
      {{"run", "--port", port, "--speed", "19200", (dir / "nomarker.json").string()},
       1,
       "Неверный параметр\n\"rustest\": \"\"\n"},
      {{"run", "--port", port, "--speed", "19200", Substation}, 1, "Порт не открыт\n"},
      // General errors: the speed, an unreadable file.
      {{"run", "--port", port, "--speed", "fast", Substation}, 2, "\"fast\""},
      {{"run", "--port", port, "--speed", "19200", (dir / "missing.json").string()}, 2, "missing.json"},
      // Usage errors.
      {{"run", "--speed", "19200", Substation}, 64, "--port"},
      {{"run", "--port", port, "--speed", "19200", "--address", "256", Substation}, 64, "--address"},
      {{"flash"}, 64, "unknown command \"flash\"; the commands are: run plan schema ports check"},
      // A log folder the operator named that cannot hold the log: before anything is sent.
      {{"run", "--port", port, "--speed", "19200", "--log-dir", Substation, Substation},
       2,
       "Cannot use the log folder " + Substation},
      {{"run", "--port", port, "--speed", "19200", "--log-dir", "/proc", Substation},
       2,
       "Cannot use the log folder /proc"},
      {{"run", "--port", port, "--speed", "19200", "--log-dir", Substation + "/logs", Substation},
       2,
       "Cannot use the log folder"},
      {{}, 64, ""},
      {{"run", "--help"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BinPath("velmoconf")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const ChildResult result = RunChild(argv, dir);
    EXPECT_EQ(result.exit, c.exit) << result.err;
    EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
  }
}

// The adapter pulled out a few requests into the run, behind the port's name (its link goes with
// the simulator): the port is given one new opening, and the message says in plain words what
// happened and what to do.
TEST(Velmoconf, AnAdapterPulledOutDuringTheRunIsSaidInPlainWords) {
  TempDir dir;
  const std::string port = (dir / "ttyAdapter").string();
  SimProcess sim({"--link", port, "--hangup-after", "3"});
  ASSERT_FALSE(sim.Path().empty());
  const ChildResult run =
      RunChild({BinPath("velmoconf"), "run", "--port", port, "--speed", "19200", "--log-dir",
                (dir / "logs").string(), "--report", (dir / "r.json").string(), Substation},
               dir);
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_EQ(run.err, "Порт не открыт\nАдаптер порта " + port +
                         " отключён или не найден. Проверьте кабель, подключите адаптер снова, выберите порт "
                         "заново и повторите операцию.\n");
  const std::vector<std::string> log = LogMessages(dir / "logs");
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [&port](const std::string& line) {
                           return line.rfind("порт " + port + ": адаптер отключался", 0) == 0 &&
                                  line.find(", порт открывается заново") != std::string::npos;
                         }),
            log.end());
  const Json record = Json::parse(ReadFile((dir / "r.json").string()));
  EXPECT_EQ(record.at("failure"), "port_open");
  EXPECT_EQ(sim.Wait(5000), 0);
}

// velmoconf run against the simulator, started and left running: the test decides when it ends.
struct StartedRun {
  pid_t pid = -1;
  int outRead = -1;  // the read end of its output when `piped`
};

StartedRun StartRun(const std::string& port, const TempDir& dir, bool piped) {
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (piped && pipe(fds) == 0) {
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "child.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  }
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "child.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  StartedRun run;
  run.pid = SpawnChild({BinPath("velmoconf"), "run", "--port", port, "--speed", "19200", "--log-dir",
                        (dir / "logs").string(), Substation},
                       &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (piped) {
    close(fds[1]);
    run.outRead = fds[0];
  }
  return run;
}

std::vector<Json> RecordLines(const std::filesystem::path& file) {
  std::vector<Json> out;
  for (const std::string& line : Lines(ReadFile(file))) {
    // The simulator may be half-way through writing its last line.
    const Json parsed = Json::parse(line, nullptr, false);
    if (!parsed.is_discarded()) out.push_back(parsed);
  }
  return out;
}

// A document that is no regular file, or far too large, is refused at every door before a byte
// of it is read: a pipe without a writer never holds the program up, a device is never read
// until the memory runs out, and nothing goes to the port.
TEST(Velmoconf, ADocumentThatIsNoFileIsRefusedAtEveryDoorAtOnce) {
  TempDir dir;
  const auto fifo = dir / "pipe.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = dir / "huge.json";
  WriteFile(huge, "{code: 'x', rustest: 'Проверка'}");
  std::filesystem::resize_file(huge, (64u << 20) + 1);  // sparse: no disk is used
  SimProcess sim({"--record", (dir / "received.jsonl").string()});
  ASSERT_FALSE(sim.Path().empty());
  const std::vector<std::string> run = {"run",
                                        "--port",
                                        sim.Path(),
                                        "--speed",
                                        "19200",
                                        "--log-dir",
                                        (dir / "logs").string(),
                                        "--report",
                                        (dir / "r.json").string()};
  for (const auto& [file, reason] :
       {std::pair{fifo.string(), "не обычный файл"}, std::pair{std::string("/dev/zero"), "не обычный файл"},
        std::pair{huge.string(), "файл больше 64 МБ"}}) {
    for (std::vector<std::string> args :
         {run, std::vector<std::string>{"plan"}, std::vector<std::string>{"check"}}) {
      SCOPED_TRACE(args[0] + " " + file);
      args.insert(args.begin(), BinPath("velmoconf"));
      args.push_back(file);
      const ChildResult result = RunChild(args, dir, 10000);
      EXPECT_EQ(result.exit, 2) << result.err;
      EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
    }
    // The run's record holds no hash of what was never read.
    const Json record = Json::parse(ReadFile(dir / "r.json"));
    EXPECT_FALSE(record.contains("document_sha256")) << record.dump();
    // A record is never written over, --force or not.
    std::filesystem::remove(dir / "r.json");
  }
  sim.Stop();
  EXPECT_TRUE(RecordLines(dir / "received.jsonl").empty());
}

// Ctrl+C, SIGTERM or a closed terminal (SIGHUP) mid-run: the request on the line is finished,
// nothing more goes out, the log says so, the exit status is the signal's, and the terminal is
// not left held exclusively.
TEST(Velmoconf, ATerminationSignalStopsTheRunBetweenRequests) {
  for (const auto& [signal, exitStatus, name] :
       {std::tuple{SIGINT, 130, "SIGINT"}, std::tuple{SIGTERM, 143, "SIGTERM"},
        std::tuple{SIGHUP, 129, "SIGHUP"}}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto record = dir / "record.jsonl";
    SimProcess sim({"--record", record.string()});
    ASSERT_FALSE(sim.Path().empty());
    const StartedRun run = StartRun(sim.Path(), dir, false);
    ASSERT_GT(run.pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RecordLines(record).size() < 5 && std::chrono::steady_clock::now() < end) usleep(10000);
    kill(run.pid, signal);
    EXPECT_EQ(WaitChild(run.pid, 30000), exitStatus);

    // The simulator answered every request it got, each a whole frame; the run stopped well
    // before its end.
    sim.Stop();
    const std::vector<Json> requests = RecordLines(record);
    ASSERT_GE(requests.size(), 5u);
    EXPECT_LT(requests.size(), 20u);
    for (const Json& r : requests) {
      EXPECT_TRUE(r.at("crc_ok").get<bool>()) << r.dump();
      EXPECT_FALSE(r.at("reply").get<std::string>().empty()) << r.dump();
    }
    const std::string err = ReadFile(dir / "child.err");
    EXPECT_EQ(err.rfind("Операция прервана\nПоследний выполненный шаг: ", 0), 0u) << err;
    const std::vector<std::string> log = LogMessages(dir / "logs");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].rfind("Операция прервана\rПоследний выполненный шаг: ", 0), 0u);
    EXPECT_EQ(log.back(), std::string("Прервано сигналом ") + name);

    // Closed on the way out: the terminal is no longer exclusive.
    const int fd = open(sim.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      int exclusive = -1;
      ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
      EXPECT_EQ(exclusive, 0);
      close(fd);
    }
  }
}

// The day's log file of velmoconf in `folder`, by today's local date.
std::filesystem::path DayLog(const std::filesystem::path& folder) { return VelmoconfDayLog(folder); }

// The record and the log are proved writable before the meter is touched: whatever stands in
// their way is a clear error, exit 2, at once, and nothing is sent. The record never replaces a
// file the run reads or writes itself.
TEST(Velmoconf, TheRecordAndTheLogAreProvedWritableBeforeTheMeterIsTouched) {
  TempDir dir;
  const auto logs = dir / "logs";
  std::filesystem::create_directories(logs);
  const auto fifo = dir / "pipe.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(DayLog(logs), "\r\n");
  const auto readOnly = dir / "read-only.json";
  WriteFile(readOnly, "");
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  const auto otherLogs = dir / "other-logs";
  std::filesystem::create_directories(DayLog(otherLogs));  // a folder where the day's file goes
  WriteFile(dir / "there.json", "there before");
  std::filesystem::create_symlink(dir / "there.json", dir / "link.json");
  const std::string document = SourcePath("examples/minimal.json");
  const auto received = dir / "received.jsonl";
  SimProcess sim({"--record", received.string()});
  ASSERT_FALSE(sim.Path().empty());

  struct Case {
    std::string logDir, report, says;
  };
  std::vector<Case> cases = {
      {logs.string(), (dir / "missing" / "r.json").string(), "does not exist"},
      {logs.string(), dir.Path().string(), "it is a folder"},
      {logs.string(), "/dev/full", "not a regular file"},
      {logs.string(), fifo.string(), "not a regular file"},
      {logs.string(), DayLog(logs).string(), "it is the operation log"},
      {logs.string(), document, "it is the document"},
      {logs.string(), (dir / "there.json").string(), "it is there already (--force writes over it)"},
      {logs.string(), (dir / "link.json").string(), "it is a symbolic link"},
      {otherLogs.string(), "", "Cannot use the log file " + DayLog(otherLogs).string()},
  };
  // Root may write a file whatever its mode says; a file of the kernel's it may not.
  if (access(readOnly.c_str(), W_OK) != 0)
    cases.push_back({logs.string(), readOnly.string(), "cannot be written"});
  if (std::filesystem::exists("/sys/kernel/notes"))
    cases.push_back({logs.string(), "/sys/kernel/notes", "/sys/kernel/notes"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report + " " + c.logDir);
    std::vector<std::string> args = {BinPath("velmoconf"), "run",   "--port", sim.Path(), "--speed", "19200",
                                     "--log-dir",          c.logDir};
    if (!c.report.empty()) args.insert(args.end(), {"--report", c.report});
    args.push_back(document);
    const ChildResult result = RunChild(args, dir, 10000);
    EXPECT_EQ(result.exit, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    if (!c.report.empty()) {
      EXPECT_EQ(result.err.rfind("Cannot use the record file " + c.report + ": ", 0), 0u) << result.err;
    }
  }
  EXPECT_EQ(ReadFile(DayLog(logs)), "\r\n");
  EXPECT_EQ(ReadFile(dir / "there.json"), "there before");
  EXPECT_TRUE(std::filesystem::is_regular_file(document));
  sim.Stop();
  EXPECT_TRUE(RecordLines(received).empty());
}

// With no folder at all for the log and the record (the program's own cannot be written and
// the user has no data folder), the run is refused before the meter is touched.
TEST(Velmoconf, NoFolderForTheTraceIsSaidBeforeTheRun) {
  TempDir dir;
  const auto program = dir / "bin";
  std::filesystem::create_directories(program);
  std::filesystem::copy_file(BinPath("velmoconf"), program / "velmoconf");
  WriteFile(program / "Protocols", "");  // a file where the log folder should be
  const auto received = dir / "received.jsonl";
  SimProcess sim({"--record", received.string()});
  ASSERT_FALSE(sim.Path().empty());
  for (const std::vector<std::string>& env :
       {std::vector<std::string>{"/usr/bin/env", "-u", "HOME", "-u", "XDG_DATA_HOME"},
        std::vector<std::string>{"/usr/bin/env", "-u", "XDG_DATA_HOME", "HOME=/proc/nowhere"}}) {
    SCOPED_TRACE(env.back());
    std::vector<std::string> argv = env;
    argv.insert(argv.end(), {(program / "velmoconf").string(), "run", "--port", sim.Path(), "--speed",
                             "19200", SourcePath("examples/minimal.json")});
    const ChildResult run = RunChild(argv, dir, 10000);
    EXPECT_EQ(run.exit, 2) << run.err;
    EXPECT_NE(run.err.find("Операция не начата: папка журнала " + (program / "Protocols").string()),
              std::string::npos)
        << run.err;
  }
  sim.Stop();
  EXPECT_TRUE(RecordLines(received).empty());
}

// A trace lost during the run (the record's folder gone, a disk that filled under the log) is
// said on stderr, and the exit status tells it apart from a meter failure: 3 for a configured
// meter, 4 for a failed run.
TEST(Velmoconf, ATraceLostDuringTheRunHasItsOwnExitStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> sim;
    bool dropReportFolder;  // else the file size limit cuts the log
    int exit;
    std::string says;
  };
  const Case cases[] = {
      {"record lost", {}, true, 3, "Запись о наладке не сохранена: "},
      {"record lost, run failed", {"--refuse", "258:4"}, true, 4, "Запись о наладке не сохранена: "},
      {"disk full", {}, false, 3, "Журнал записан не полностью, первая потерянная строка: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto received = dir / "received.jsonl";
    std::vector<std::string> options = c.sim;
    options.insert(options.end(), {"--record", received.string(), "--reply-delay-ms", "20"});
    SimProcess sim(options);
    ASSERT_FALSE(sim.Path().empty());
    std::filesystem::create_directories(dir / "out");
    const std::vector<std::string> argv = {BinPath("velmoconf"),
                                           "run",
                                           "--port",
                                           sim.Path(),
                                           "--speed",
                                           "19200",
                                           "--log-dir",
                                           (dir / "logs").string(),
                                           "--report",
                                           (dir / "out" / "r.json").string(),
                                           SourcePath("examples/minimal.json")};
    const pid_t run = fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
      const int out = open((dir / "child.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 2);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      if (!c.dropReportFolder) {
        // Room for the first lines of the log only; a write beyond fails as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{600, 600};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    if (c.dropReportFolder) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (RecordLines(received).empty() && std::chrono::steady_clock::now() < end) usleep(2000);
      std::filesystem::remove_all(dir / "out");
    }
    EXPECT_EQ(WaitChild(run, 60000), c.exit);
    const std::string err = ReadFile(dir / "child.err");
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    sim.Stop();
    EXPECT_FALSE(RecordLines(received).empty());
  }
}

// Read as someone without this program's code would read it: each request of the record, as
// many times as it was tried, is what the meter received, in order, and says how it ended.
TEST(Velmoconf, TheRecordHoldsExactlyWhatTheMeterReceivedHoweverTheRunEnds) {
  struct Case {
    const char* name;
    std::vector<std::string> sim;
    int exit;
    std::string outcome;  // of the run
    int result;           // of the run
    std::string last;     // the outcome of the last request
  };
  const Case cases[] = {
      {"completed", {}, 0, "completed", 0, "completed"},
      // The heating season refused with exception 4: the run explains it in its own words.
      {"refused", {"--refuse", "258:4"}, 1, "failed", 34, "refused"},
      {"silent", {"--silent"}, 1, "failed", -1, "silent"},
      // Stopped while the meter keeps silent: the request ends before its second attempt.
      {"interrupted", {"--silent"}, 143, "stopped", -15, "interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto received = dir / "received.jsonl";
    std::vector<std::string> options = c.sim;
    options.insert(options.end(), {"--record", received.string()});
    SimProcess sim(options);
    ASSERT_FALSE(sim.Path().empty());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t run = SpawnChild(
        {BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
         (dir / "logs").string(), "--report", (dir / "r.json").string(), SourcePath("examples/minimal.json")},
        &actions);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(run, 0);
    if (c.exit == 143) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (RecordLines(received).empty() && std::chrono::steady_clock::now() < end) usleep(5000);
      kill(run, SIGTERM);
    }
    EXPECT_EQ(WaitChild(run, 60000), c.exit);
    sim.Stop();

    const Json record = Json::parse(ReadFile(dir / "r.json"));
    EXPECT_EQ(record.at("outcome"), c.outcome);
    EXPECT_EQ(record.at("result"), c.result);
    std::vector<std::string> tried;
    for (const Json& r : record.at("requests"))
      for (int attempt = 0; attempt < r.at("attempts").get<int>(); ++attempt)
        tried.push_back(r.at("function").dump() + " " + r.at("register").dump() + " " + r.at("count").dump() +
                        " " + r.at("data").get<std::string>());
    std::vector<std::string> got;
    for (const Json& r : RecordLines(received))
      got.push_back(r.at("function").dump() + " " + r.at("register").dump() + " " + r.at("count").dump() +
                    " " + (r.at("function") == 16 ? r.at("data").get<std::string>() : ""));
    EXPECT_EQ(tried, got);
    ASSERT_FALSE(record.at("requests").empty());
    EXPECT_EQ(record.at("requests").back().at("outcome"), c.last);
  }
}

// Started with a standard descriptor closed (by a service, or a shell's 2>&-), the program must
// not let the port take it: the status lines (1) or the error notice (2) would go onto the line.
TEST(Velmoconf, AClosedStandardDescriptorNeverCarriesTextOntoTheLine) {
  for (const int closed : {1, 2}) {
    SCOPED_TRACE(closed);
    TempDir dir;
    const auto record = dir / "record.jsonl";
    // Refused at the first write: the notice comes while the port is open.
    SimProcess sim({"--refuse", "258:4", "--record", record.string()});
    ASSERT_FALSE(sim.Path().empty());
    const pid_t pid = StartChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200",
                                  "--log-dir", (dir / "logs").string(), Substation},
                                 dir, closed);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitChild(pid, 60000), 1);
    usleep(300000);  // stray bytes, if any, reach the simulator as a frame of their own
    sim.Stop();
    const std::vector<Json> requests = RecordLines(record);
    ASSERT_FALSE(requests.empty());
    for (const Json& r : requests) EXPECT_TRUE(r.at("crc_ok").get<bool>()) << r.dump();
    EXPECT_EQ(requests.back().at("register").get<int>(), 258);
    EXPECT_EQ(LogMessages(dir / "logs").back(), "Переведите прибор в режим \"Тест\" и повторите операцию");
  }
}

// A reader that goes away early (velmoconf run ... | head -3) does not stop the run: the meter
// gets the whole scheme and the log has every step.
TEST(Velmoconf, AClosedOutputNeverStopsARun) {
  TempDir dir;
  const auto record = dir / "record.jsonl";
  SimProcess sim({"--record", record.string()});
  ASSERT_FALSE(sim.Path().empty());
  const StartedRun run = StartRun(sim.Path(), dir, true);
  ASSERT_GT(run.pid, 0);
  std::string head;
  char c = 0;
  while (std::count(head.begin(), head.end(), '\n') < 3 && read(run.outRead, &c, 1) == 1) head += c;
  close(run.outRead);
  EXPECT_EQ(WaitChild(run.pid, 120000), 0) << ReadFile(dir / "child.err");
  EXPECT_EQ(Lines(head).size(), 3u);
  sim.Stop();
  EXPECT_EQ(RecordLines(record).size(), LoadExpected("tests/app/fixtures/substation.expected").size());
  EXPECT_EQ(LogMessages(dir / "logs").back(), "Запись кода конфигурации: 0134D7BA");
}

// On a terminal the error stream shows the progress as one line updated in place; the output's
// status lines stay exactly as they are.
TEST(Velmoconf, ProgressGoesToATerminalOnly) {
  TempDir dir;
  SimProcess sim({});
  ASSERT_FALSE(sim.Path().empty());
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "child.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  const std::string minimal = SourcePath("examples/minimal.json");
  const pid_t pid = SpawnChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200",
                                "--log-dir", (dir / "logs").string(), minimal},
                               &actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(pid, 0);
  std::string shown;
  int status = -1;
  while (status < 0) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    }
    status = WaitChild(pid, 0, OnTimeout::Leave);
  }
  close(master);
  EXPECT_EQ(status, 0);
  const std::string out = ReadFile(dir / "child.out");
  const ChildResult plan = RunChild({BinPath("velmoconf"), "plan", "--json", minimal}, dir);
  const std::size_t total = Json::parse(plan.out).size();
  ASSERT_GT(total, 0u);
  const std::string all = std::to_string(total);
  EXPECT_NE(shown.find("\r1 из " + all), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r" + all + " из " + all), std::string::npos) << shown;
  EXPECT_EQ(out.find(" из "), std::string::npos) << out;
  EXPECT_EQ(Lines(out).back(), "Операция завершена");
}

// The commissioning record against what the simulator received: every request with its outcome,
// the meter as read, the document and its hash; and its default place beside the day's log.
TEST(Velmoconf, TheRecordHoldsWhatTheMeterReceived) {
  TempDir dir;
  const auto received = dir / "received.jsonl";
  SimProcess sim({"--serial", "A1/../x", "--record", received.string()});
  ASSERT_FALSE(sim.Path().empty());
  const std::string minimal = SourcePath("examples/minimal.json");
  const ChildResult run =
      RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                (dir / "logs").string(), "--report", (dir / "r.json").string(), minimal},
               dir);
  ASSERT_EQ(run.exit, 0) << run.err;
  sim.Stop();
  const Json record = Json::parse(ReadFile(dir / "r.json"));
  EXPECT_EQ(record.at("program"), "velmoconf " VELMO_VERSION_TEXT);
  EXPECT_EQ(record.at("outcome"), "completed");
  EXPECT_EQ(record.at("message"), "Операция завершена");
  EXPECT_EQ(record.at("port"), sim.Path());
  EXPECT_EQ(record.at("speed"), "19200");
  EXPECT_EQ(record.at("address"), 1);
  EXPECT_EQ(record.at("document"), minimal);
  EXPECT_EQ(record.at("document_sha256"), Sha256Hex(ReadFile(minimal)));
  EXPECT_EQ(record.at("meter").at("type"), 307);
  EXPECT_EQ(record.at("meter").at("name"), "ВЕЛМО-307");
  EXPECT_EQ(record.at("meter").at("version"), "2.1");
  EXPECT_EQ(record.at("meter").at("serial"), "A1/../x");
  EXPECT_LE(record.at("started").get<std::string>(), record.at("ended").get<std::string>());
  const std::vector<Json> sent = RecordLines(received);
  const Json& requests = record.at("requests");
  ASSERT_EQ(requests.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(requests[i].at("function"), sent[i].at("function"));
    EXPECT_EQ(requests[i].at("register"), sent[i].at("register"));
    EXPECT_EQ(requests[i].at("count"), sent[i].at("count"));
    if (requests[i].at("function") == 16) {
      EXPECT_EQ(requests[i].at("data"), sent[i].at("data"));
    }
    EXPECT_EQ(requests[i].at("result"), 0);
    EXPECT_EQ(requests[i].at("text"), "OK");
    EXPECT_EQ(requests[i].at("attempts"), 1);
  }

  // Without --report: beside the log, named by the time and the serial made harmless.
  SimProcess again({"--serial", "A1/../x"});
  const ChildResult second = RunChild({BinPath("velmoconf"), "run", "--port", again.Path(), "--speed",
                                       "19200", "--log-dir", (dir / "logs").string(), minimal},
                                      dir);
  ASSERT_EQ(second.exit, 0) << second.err;
  int records = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "logs")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".json") continue;
    ++records;
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{4}-\d\d-\d\d_\d{6}_A1____x\.json)"))) << name;
  }
  EXPECT_EQ(records, 1);
}

std::vector<SentRequest> PlannedRequests(const std::string& json) {
  std::vector<SentRequest> out;
  for (const Json& r : Json::parse(json))
    out.push_back({r.at("fn").get<int>(), r.at("reg").get<int>(), r.at("count").get<int>(),
                   r.at("data").get<std::string>()});
  return out;
}

// A name from outside (the document's file, the port, a folder) and the meter's serial number reach
// the output, the error stream and the log escaped, through every command: they cannot forge a
// time-stamped log line or send escape codes to the operator's terminal.
TEST(Velmoconf, NamesAndTheMetersSerialAreShownEscaped) {
  TempDir dir;
  const std::string forged = "evil\r\n---01-01-2000 00:00:00.000: FORGED\x1b[2J";
  const std::string shown = "evil\\r\\n---01-01-2000 00:00:00.000: FORGED\\u001b[2J";
  const std::string document = (dir / (forged + ".json")).string();
  WriteFile(document, ReadFile(Substation));
  const std::string missing = (dir / (forged + "-missing.json")).string();
  SimProcess sim({"--serial", "1\r\n\x1b[2J"});  // padded with zero bytes
  ASSERT_FALSE(sim.Path().empty());
  const std::string logs = (dir / "logs").string();
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // in the output, the error stream or the log
  };
  const Case cases[] = {
      {{"run", "--port", sim.Path(), "--speed", "19200", "--log-dir", logs, document},
       "Чтение файла " + (dir / shown).string()},
      {{"run", "--port", sim.Path(), "--speed", "19200", "--log-dir", logs, document},
       "1\\r\\n\\u001b[2J\\u0000"},
      {{"run", "--port", sim.Path() + "\n" + forged, "--speed", "19200", "--log-dir", logs, document},
       "открытие порта " + sim.Path() + "\\n" + shown + " : 19200"},
      {{"run", "--port", sim.Path(), "--speed", "19200", "--log-dir", logs, missing},
       "Не удалось открыть файл \"" + (dir / shown).string() + "-missing.json\": "},
      {{"run", "--port", sim.Path(), "--speed", "19200", "--log-dir", document, document},
       "Cannot use the log folder " + (dir / shown).string() + ".json: "},
      {{"run", "--port", sim.Path(), "--speed", "19\x1b[2J", "--log-dir", logs, document},
       "\"19\\u001b[2J\""},
      {{"plan", missing}, "Не удалось открыть файл \"" + (dir / shown).string()},
      {{"check", missing}, "Не удалось открыть файл \"" + (dir / shown).string()},
      {{"schema", "--out", (dir / forged / "Schema1.json").string()},
       "Cannot write the schema to " + (dir / shown).string() + "/Schema1.json: its folder " +
           (dir / shown).string() + " does not exist"},
      {{"schema", "--out", (dir / (forged + ".schema")).string()}, (dir / shown).string() + ".schema"},
      {{forged}, "unknown command \"" + shown + "\""},
  };
  // Line ends only; the log's lines end in CR LF, and a notice's CR stays inside its line.
  const auto clean = [](const std::string& text) {
    for (char c : text)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r') || c == 0x7F) return false;
    return text.find("FORGED\x1b") == std::string::npos &&
           text.find("\r\n---01-01-2000") == std::string::npos &&
           text.find("\n---01-01-2000") == std::string::npos;
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BinPath("velmoconf")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + c.expected);
    std::filesystem::remove_all(logs);
    const ChildResult result = RunChild(argv, dir);
    std::string log;
    if (std::filesystem::exists(logs))
      for (const auto& entry : std::filesystem::directory_iterator(logs))
        if (entry.path().extension() == ".log") log += CodePage::Ansi().FromBytes(ReadFile(entry.path()));
    EXPECT_TRUE(clean(result.out)) << result.out;
    EXPECT_TRUE(clean(result.err)) << result.err;
    EXPECT_TRUE(clean(log)) << log;
    EXPECT_NE((result.out + result.err + log).find(c.expected), std::string::npos)
        << result.out << result.err << log;
  }
}

TEST(Velmoconf, PlanListsWhatARunWouldSend) {
  TempDir dir;
  const ChildResult json = RunChild({BinPath("velmoconf"), "plan", "--json", Substation}, dir);
  ASSERT_EQ(json.exit, 0) << json.err;
  ExpectRequests(LoadExpected("tests/app/fixtures/substation.expected"), PlannedRequests(json.out));

  const ChildResult text = RunChild({BinPath("velmoconf"), "plan", Substation}, dir);
  ASSERT_EQ(text.exit, 0) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  EXPECT_EQ(lines.front(), "Определение типа прибора");
  EXPECT_EQ(lines.back(), "Операция завершена");
  EXPECT_NE(text.out.find("  write  513 x18  volume record 0: water_meter, power_check (5) 059A99993E"),
            std::string::npos);
  EXPECT_NE(text.out.find("  write  520 x18  volume record 7: free "), std::string::npos);

  // A fault the run would meet: reported as the run reports it, after what would have gone out.
  WriteFile(
      dir / "obis.json",
      R"({"code": "T-1", "rustest": "Проверка", "month_start": 1, "arc_record": "C0 FF", "arc_obis": "0G"})");
  const ChildResult failed =
      RunChild({BinPath("velmoconf"), "plan", "--json", (dir / "obis.json").string()}, dir);
  EXPECT_EQ(failed.exit, 1);
  EXPECT_EQ(failed.err, "Ошибка кодов OBIS архивной записи\n");
  std::vector<int> regs;
  for (const SentRequest& r : PlannedRequests(failed.out)) regs.push_back(r.reg);
  EXPECT_EQ(regs, (std::vector<int>{1800, 1801, 257, 258, 259, 262}));

  // A general error: still one JSON array on the output, whatever went out before it (here
  // nothing, the file cannot be read).
  const ChildResult unreadable =
      RunChild({BinPath("velmoconf"), "plan", "--json", (dir / "missing.json").string()}, dir);
  EXPECT_EQ(unreadable.exit, 2);
  EXPECT_NE(unreadable.err.find("missing.json"), std::string::npos) << unreadable.err;
  EXPECT_TRUE(PlannedRequests(unreadable.out).empty()) << unreadable.out;
}

TEST(Velmoconf, CheckNamesEveryViolationByItsPlace) {
  TempDir dir;
  const ChildResult clean = RunChild({BinPath("velmoconf"), "check", Substation}, dir);
  EXPECT_EQ(clean.exit, 0);
  EXPECT_EQ(clean.out, "");

  WriteFile(dir / "bad.json",
            R"({"code": "X", "code_num": 1, "discription": "", "picture": "", "rustest": "Проверка",
    "month_start": 1, "arc_record": "C0 FF", "temperatures": [], "pressures": [],
    "volumes": [{"param_index": 0, "param_type": "water_meter", "description": "a", "num_of_chan": 0, "device_du": 5},
                {"param_index": 1, "param_type": "Water_meter", "description": "b"}]})");
  const ChildResult bad = RunChild({BinPath("velmoconf"), "check", (dir / "bad.json").string()}, dir);
  EXPECT_EQ(bad.exit, 1);
  const std::vector<std::string> lines = Lines(bad.out);
  ASSERT_EQ(lines.size(), 2u) << bad.out;
  EXPECT_EQ(lines[0].rfind("volumes[0].device_du: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("volumes[1].param_type: ", 0), 0u) << lines[1];

  EXPECT_EQ(RunChild({BinPath("velmoconf"), "check", (dir / "missing.json").string()}, dir).exit, 2);

  // A warning alone leaves the document good.
  Json warned = Json::parse(ReadFile(Substation));
  warned["cold_source"]["heat_thi"] = 1e39;
  WriteFile(dir / "warned.json", warned.dump());
  const ChildResult warning = RunChild({BinPath("velmoconf"), "check", (dir / "warned.json").string()}, dir);
  EXPECT_EQ(warning.exit, 0);
  EXPECT_EQ(warning.out.rfind("warning: cold_source.heat_thi: ", 0), 0u) << warning.out;
}

// An installed program cannot write beside itself: the log and the record of a run, and the
// schema, go to the user's data folder, and velmoconf says where. For real: the program is a copy
// in a folder the user cannot write, run as an ordinary user (root here drops to "nobody").
TEST(Velmoconf, AnInstalledProgramKeepsItsLogInTheUsersDataFolder) {
  TempDir dir;
  const bool root = geteuid() == 0;
  constexpr unsigned nobody = 65534;
  const auto program = dir / "bin";
  std::filesystem::create_directories(program);
  std::filesystem::copy_file(BinPath("velmoconf"), program / "velmoconf");
  std::filesystem::copy_file(SourcePath("examples/minimal.json"), dir / "minimal.json");
  // The temporary folder and the document are open to all; the program's folder to reading only.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir / "minimal.json").c_str(), 0644), 0);
  ASSERT_EQ(chmod(program.c_str(), 0555), 0);
  if (!root && access(program.c_str(), W_OK) == 0) GTEST_SKIP() << "the program's folder stays writable";
  const auto home = dir / "home";
  std::filesystem::create_directories(home);
  if (root) {
    ASSERT_EQ(chown(home.c_str(), nobody, nobody), 0);
  }
  const std::vector<std::string> asUser =
      root ? std::vector<std::string>{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
           : std::vector<std::string>{};

  const struct {
    const char* dataHome;  // XDG_DATA_HOME, or none
    std::filesystem::path folder;
  } rows[] = {
      {nullptr, home / ".local" / "share" / "VelmoConfigurator"},
      {"xdg", home / "xdg" / "VelmoConfigurator"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder.string());
    SimProcess sim({"--serial", "A7654321"});
    ASSERT_FALSE(sim.Path().empty());
    if (root) {
      ASSERT_EQ(chmod(sim.Path().c_str(), 0666), 0);
    }
    std::vector<std::string> env = {"/usr/bin/env", "-u", "XDG_DATA_HOME", "HOME=" + home.string()};
    if (row.dataHome != nullptr) env.push_back("XDG_DATA_HOME=" + (home / row.dataHome).string());
    auto command = [&](std::vector<std::string> args) {
      std::vector<std::string> argv = asUser;
      argv.insert(argv.end(), env.begin(), env.end());
      argv.push_back((program / "velmoconf").string());
      argv.insert(argv.end(), args.begin(), args.end());
      return argv;
    };
    const ChildResult run =
        RunChild(command({"run", "--port", sim.Path(), "--speed", "19200", (dir / "minimal.json").string()}),
                 dir, 60000);
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.err.find("The operation log goes to " + (row.folder / "Protocols").string()),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Cannot write the record"), std::string::npos) << run.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(row.folder / "Protocols"))
      files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_NE(files[0].find("_A7654321.json"), std::string::npos) << files[0];
    EXPECT_NE(files[1].find("_velmoconf.log"), std::string::npos) << files[1];
    const std::string log = ReadFile(row.folder / "Protocols" / files[1]);
    EXPECT_NE(CodePage::Ansi().FromBytes(log).find("Запрос зав. номера"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(program / "Protocols"));

    const ChildResult schema = RunChild(command({"schema"}), dir);
    ASSERT_EQ(schema.exit, 0) << schema.err;
    EXPECT_EQ(schema.out, (row.folder / "Schema1.json").string() + "\n");
    EXPECT_TRUE(std::filesystem::exists(row.folder / "Schema1.json"));
  }
  // The folder beside the program is still the place whenever it can be written.
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const ChildResult schema = RunChild({(program / "velmoconf").string(), "schema"}, dir);
  EXPECT_EQ(schema.out, (program / "Schema1.json").string() + "\n");
  // Written anew there each time, but never through a link put in its place.
  std::filesystem::remove(program / "Schema1.json");
  WriteFile(dir / "elsewhere", "not a schema");
  std::filesystem::create_symlink(dir / "elsewhere", program / "Schema1.json");
  const ChildResult linked = RunChild({(program / "velmoconf").string(), "schema"}, dir);
  EXPECT_NE(linked.exit, 0);
  EXPECT_NE(linked.err.find("Cannot write the schema to " + (program / "Schema1.json").string()),
            std::string::npos)
      << linked.err;
  EXPECT_EQ(ReadFile(dir / "elsewhere"), "not a schema");
}

TEST(Velmoconf, SchemaAndPorts) {
  TempDir dir;
  const ChildResult schema =
      RunChild({BinPath("velmoconf"), "schema", "--out", (dir / "s.json").string()}, dir);
  ASSERT_EQ(schema.exit, 0) << schema.err;
  const std::string bytes = ReadFile(dir / "s.json");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), std::string("{\0", 2));  // UTF-16LE, no byte-order mark

  const ChildResult unwritable =
      RunChild({BinPath("velmoconf"), "schema", "--out", (dir / "no-folder" / "s.json").string()}, dir);
  EXPECT_EQ(unwritable.exit, 2);

  const ChildResult ports = RunChild({BinPath("velmoconf"), "ports"}, dir);
  EXPECT_EQ(ports.exit, 0);
  for (const std::string& line : Lines(ports.out)) EXPECT_EQ(line.rfind("/dev/", 0), 0u) << line;
}

// Texts from outside neither forge nor break what the program writes: a meter's serial that begins
// as the log's separator is a stamped line like any other, and a record's bytes that are no UTF-8
// or that reorder text make a page that is UTF-8 and shows them escaped.
TEST(Velmoconf, OutsideTextsForgeNoLogLineAndBreakNoPage) {
  TempDir dir;
  const auto logs = dir / "logs";
  SimProcess sim({"--serial", "===FAKE"});
  ASSERT_FALSE(sim.Path().empty());
  const auto record = dir / "r.json";
  ASSERT_EQ(RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                      logs.string(), "--report", record.string(), SourcePath("examples/minimal.json")},
                     dir)
                .exit,
            0);
  const std::string log = CodePage("CP1251").FromBytes(ReadFile(DayLog(logs)));
  for (const std::string& line : Lines(log)) EXPECT_NE(line.rfind("===", 0), 0u) << line;
  EXPECT_NE(log.find(": \\u003d==FAKE\\u0000\r\n"), std::string::npos) << log;

  // The serial as no UTF-8 (a surrogate's bytes), the meter's name with a right-to-left override.
  std::string text = ReadFile(record);
  text.replace(text.find("===FAKE"), 7, "\xED\xA0\x80");
  text.replace(text.find("\"name\": \"") + 9, 0, "\u202E");
  WriteFile(record, text);
  const ChildResult page = RunChild({BinPath("velmoconf"), "protocol", record.string()}, dir);
  ASSERT_EQ(page.exit, 0) << page.err;
  const std::string html = ReadFile(dir / "r.html");
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(html)), html) << "not UTF-8";
  EXPECT_NE(html.find("\uFFFD\uFFFD\uFFFD"), std::string::npos);
  EXPECT_EQ(html.find("\u202E"), std::string::npos);
  EXPECT_NE(html.find("\\u202e"), std::string::npos);
}

// On a system whose code page has no Cyrillic (CP1252 here), the titles still go into the meter
// converted, each Cyrillic letter a "?", but never in silence: check warns at each such text, and
// the run says it in the log and keeps it in the record with the code page in force.
TEST(Velmoconf, TextsTheCodePageCannotShowAreSaid) {
  TempDir dir;
  const std::string scheme = SourcePath("examples/substation.json");
  const std::vector<std::string> env = {"/usr/bin/env", "VELMO_ANSI_CODEPAGE=CP1252", BinPath("velmoconf")};
  std::vector<std::string> argv = env;
  argv.insert(argv.end(), {"check", scheme});
  const ChildResult check = RunChild(argv, dir);
  EXPECT_EQ(check.exit, 0) << check.out << check.err;
  EXPECT_NE(
      check.out.find("warning: subsystem_title.subsystem1: holds characters the code page CP1252 has no "
                     "byte for (\"Отоплени\"); the meter gets each of them as \"?\""),
      std::string::npos)
      << check.out;

  SimProcess sim({});
  ASSERT_FALSE(sim.Path().empty());
  argv = env;
  argv.insert(argv.end(), {"run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                           (dir / "logs").string(), "--report", (dir / "r.json").string(), scheme});
  const ChildResult run = RunChild(argv, dir);
  EXPECT_EQ(run.exit, 0) << run.err;
  // The log is in CP1252 too: its Russian words are question marks, the place and the code page not.
  const std::string log = ReadFile(DayLog(dir / "logs"));
  EXPECT_NE(log.find(" CP1252): subsystem_title.subsystem1 = "), std::string::npos) << log;
  const Json record = Json::parse(ReadFile(dir / "r.json"));
  EXPECT_EQ(record.at("code_page"), "CP1252");
  bool titleSaid = false;
  for (const Json& replaced : record.at("replaced_texts"))
    titleSaid = titleSaid ||
                (replaced.at("place") == "subsystem_title.subsystem1" && replaced.at("text") == "Отопление");
  EXPECT_TRUE(titleSaid) << record.at("replaced_texts").dump();
}

}  // namespace
}  // namespace velmo::testing
