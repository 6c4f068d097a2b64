/*
 * Sizes the notice window for its message. The caller splits the text with KeyDlgMessageLines,
 * measures the widest line, and passes the count and width to LayOutKeyDlg. LayOutKeyDlg clamps
 * the width and derives the label height, window height and button position.
 */
#include "dialogs/KeyDlgLayout.h"

#include <algorithm>

namespace velmo {

namespace {
constexpr int kTextMargin = 95;  // the icon strip and the label's margins
constexpr int kMaxWidth = 800;
constexpr int kMinWidth = 360;
constexpr int kLineStep = 19;  // one line of the 16 px message font
constexpr int kFirstLinesAllowance = 28;
constexpr int kWindowBase = 135;
constexpr int kButtonBase = 75;
}  // namespace

QStringList KeyDlgMessageLines(const QString& text) {
  QStringList lines = text.split(QChar(u'\r'));
  // "a\rb\r" splits into "a", "b" and an empty string, and the trailing empty one is dropped; a
  // lone "\r" leaves one empty line.
  if (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

KeyDlgLayout LayOutKeyDlg(int lineCount, int widest,
                          const std::function<int(int labelWidth)>& oneLineHeight) {
  KeyDlgLayout layout;
  layout.lines = lineCount;
  layout.widest = widest;
  // The width is clamped to 360..800: a widest line of 100 gives 195, raised to 360; one of 1000
  // gives 1095, cut to 800.
  layout.width = std::max(std::min(widest + kTextMargin, kMaxWidth), kMinWidth);
  // One line is measured after word wrap at the label's width (274 for a 360 window). Three lines
  // give 19 * 3 - 28 = 29, so the height is 164 and the button top 104. Two lines give 10.
  int h = lineCount == 1 ? oneLineHeight(layout.labelWidth()) : kLineStep * lineCount - kFirstLinesAllowance;
  h = std::max(h, 0);
  layout.labelHeight = h;
  layout.height = h + kWindowBase;
  layout.buttonTop = h + kButtonBase;
  return layout;
}

}  // namespace velmo
