#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/AppendFile.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/ProgramFile.h"
#include "platform/SerialPort.h"
#include "platform/SleepUntil.h"
#include "platform/SystemErrorText.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Platform, PathTextKeepsEveryCharacter) {
  const std::string text = "Протоколы/2026-12-17_Конфигуратор №2.log";
  EXPECT_EQ(PathText(PathFromText(text)), text);
  EXPECT_EQ(PathText(PathFromText(text).filename()), "2026-12-17_Конфигуратор №2.log");
}

TEST(Platform, ProgramFileIsThisTestProgram) {
  const fs::path file = ProgramFilePath(nullptr, "fallback");
  EXPECT_TRUE(file.is_absolute()) << PathText(file);
  EXPECT_TRUE(fs::exists(file)) << PathText(file);
  EXPECT_NE(PathText(file.filename()).find("platform_tests"), std::string::npos) << PathText(file);
}

TEST(Platform, LocalTimeIsTheCalendarOfTheMoment) {
  // Whatever the machine's time zone, converting back gives the same moment.
  for (const std::time_t t : {std::time_t{0}, std::time_t{1781654400}, std::time(nullptr)}) {
    std::tm local = LocalTimeOf(t);
    EXPECT_GE(local.tm_year, 69);
    EXPECT_EQ(std::mktime(&local), t);
  }
}

// A byte on the line is a start bit, 8 data bits, the parity bit when there is one and a stop
// bit: the link's first-byte wait and the search's floors both count it so.
TEST(Platform, LineTimeCountsEveryBitOfACharacterRoundedUp) {
  struct Row {
    std::int32_t baud;
    std::uint8_t parity;
    std::size_t bytes;
    long long micros;
  };
  const Row rows[] = {{9600, 0, 8, 8334},      {9600, 2, 8, 9167}, {19200, 0, 1, 521}, {19200, 1, 1, 573},
                      {115200, 0, 263, 22830}, {0, 0, 8, 0},       {-5, 0, 8, 0},      {9600, 0, 0, 0}};
  for (const Row& row : rows) {
    SerialLineSettings line;
    line.baudRate = row.baud;
    line.parity = row.parity;
    EXPECT_EQ(LineMicros(line, row.bytes), row.micros)
        << row.baud << " " << int(row.parity) << " " << row.bytes;
  }
}

// A file named by its time is found again by that name alone (the support file lists the records
// so), and its names sort as the times do.
TEST(Platform, DatedStemIsWrittenAndRecognisedAlike) {
  EXPECT_EQ(DatedStem("2026-03-14T09:05:07"), "2026-03-14_090507");
  EXPECT_EQ(DatedStem("2026-03-14"), std::nullopt);
  const std::string now = *DatedStem(NowText());
  EXPECT_TRUE(BeginsWithDate(now + "_A1234567.json"));
  EXPECT_TRUE(BeginsWithDate(now + "_search.json"));
  EXPECT_TRUE(BeginsWithDate("2026-03-14_velmoconf.log"));
  EXPECT_LT(*DatedStem("2026-03-14T09:05:07"), *DatedStem("2026-03-14T10:00:00"));
  for (const char* name : {"2026-03-14_", "support_2026-03-14_090507.json", "2026-3-14_velmoconf.log",
                           "2026-03-1x_1.json", "2026-03-14T090507_1.json"})
    EXPECT_FALSE(BeginsWithDate(name)) << name;
}

// Each numbering is read in its own table, and each is fed its own numbers: the system's for its
// calls (GetLastError on Windows), errno for the C runtime's. A file the runtime may not open
// reads "access denied", never the system's 13 ("the data is invalid"); a full disk never reads
// as the system's 28 ("out of paper").
TEST(Platform, ErrorMessagesInTheirOwnNumbering) {
#ifdef _WIN32
  const int systemAccessDenied = ERROR_ACCESS_DENIED, systemDiskFull = ERROR_DISK_FULL;
#else
  const int systemAccessDenied = EACCES, systemDiskFull = ENOSPC;
#endif
  EXPECT_FALSE(SystemErrorMessage(systemAccessDenied).empty());
  EXPECT_NE(SystemErrorMessage(systemAccessDenied), SystemErrorMessage(systemDiskFull));
  EXPECT_EQ(RuntimeErrorMessage(EACCES), SystemErrorMessage(systemAccessDenied));
  EXPECT_EQ(RuntimeErrorMessage(ENOSPC), SystemErrorMessage(systemDiskFull));
  // An errno the system has no word for still has the runtime's.
  EXPECT_FALSE(RuntimeErrorMessage(EDOM).empty());
  EXPECT_NE(RuntimeErrorMessage(EDOM), RuntimeErrorMessage(ERANGE));
}

TEST(Platform, AppendCreatesOnceAndNeverTruncates) {
  const fs::path dir = fs::temp_directory_path() / PathFromText("velmo-platform-тест");
  fs::remove_all(dir);
  fs::create_directory(dir);
  const fs::path file = dir / PathFromText("журнал.log");
  EXPECT_TRUE(AppendToFile(file, "one\r\n", "\r\n"));
  EXPECT_TRUE(AppendToFile(file, "two\r\n", "\r\n"));
  EXPECT_EQ(ReadAll(file), "\r\none\r\ntwo\r\n");
  EXPECT_FALSE(AppendToFile(dir / "missing" / "x.log", "three", ""));
  fs::remove_all(dir);
}

// Never before the moment, whatever fraction of a millisecond it falls on; a wait cut into
// pieces that all aim at the same moment ends then too (how late is for the benchmarks).
TEST(Platform, SleepUntilNeverWakesBeforeTheMoment) {
  using Clock = std::chrono::steady_clock;
  for (const auto length : {std::chrono::microseconds(0), std::chrono::microseconds(250),
                            std::chrono::microseconds(1300), std::chrono::microseconds(2700)}) {
    const auto until = Clock::now() + length;
    SleepUntil(until);
    EXPECT_GE(Clock::now(), until) << length.count() << " us";
  }
  const auto end = Clock::now() + std::chrono::milliseconds(12);
  for (auto now = Clock::now(); now < end; now = Clock::now())
    SleepUntil(std::min(end, now + std::chrono::microseconds(700)));
  EXPECT_GE(Clock::now(), end);
  SleepUntil(Clock::now() - std::chrono::seconds(1));  // a moment past returns
}

}  // namespace
}  // namespace velmo
