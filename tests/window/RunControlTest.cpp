// The window's own rules that need no window: the Start button's two lives and the texts under
// and in the status line.
#include <gtest/gtest.h>

#include "app/window/RunControl.h"
#include "app/window/RunOutcomeTexts.h"
#include "app/window/WindowTexts.h"
#include "common/Unicode.h"
#include "platform/PathText.h"
#include "run/RunRecord.h"

namespace velmo {
namespace {

TEST(RunControlTest, StartStopAndClose) {
  RunControl control;
  control.RequestStop();  // nothing to stop while idle
  EXPECT_FALSE(control.StopRequested());
  EXPECT_STREQ(control.StartButtonCaption(), "Старт");
  ASSERT_TRUE(control.Begin());
  EXPECT_STREQ(control.StartButtonCaption(), "Стоп");
  EXPECT_FALSE(control.Begin());  // one run at a time
  control.RequestStop();
  EXPECT_TRUE(control.StopRequested());
  control.End();
  ASSERT_TRUE(control.Begin());
  EXPECT_FALSE(control.StopRequested());  // a new run starts afresh
}

TEST(RunControlTest, ProgressTexts) {
  struct Row {
    RunProgress progress;
    const char* count;
    const char* attempt;
    const char* line;
  };
  const Row rows[] = {
      {{1, 102, 1, 7}, "1 из 102", "", "1 из 102"},
      {{102, 102, 1, 7}, "102 из 102", "", "102 из 102"},
      {{5, 102, 2, 7}, "5 из 102", "попытка 2 из 7", "5 из 102, попытка 2 из 7"},
      {{5, 0, 7, 7}, "5", "попытка 7 из 7", "5, попытка 7 из 7"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ProgressText(row.progress), row.count);
    EXPECT_EQ(AttemptText(row.progress), row.attempt);
    EXPECT_EQ(ProgressLine(row.progress), row.line);
  }
}

TEST(WindowTextsTest, TheStatusLineShowsTheDocumentsFileName) {
  // As the run writes it: the path in UTF-8 whatever the system's own path encoding.
  const std::filesystem::path document = PathFromText("/home/operator/Схемы/Котельная №2/substation.json");
  EXPECT_EQ(ShortStatusText("Чтение файла " + PathText(document), document), "Чтение файла substation.json");
  EXPECT_EQ(ShortStatusText("Запись параметров объёмов", document), "Запись параметров объёмов");
  EXPECT_EQ(ShortStatusText("Чтение файла /elsewhere/a.json", document), "Чтение файла /elsewhere/a.json");
  EXPECT_EQ(ShortStatusText("Чтение файла x", {}), "Чтение файла x");
}

// Characters, not bytes: what the status line has room for is counted in what it shows.
std::size_t Chars(const std::string& text) { return DecodeUtf8(text).size(); }

TEST(WindowTextsTest, AFileNameGivesWayInTheMiddle) {
  struct Row {
    const char* text;
    std::size_t chars;
    const char* shortened;
  };
  const Row rows[] = {
      {"substation.json", 15, "substation.json"},
      {"substation.json", 9, "subs…json"},
      {"Котельная_Заречная.json", 12, "Котель….json"},
      {"abc", 0, ""},
  };
  for (const Row& row : rows) EXPECT_EQ(ShortenMiddle(row.text, row.chars), row.shortened) << row.text;
}

TEST(WindowTextsTest, TheStatusLineKeepsTheOutcomeAndTheSerialNumberWhateverTheSchemesName) {
  RunRecord record;
  record.meterName = "ВЕЛМО-307";
  record.meterSerial = "12345678";
  std::string name;
  for (int i = 0; i < 345; ++i) name += i % 10 == 9 ? "_" : "Щ";
  const std::filesystem::path document = PathFromText("/home/operator/" + name + ".json");
  ASSERT_EQ(Chars(name + ".json"), 350u);

  const StatusLine status = DoneStatus(record, document);
  // "№" and its number stay on one row.
  EXPECT_EQ(status.shown.rfind("Готово: ВЕЛМО-307 №\u00A012345678, ", 0), 0u) << status.shown;
  const std::string shownName = status.shown.substr(status.shown.rfind(", ") + 2);
  EXPECT_NE(shownName.find("…"), std::string::npos) << shownName;
  EXPECT_EQ(shownName.rfind("ЩЩЩ", 0), 0u) << shownName;
  EXPECT_TRUE(shownName.ends_with(".json")) << shownName;
  // A name has no place to break: it fits a row, and the whole fits the line's rows.
  EXPECT_LE(EstimatedStatusWidth(shownName), StatusRowPixels);
  EXPECT_LE(StatusRowsTaken(status.shown, EstimatedStatusWidth), StatusRows);
  EXPECT_GE(Chars(shownName), 20u) << "no shorter than the line needs";
  // The tooltip keeps every character.
  EXPECT_EQ(status.whole, "Готово: ВЕЛМО-307 №\u00A012345678, " + PathText(document));
  EXPECT_TRUE(status.Shortened());

  // Where the support file went: the name shortened, the words before it whole.
  const std::filesystem::path support = PathFromText("/var/log/velmo/support_2026-12-18_023342.json");
  const std::string shown = ShortStatusText(SupportWrittenText + PathText(support), support);
  EXPECT_EQ(shown.rfind(SupportWrittenText, 0), 0u) << shown;
  EXPECT_LE(EstimatedStatusWidth(shown.substr(std::string(SupportWrittenText).size())), StatusRowPixels)
      << shown;
  EXPECT_TRUE(shown.ends_with(".json")) << shown;
  EXPECT_LE(StatusRowsTaken(shown, EstimatedStatusWidth), StatusRows);

  // Measured by the view: a narrow font keeps more of the name, a wide one less.
  const StatusTextWidth narrow = [](const std::string& text) { return 6 * static_cast<int>(Chars(text)); };
  const std::string roomy = DoneStatus(record, document, narrow).shown;
  EXPECT_GT(Chars(roomy), Chars(status.shown));
  EXPECT_LE(StatusRowsTaken(roomy, narrow), StatusRows);
  // A short name is left whole.
  EXPECT_EQ(DoneStatus(record, PathFromText("/home/operator/substation.json")).shown,
            "Готово: ВЕЛМО-307 №\u00A012345678, substation.json");
}

// The completion notice names the scheme once, whether or not its file name says "Схема".
TEST(WindowTextsTest, TheCompletionNoticeSaysSchemeOnce) {
  RunRecord record;
  record.meterName = "ВЕЛМО-307";
  record.meterSerial = "12345678";
  const std::pair<const char*, const char*> rows[] = {
      {"substation.json", "ВЕЛМО-307 № 12345678, схема substation.json"},
      {"Схема подключения.json", "ВЕЛМО-307 № 12345678, Схема подключения.json"},
      {"схема_котельной.json", "ВЕЛМО-307 № 12345678, схема_котельной.json"},
      {"СХЕМА.json", "ВЕЛМО-307 № 12345678, СХЕМА.json"},
      {"Схемы.json", "ВЕЛМО-307 № 12345678, схема Схемы.json"},
      {"Схемами.json", "ВЕЛМО-307 № 12345678, схема Схемами.json"},
  };
  for (const auto& [file, detail] : rows)
    EXPECT_EQ(CompletionDetail(record, PathFromText(std::string("/home/operator/") + file)), detail) << file;
}

}  // namespace
}  // namespace velmo
