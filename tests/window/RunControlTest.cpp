// The window's own rules that need no window: the Start button's two lives and the texts under
// and in the status line.
#include <gtest/gtest.h>

#include "app/window/RunControl.h"
#include "app/window/WindowTexts.h"
#include "platform/PathText.h"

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

}  // namespace
}  // namespace velmo
