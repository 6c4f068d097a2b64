// The Windows window's log view on a real edit control: a message's CR is a line break there,
// as in the Qt window.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/win/EditLogView.h"
#include "app/win/Win32Text.h"

namespace velmo {
namespace {

class EditLogViewTest : public ::testing::Test {
 protected:
  EditLogViewTest()
      : edit_(CreateWindowExW(0, L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL,
                              0, 0, 400, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr)) {
    SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
  }
  ~EditLogViewTest() override { DestroyWindow(edit_); }
  HWND edit_;
};

TEST_F(EditLogViewTest, AMessagesCarriageReturnIsALineBreak) {
  // Wine makes windows only with a display: the window stage runs this with one and requires it.
  if (edit_ == nullptr) {
    if (GetEnvironmentVariableW(L"VELMO_REQUIRE_WINDOWS", nullptr, 0) != 0) FAIL() << "no edit control";
    GTEST_SKIP() << "no display to make an edit control on";
  }
  EditLogView view(edit_);
  view.AppendLine("---01-01-2024 10:00:00.000: Операция прервана\rПоследний выполненный шаг: Запись");
  view.AppendLine("следующая");
  EXPECT_EQ(
      WindowTextOf(edit_),
      "---01-01-2024 10:00:00.000: Операция прервана\r\nПоследний выполненный шаг: Запись\r\nследующая");
  EXPECT_EQ(view.LineCount(), 3);
  view.DeleteFirstLine();
  EXPECT_EQ(WindowTextOf(edit_), "Последний выполненный шаг: Запись\r\nследующая");
}

TEST(EditControlTextTest, EveryKindOfLineBreakBecomesCrLf) {
  EXPECT_EQ(EditControlText("a\rb\nc\r\nd"), L"a\r\nb\r\nc\r\nd");
  EXPECT_EQ(EditControlText("a\r"), L"a\r\n");
  EXPECT_EQ(EditControlText("одна строка"), WideFromUtf8("одна строка"));
}

}  // namespace
}  // namespace velmo
