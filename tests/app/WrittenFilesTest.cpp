// Files velmoconf writes where the operator says (support --out, protocol --out, schema --out):
// never over a device, a pipe, a folder or through a link, never over the log, a record or the
// scheme a record names, and over any other file only with --force; each refusal says why and
// leaves the file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/app/TestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/SimProcess.h"

namespace velmo::testing {
namespace {

// What a file is, to tell that a refusal left it alone: its kind, where a link leads, its bytes.
std::string Fingerprint(const std::filesystem::path& file) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(file, ec);
  if (std::filesystem::is_symlink(status)) return "link to " + std::filesystem::read_symlink(file).string();
  if (std::filesystem::is_regular_file(status)) return "file " + ReadFile(file);
  return "kind " + std::to_string(static_cast<int>(status.type()));
}

TEST(WrittenFiles, NeverOverWhatIsThereUnlessToldAndNeverOverTheProgramsOwn) {
  TempDir dir;
  const auto logs = dir / "logs";
  const auto scheme = dir / "scheme.json";
  WriteFile(scheme, ReadFile(SourcePath("examples/minimal.json")));
  SimProcess sim({"--serial", "W0000001"});
  ASSERT_FALSE(sim.Path().empty());
  ASSERT_EQ(RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                      logs.string(), scheme.string()},
                     dir)
                .exit,
            0);
  std::filesystem::path record;
  for (const auto& entry : std::filesystem::directory_iterator(logs))
    if (entry.path().extension() == ".json") record = entry.path();
  ASSERT_FALSE(record.empty());
  std::filesystem::copy_file(record, dir / "kept-record.json");
  const auto fifo = dir / "pipe.html";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(dir / "victim.txt", "someone else's");
  std::filesystem::create_symlink(dir / "victim.txt", dir / "link.html");
  WriteFile(dir / "there.html", "there before");
  WriteFile(dir / "2001-01-01_other.log", "another program's day");

  struct Target {
    std::filesystem::path file;
    bool force;
    std::string says;
    bool schemeNamed = false;  // refused only where a record names the scheme
  };
  const std::vector<Target> targets = {
      {"/dev/full", true, "it is not a regular file (a pipe or a device)"},
      {fifo, true, "it is not a regular file (a pipe or a device)"},
      {dir.Path(), true, "it is a folder"},
      {dir / "link.html", true, "it is a symbolic link"},
      {VelmoconfDayLog(logs), true, "it is the operation log"},
      {dir / "2001-01-01_other.log", true, "it is the operation log"},
      {record, true, "it is a record kept by the program"},
      {dir / "kept-record.json", true, "it is a record kept by the program"},
      {dir / "there.html", false, "it is there already (--force writes over it)"},
      {scheme, true, "", true},
  };
  struct Command {
    std::vector<std::string> args;
    std::string cannot;
    std::string schemeSays;  // empty: the command reads no record, the scheme is any file
  };
  const std::vector<Command> commands = {
      {{"support", "--log-dir", logs.string(), "--out"},
       "Cannot write the support file ",
       "it is a document a record names"},
      {{"protocol", record.string(), "--out"}, "Cannot write the protocol to ", "it is the document"},
      {{"schema", "--out"}, "Cannot write the schema to ", ""},
  };
  for (const Command& command : commands) {
    for (const Target& target : targets) {
      if (target.schemeNamed && command.schemeSays.empty()) continue;
      std::string says = target.schemeNamed ? command.schemeSays : target.says;
      if (command.args[0] == "protocol" && target.file == record) says = "it is the record";
      SCOPED_TRACE(command.args[0] + " " + target.file.string());
      const std::string before = Fingerprint(target.file);
      std::vector<std::string> argv = {BinPath("velmoconf")};
      argv.insert(argv.end(), command.args.begin(), command.args.end());
      argv.push_back(target.file.string());
      if (target.force) argv.push_back("--force");
      const ChildResult result = RunChild(argv, dir, 20000);
      EXPECT_EQ(result.exit, 2) << result.out;
      EXPECT_EQ(result.err, command.cannot + target.file.string() + ": " + says + "\n");
      EXPECT_EQ(Fingerprint(target.file), before);
    }
    // Told to, the file that was there is replaced; a new name needs no word.
    SCOPED_TRACE(command.args[0]);
    std::vector<std::string> argv = {BinPath("velmoconf")};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    argv.insert(argv.end(), {(dir / "there.html").string(), "--force"});
    ChildResult result = RunChild(argv, dir, 20000);
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_NE(ReadFile(dir / "there.html"), "there before");
    WriteFile(dir / "there.html", "there before");
    argv.pop_back();  // --force
    argv.back() = (dir / "new.out").string();
    result = RunChild(argv, dir, 20000);
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "new.out"));
    std::filesystem::remove(dir / "new.out");
  }
  EXPECT_EQ(ReadFile(dir / "victim.txt"), "someone else's");
  EXPECT_EQ(ReadFile(scheme), ReadFile(SourcePath("examples/minimal.json")));
}

// The record file of `run --report` is proved free before the run and again when the record is
// written: what appeared at that name during the run (another program's file, a link) is left as
// it is, unless --force says a file may be replaced; a link never is. The run says the record
// was not kept and ends with the status of a lost trace.
TEST(WrittenFiles, ARecordFileThatAppearsDuringTheRunIsNotWrittenOver) {
  struct Case {
    const char* name;
    bool link, force;
    int exit;
  } cases[] = {{"file", false, false, 3}, {"link", true, true, 3}, {"file, --force", false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto logs = dir / "logs", report = dir / "r.json";
    WriteFile(dir / "victim.txt", "someone else's");
    // Slow answers: the run takes a few seconds.
    SimProcess sim({"--serial", "W0000002", "--reply-delay-ms", "150"});
    ASSERT_FALSE(sim.Path().empty());
    std::vector<std::string> argv = {BinPath("velmoconf"),
                                     "run",
                                     "--port",
                                     sim.Path(),
                                     "--speed",
                                     "19200",
                                     "--log-dir",
                                     logs.string(),
                                     "--report",
                                     report.string(),
                                     SourcePath("examples/minimal.json")};
    if (c.force) argv.push_back("--force");
    const pid_t pid = StartChild(argv, dir);
    ASSERT_GT(pid, 0);
    // Once the meter is identified, the name is taken.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CodePage::Ansi().FromBytes(ReadFile(VelmoconfDayLog(logs))).find("Запрос версии интерфейса") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < end)
      usleep(20000);
    if (c.link)
      std::filesystem::create_symlink(dir / "victim.txt", report);
    else
      WriteFile(report, "appeared meanwhile");
    const std::string before = Fingerprint(report);
    EXPECT_EQ(WaitChild(pid, 60000), c.exit) << ReadFile(dir / "child.err");
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "someone else's");
    if (c.exit == 0) {
      EXPECT_EQ(Json::parse(ReadFile(report)).at("outcome"), "completed");
      continue;
    }
    EXPECT_EQ(Fingerprint(report), before);
    EXPECT_NE(ReadFile(dir / "child.err").find("Запись о наладке не сохранена: " + report.string()),
              std::string::npos)
        << ReadFile(dir / "child.err");
  }
}

// The support file reads the log folder's own files only: a link there named like a record or a
// log leads to what its maker chose, and none of that gets into the file meant for support.
TEST(WrittenFiles, SupportReadsNoFileThroughALink) {
  TempDir dir;
  const auto logs = dir / "logs";
  std::filesystem::create_directories(logs);
  WriteFile(dir / "secret.json", R"({"program": "x", "started": "SECRET-RECORD"})");
  WriteFile(dir / "secret.log", "SECRET-LOG\r\n");
  WriteFile(logs / "2001-01-01_velmoconf.log", "\r\n---01.01.2001 12:00:00: the log's own line\r\n");
  std::filesystem::create_symlink(dir / "secret.json", logs / "2099-01-01_120000_LINK.json");
  std::filesystem::create_symlink(dir / "secret.log", VelmoconfDayLog(logs));
  const ChildResult result = RunChild(
      {BinPath("velmoconf"), "support", "--log-dir", logs.string(), "--out", (dir / "s.json").string()}, dir);
  ASSERT_EQ(result.exit, 0) << result.err;
  const std::string text = ReadFile(dir / "s.json");
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_EQ(text.find("LINK"), std::string::npos) << text;
  EXPECT_NE(text.find("the log's own line"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmo::testing
