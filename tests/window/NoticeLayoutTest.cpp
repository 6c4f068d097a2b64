/*
 * Exercises the notice window's pure rules without opening a window. LayOutKeyDlg turns a line
 * count, the widest line and an optional callback into a window size and a button position. The
 * callback is handed the label width and gives back the label's wrapped height. NoticeMessageLines
 * splits the message that is laid out, CentreNotice places the finished notice over the main
 * window, and KeyDlgModeOf supplies each mode's caption, picture and colour.
 */
#include <gtest/gtest.h>

#include "app/window/NoticeLayout.h"

namespace velmo {
namespace {

TEST(NoticeLayoutTest, TheWindowFollowsTheWidestLineWithinItsLimits) {
  // Each case pairs a widest line with the width it yields: widest + 95, but never under 360 nor
  // over 800 (265 gives 360, 300 gives 395, 705 and 1000 both give 800).
  struct Case {
    int widest;
    int width;
  } cases[] = {{100, 360}, {265, 360}, {300, 395}, {705, 800}, {1000, 800}};
  for (const Case& c : cases) {
    const KeyDlgLayout layout = LayOutKeyDlg(1, c.widest, [](int) { return 19; });
    EXPECT_EQ(layout.width, c.width) << c.widest;
    EXPECT_EQ(layout.height, 19 + 135);
    EXPECT_EQ(layout.buttonTop, 19 + 75);
    // The button stays centred under the message as the window widens.
    EXPECT_EQ(layout.buttonLeft, 185 + (c.width - 360) / 2);
  }
}

// With several lines the measured height is lowered by 28 (57 gives a label of 29, 164 = 29 + 135
// tall), while one line keeps it whole.
TEST(NoticeLayoutTest, SeveralLinesTakeNineteenPixelsEachAndOneLineAsWrapped) {
  // "A" CR "B" CR "C"
  const KeyDlgLayout three = LayOutKeyDlg(3, 10, [](int) { return 57; });
  EXPECT_EQ(three.labelHeight, 29);
  EXPECT_EQ(three.height, 164);
  EXPECT_EQ(three.buttonTop, 104);
  // Without a callback only the line count is used: here 10, matching 2 × 19 − 28.
  EXPECT_EQ(LayOutKeyDlg(2, 10, nullptr).labelHeight, 10);
  // Two lines whose second wraps into three rows at the widest window (a stop notice naming a
  // long path): the window grows with the rows, so the last one is not under the button.
  const KeyDlgLayout rows = LayOutKeyDlg(2, 2000, [](int) { return 4 * 19; });
  EXPECT_EQ(rows.labelHeight, 4 * 19 - 28);
  EXPECT_GE(rows.buttonTop, 13 + 4 * 19);

  int askedWidth = 0;
  const KeyDlgLayout wrapped = LayOutKeyDlg(1, 1000, [&](int labelWidth) {
    askedWidth = labelWidth;
    return 57;
  });
  // The window is capped at 800, so the label is measured at 714 (800 − 86) whatever the widest
  // line.
  EXPECT_EQ(askedWidth, 800 - 6 - 80);
  EXPECT_EQ(wrapped.height, 192);
  // A negative measured height is clamped to zero.
  EXPECT_EQ(LayOutKeyDlg(1, 0, [](int) { return -5; }).labelHeight, 0);
}

TEST(NoticeLayoutTest, MessageLinesAreSplitAtCarriageReturns) {
  using Lines = std::vector<std::string>;
  // Only CR separates lines: a trailing CR adds no empty line, a double one adds one, an empty
  // message is one empty line, and LF stays inside a line.
  EXPECT_EQ(NoticeMessageLines(""), Lines{""});
  EXPECT_EQ(NoticeMessageLines("A\rB\rC"), (Lines{"A", "B", "C"}));
  EXPECT_EQ(NoticeMessageLines("A\r"), Lines{"A"});
  EXPECT_EQ(NoticeMessageLines("A\r\r"), (Lines{"A", ""}));
  EXPECT_EQ(NoticeMessageLines("Неверный параметр\r\"rustest\": \"\""),
            (Lines{"Неверный параметр", "\"rustest\": \"\""}));
  EXPECT_EQ(NoticeMessageLines("A\nB"), Lines{"A\nB"});
}

// The main window at left 100 is 275 × 414 and the notice 360 × 135. The left offset (275 − 360) /
// 2 truncates to −42, giving 58, and the top offset 279 / 2 gives 139.
TEST(NoticeLayoutTest, TheNoticeIsCentredOnTheMainWindowUnlessThatStandsAtTheLeftEdge) {
  const NoticePlace centred = CentreNotice(100, 50, 275, 414, 360, 135);
  EXPECT_FALSE(centred.keep);
  EXPECT_EQ(centred.left, 100 + (275 - 360) / 2);  // -42: toward zero
  EXPECT_EQ(centred.left, 58);
  EXPECT_EQ(centred.top, 50 + 139);
  // A main window at left 0 or further left sets keep instead of being centred on.
  EXPECT_TRUE(CentreNotice(0, 50, 275, 414, 360, 135).keep);
  EXPECT_TRUE(CentreNotice(-8, 50, 275, 414, 360, 135).keep);
}

TEST(NoticeLayoutTest, EachModeHasItsCaptionColourAndPicture) {
  EXPECT_STREQ(KeyDlgModeOf(KeyDlgErrorMode).caption, "Ошибка");
  EXPECT_EQ(KeyDlgModeOf(KeyDlgErrorMode).picture, ErrorPicture);
  EXPECT_EQ(KeyDlgModeOf(KeyDlgErrorMode).red, 255);
  EXPECT_STREQ(KeyDlgModeOf(KeyDlgInformationMode).caption, "Информация");
  EXPECT_EQ(KeyDlgModeOf(KeyDlgInformationMode).picture, InformationPicture);
  EXPECT_EQ(KeyDlgModeOf(KeyDlgInformationMode).red, 0);
  EXPECT_STREQ(KeyDlgModeOf(KeyDlgInformationMode).button, "Закрыть");
}

}  // namespace
}  // namespace velmo
