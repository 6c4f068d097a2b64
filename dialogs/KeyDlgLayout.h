#pragma once
// How a notice sizes itself to its message. Sizes are those of the whole window, frame
// included, as the notice was designed: a 354 x 107 client area in a 360 x 135 window.
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmo {

// What the frame takes of the window: designed window size minus designed client size.
inline constexpr QSize KeyDlgFrameAllowance{6, 28};
// The left strip that holds the icon.
inline constexpr int KeyDlgIconStripWidth = 80;

struct KeyDlgLayout {
  int lines = 1;
  int widest = 0;       // pixels of the widest line
  int width = 0;        // the window's width
  int height = 0;       // the window's height
  int labelHeight = 0;  // h: the room the message takes beyond the designed window
  int buttonTop = 0;    // OKBtn's top within the client area
  int labelWidth() const { return width - KeyDlgFrameAllowance.width() - KeyDlgIconStripWidth; }
};

// The message's lines: split at CR; a CR at the very end adds no line; an empty text is one line.
QStringList KeyDlgMessageLines(const QString& text);

// The window's size for a message of `lineCount` lines whose widest line is `widest` pixels.
// oneLineHeight(labelWidth) gives the message label's height after word wrap at that width; it
// is asked only when the message has one line.
KeyDlgLayout LayOutKeyDlg(int lineCount, int widest, const std::function<int(int labelWidth)>& oneLineHeight);

}  // namespace velmo
