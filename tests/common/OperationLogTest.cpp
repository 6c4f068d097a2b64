#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/CodePage.h"
#include "common/OperationLog.h"
#include "tests/support/TempDir.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// A time point given in local time, so the expected stamps hold in any time zone.
system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second,
                                   int millis) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(millis);
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class FakeView : public LogView {
 public:
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void DeleteFirstLine() override { lines.pop_front(); }
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  std::deque<std::string> lines;
};

class OperationLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.Path();
    log.SetProgramFile(dir / "VelmoConfigurator.exe");
    log.SetCodePage(&cp1251);
    log.SetClock([this] { return now; });
    now = LocalTime(2024, 1, 31, 14, 5, 9, 42);
  }

  fs::path DayFile(const char* date) const {
    return dir / "Protocols" / (std::string(date) + "_VelmoConfigurator.log");
  }

  testing::TempDir temp;
  fs::path dir;
  CodePage cp1251{"CP1251"};
  OperationLog log;
  system_clock::time_point now;
};

TEST_F(OperationLogTest, StartUpValues) {
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  EXPECT_EQ(log.ProgramFolder(), dir.string() + sep);
  EXPECT_EQ(log.ProgramBaseName(), "VelmoConfigurator");
  EXPECT_EQ(log.LogFolder(), dir / "Protocols");
  log.SetLogFolder(dir / "elsewhere");
  log.SetProgramFile(dir / "bin" / "VelmoConfigurator_2.exe");
  EXPECT_EQ(log.LogFolder(), dir / "elsewhere");
  EXPECT_EQ(log.ProgramFolder(), (dir / "bin").string() + sep);
  log.SetProgramFile("VelmoConfigurator_1_5.exe");
  EXPECT_EQ(log.ProgramFolder(), fs::current_path().string() + sep);
  EXPECT_EQ(log.ProgramBaseName(), "VelmoConfigurator_1");
}

// The first message creates the folder and the day's file: an empty line, then the line, in
// CP1251 with CR LF.
TEST_F(OperationLogTest, FirstMessageOfTheDayCreatesFolderAndFile) {
  ASSERT_FALSE(fs::exists(dir / "Protocols"));
  EXPECT_TRUE(log.WriteLog("открытие порта COM3 : 19200 : 1 --> успешно"));
  EXPECT_EQ(ReadBytes(DayFile("2024-01-31")),
            "\r\n---31-01-2024 14:05:09.042: "
            "\xEE\xF2\xEA\xF0\xFB\xF2\xE8\xE5 \xEF\xEE\xF0\xF2\xE0 COM3 : 19200 : 1 --> "
            "\xF3\xF1\xEF\xE5\xF8\xED\xEE\r\n");

  now += std::chrono::milliseconds(1);
  EXPECT_TRUE(log.WriteLog("Нет ответа"));
  EXPECT_EQ(ReadBytes(DayFile("2024-01-31")),
            "\r\n---31-01-2024 14:05:09.042: "
            "\xEE\xF2\xEA\xF0\xFB\xF2\xE8\xE5 \xEF\xEE\xF0\xF2\xE0 COM3 : 19200 : 1 --> "
            "\xF3\xF1\xEF\xE5\xF8\xED\xEE\r\n"
            "---31-01-2024 14:05:09.043: \xCD\xE5\xF2 \xEE\xF2\xE2\xE5\xF2\xE0\r\n");
}

TEST_F(OperationLogTest, LineForms) {
  FakeView view;
  log.AttachView(&view);
  now = LocalTime(2024, 3, 5, 7, 8, 9, 5);
  const struct {
    const char* message;
    const char* line;
  } rows[] = {
      {"", ""},
      {"=== Старт ===", "=== Старт ==="},
      {"==", "---05-03-2024 07:08:09.005: =="},
      {"== x", "---05-03-2024 07:08:09.005: == x"},
      {" ===", "---05-03-2024 07:08:09.005:  ==="},
      {"Ошибка CRC", "---05-03-2024 07:08:09.005: Ошибка CRC"},
  };
  std::string expectedFile = "\r\n";
  for (const auto& row : rows) {
    EXPECT_TRUE(log.WriteLog(row.message));
    EXPECT_EQ(view.lines.back(), row.line);
    expectedFile += cp1251.ToBytes(row.line) + "\r\n";
  }
  EXPECT_EQ(ReadBytes(DayFile("2024-03-05")), expectedFile);

  log.LogFullDate = false;
  log.WriteLog("x");
  EXPECT_EQ(view.lines.back(), "---07:08:09.005: x");
}

TEST_F(OperationLogTest, MidnightSplitsTheFiles) {
  now = LocalTime(2024, 1, 31, 23, 59, 59, 999);
  EXPECT_TRUE(log.WriteLog("до"));
  now = LocalTime(2024, 2, 1, 0, 0, 0, 0);
  EXPECT_TRUE(log.WriteLog("после"));
  EXPECT_EQ(ReadBytes(DayFile("2024-01-31")), "\r\n---31-01-2024 23:59:59.999: \xE4\xEE\r\n");
  EXPECT_EQ(ReadBytes(DayFile("2024-02-01")), "\r\n---01-02-2024 00:00:00.000: \xEF\xEE\xF1\xEB\xE5\r\n");
}

TEST_F(OperationLogTest, AppendsToAnExistingFileWithoutEmptyLine) {
  fs::create_directory(dir / "Protocols");
  std::ofstream(DayFile("2024-01-31"), std::ios::binary) << "earlier\r\n";
  EXPECT_TRUE(log.WriteLog("==="));
  EXPECT_EQ(ReadBytes(DayFile("2024-01-31")), "earlier\r\n===\r\n");
}

TEST_F(OperationLogTest, FolderDeletedWhileRunningIsCreatedAgain) {
  EXPECT_TRUE(log.WriteLog("a"));
  fs::remove_all(dir / "Protocols");
  EXPECT_TRUE(log.WriteLog("b"));
  EXPECT_EQ(ReadBytes(DayFile("2024-01-31")), "\r\n---31-01-2024 14:05:09.042: b\r\n");
}

// Only one folder level is created; a log folder under a missing or non-folder parent fails,
// and the line still reaches the view.
TEST_F(OperationLogTest, FileThatCannotBeCreated) {
  FakeView view;
  log.AttachView(&view);
  std::ofstream(dir / "plain") << "not a folder";
  for (const fs::path& folder : {dir / "plain" / "Protocols", dir / "a" / "b"}) {
    SCOPED_TRACE(folder.string());
    log.SetLogFolder(folder);
    EXPECT_FALSE(log.WriteLog("x"));
    EXPECT_FALSE(fs::exists(folder));
  }
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_EQ(view.lines.size(), 2u);
}

TEST_F(OperationLogTest, LogToFileOff) {
  log.LogToFile = false;
  EXPECT_TRUE(log.WriteLog("x"));
  EXPECT_FALSE(fs::exists(dir / "Protocols"));
}

// The view keeps at most 301 lines; the oldest go first. Lines before the view is attached
// reach the file only.
TEST_F(OperationLogTest, ViewHoldsAtMost301Lines) {
  log.WriteLog("=== start-up");
  FakeView view;
  log.AttachView(&view);
  for (int k = 0; k < 300; ++k) view.lines.push_back("old " + std::to_string(k));
  log.WriteLog("===1");
  ASSERT_EQ(view.lines.size(), 301u);
  EXPECT_EQ(view.lines.front(), "old 0");
  log.WriteLog("===2");
  ASSERT_EQ(view.lines.size(), 301u);
  EXPECT_EQ(view.lines.front(), "old 1");
  EXPECT_EQ(view.lines.back(), "===2");
  for (int k = 3; k < 400; ++k) log.WriteLog("===" + std::to_string(k));
  EXPECT_EQ(view.lines.size(), 301u);
  EXPECT_EQ(view.lines.front(), "===99");
  for (const std::string& line : view.lines) EXPECT_NE(line, "=== start-up");
  EXPECT_EQ(ReadBytes(DayFile("2024-01-31")).substr(0, 16), "\r\n=== start-up\r\n");
}

// A document's megabyte of text shows in the view as a bounded line, cut between characters; the
// file keeps the line whole.
TEST_F(OperationLogTest, TheViewShowsAHugeLineCutAndTheFileKeepsItWhole) {
  FakeView view;
  log.AttachView(&view);
  const std::string huge = "Запись: " + std::string(1 << 20, 'x') + "Я";
  log.WriteLog(huge);
  log.WriteLog(std::string(900, 'y'));
  ASSERT_EQ(view.lines.size(), 2u);
  EXPECT_EQ(view.lines[0].rfind("---31-01-2024 14:05:09.042: Запись: xx", 0), 0u);
  EXPECT_LT(view.lines[0].size(), 2100u);
  EXPECT_EQ(view.lines[0].substr(view.lines[0].size() - 5), "xx…");
  EXPECT_EQ(view.lines[1], "---31-01-2024 14:05:09.042: " + std::string(900, 'y'));  // short ones whole
  const std::string file = cp1251.FromBytes(ReadBytes(DayFile("2024-01-31")));
  EXPECT_NE(file.find(huge + "\r\n"), std::string::npos);
}

TEST_F(OperationLogTest, NeverThrows) {
  class BrokenView : public FakeView {
    void AppendLine(const std::string&) override { throw std::runtime_error("gone"); }
  } view;
  log.AttachView(&view);
  EXPECT_TRUE(log.WriteLog("x"));  // the file is still written
  EXPECT_EQ(ReadBytes(DayFile("2024-01-31")), "\r\n---31-01-2024 14:05:09.042: x\r\n");
  log.SetClock([]() -> system_clock::time_point { throw std::runtime_error("no clock"); });
  EXPECT_FALSE(log.WriteLog("y"));
}

TEST(ChooseWritableFolder, TheProgramsOwnFolderFirst) {
  const fs::path own = "/opt/velmo/Protocols", user = "/home/op/.local/share/VelmoConfigurator/Protocols";
  const struct {
    bool ownWritable, userWritable;
    fs::path fallback, chosen;
  } rows[] = {
      {true, true, user, own},  // a portable copy, the build tree: unchanged
      {true, false, user, own},       {false, true, user, user},  // an installed program
      {false, false, user, own},       // nowhere to write: the described failure, beside the program
      {false, true, fs::path(), own},  // the system names no user folder
  };
  for (const auto& row : rows) {
    std::vector<fs::path> asked;
    const fs::path chosen = ChooseWritableFolder(own, row.fallback, [&](const fs::path& folder) {
      asked.push_back(folder);
      return folder == own ? row.ownWritable : row.userWritable;
    });
    EXPECT_EQ(chosen, row.chosen) << row.ownWritable << row.userWritable << row.fallback;
    // The user's folder is not even made while the program's own folder serves.
    if (row.ownWritable) {
      EXPECT_EQ(asked, std::vector<fs::path>{own});
    }
  }
}

#ifndef _WIN32  // the user's folder on Windows is the system's, not taken from the environment
// A program folder that cannot be written, for real: a plain file stands where the folder
// would be made, which holds even for root. The user's folder comes from XDG_DATA_HOME.
class UserFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    if (old != nullptr) oldDataHome = old;
    hadDataHome = old != nullptr;
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    std::ofstream(temp / "plain") << "not a folder";
    userFolder = temp / "data" / "VelmoConfigurator";
  }
  void TearDown() override {
    if (hadDataHome)
      setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  testing::TempDir temp;
  fs::path userFolder;
  std::string oldDataHome;
  bool hadDataHome = false;
};

TEST_F(UserFolderTest, TheLogAndTheSchemaGoToTheUsersFolderWhenTheProgramsCannotBeWritten) {
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  {  // the program's folder is not a folder at all: both move
    OperationLog log;
    log.SetProgramFile(temp / "plain" / "velmoconf");
    EXPECT_EQ(log.LogFolder(), userFolder / "Protocols");
    EXPECT_TRUE(log.LogFolderMoved());
    EXPECT_EQ(log.FilesFolder(), userFolder.string() + sep);
    EXPECT_TRUE(log.WriteLog("x"));
    EXPECT_EQ(std::distance(fs::directory_iterator(userFolder / "Protocols"), fs::directory_iterator()), 1);
  }
  {  // only Protocols cannot be made beside the program: the log moves, the schema stays
    fs::create_directories(temp / "bin");
    std::ofstream(temp / "bin" / "Protocols") << "in the way";
    OperationLog log;
    log.SetProgramFile(temp / "bin" / "VelmoConfigurator");
    EXPECT_EQ(log.LogFolder(), userFolder / "Protocols");
    EXPECT_EQ(log.FilesFolder(), (temp / "bin").string() + sep);
  }
  {  // a writable program folder keeps everything beside the program, the user's folder unmade
    fs::remove_all(userFolder);
    fs::create_directories(temp / "portable");
    OperationLog log;
    log.SetProgramFile(temp / "portable" / "VelmoConfigurator.exe");
    EXPECT_EQ(log.LogFolder(), temp / "portable" / "Protocols");
    EXPECT_FALSE(log.LogFolderMoved());
    EXPECT_EQ(log.FilesFolder(), (temp / "portable").string() + sep);
    EXPECT_FALSE(fs::exists(userFolder));
  }
  {  // a folder named for the log is never replaced, even one that cannot be used
    OperationLog log;
    log.SetProgramFile(temp / "plain" / "velmoconf");
    log.SetLogFolder(temp / "plain" / "logs");
    EXPECT_EQ(log.LogFolder(), temp / "plain" / "logs");
    EXPECT_FALSE(log.LogFolderMoved());
    EXPECT_FALSE(log.WriteLog("x"));
  }
  {  // no user folder the system knows of: the log stays beside the program and fails there
    setenv("XDG_DATA_HOME", "relative/data", 1);
    const char* home = std::getenv("HOME");
    const std::string oldHome = home != nullptr ? home : "";
    unsetenv("HOME");
    OperationLog log;
    log.SetProgramFile(temp / "plain" / "velmoconf");
    EXPECT_EQ(log.LogFolder(), temp / "plain" / "Protocols");
    EXPECT_FALSE(log.LogFolderMoved());
    EXPECT_FALSE(log.WriteLog("x"));
    if (home != nullptr) setenv("HOME", oldHome.c_str(), 1);
  }
}
#endif

TEST(ProgramBaseNameOf, Examples) {
  const struct {
    const char* file;
    const char* base;
  } rows[] = {
      {"VelmoConfigurator.exe", "VelmoConfigurator"},
      {"VelmoConfigurator_2.exe", "VelmoConfigurator"},
      {"VelmoConfigurator_1_5.exe", "VelmoConfigurator_1"},
      {"Velmo_Conf.exe", "Velmo_Conf"},
      {"Velmo_Conf_v2.exe", "Velmo_Conf_v2"},
      {"VelmoConfigurator", "VelmoConfigurator"},
      {"Velmo_", "Velmo_"},
      {"/opt/velmo.d/bin/velmoconf", "velmoconf"},
      {"C:\\Программы\\Конфигуратор_3.exe", "Конфигуратор"},
      {"a_1234567890123456789012345.exe", "a012345.exe"},  // at most 20 characters go
      {"Прибор_1ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ", "ПриборЯЯЯЯ"},    // characters, not bytes
  };
  for (const auto& row : rows) EXPECT_EQ(ProgramBaseNameOf(row.file), row.base) << row.file;
}

}  // namespace
}  // namespace velmo
