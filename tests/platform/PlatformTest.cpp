#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/AppendFile.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/ProgramFile.h"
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

TEST(Platform, SystemErrorMessages) {
  EXPECT_FALSE(SystemErrorMessage(ENOENT).empty());
  EXPECT_NE(SystemErrorMessage(ENOENT), SystemErrorMessage(EACCES));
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

}  // namespace
}  // namespace velmo
