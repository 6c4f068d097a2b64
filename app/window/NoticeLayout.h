#pragma once
// The notice window without a toolkit: its presentations and how it sizes itself to its
// message. Sizes are those of the whole window, frame included, as the notice was designed: a
// 354 x 107 client area in a 360 x 135 window.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// What the frame takes of the window: designed window size minus designed client size.
inline constexpr int KeyDlgFrameWidth = 6;
inline constexpr int KeyDlgFrameHeight = 28;
// The left strip that holds the icon, and the icon's place and size in it.
inline constexpr int KeyDlgIconStripWidth = 80;
inline constexpr int KeyDlgIconLeft = 4;
inline constexpr int KeyDlgIconTop = 13;
inline constexpr int KeyDlgPictureSize = 70;
// The spacer above the message, the button, and the fonts (Tahoma).
inline constexpr int KeyDlgSpacerHeight = 13;
inline constexpr int KeyDlgButtonLeft = 185;
inline constexpr int KeyDlgButtonWidth = 75;
inline constexpr int KeyDlgButtonHeight = 25;
inline constexpr int KeyDlgMessagePixels = 16;
inline constexpr int KeyDlgButtonPixels = 13;

// The results a showing returns.
inline constexpr int KeyDlgOk = 1;
inline constexpr int KeyDlgCancel = 2;

// The pictures of the notice, by their index in its image list.
enum KeyDlgPicture {
  ErrorPicture = 0,        // a red cross
  InformationPicture = 2,  // a blue letter i
  BlankPicture = 7,        // a plain square in the window's colour: clears the icon
};

struct KeyDlgMode {
  int mode;
  const char* caption;
  unsigned char red, green, blue;  // the message's colour
  const char* button;
  int picture;
};
inline constexpr int KeyDlgErrorMode = 0;
inline constexpr int KeyDlgInformationMode = 2;
// The presentation of a mode; an unknown mode is presented as an error.
const KeyDlgMode& KeyDlgModeOf(int mode);

struct KeyDlgLayout {
  int lines = 1;
  int widest = 0;       // pixels of the widest line
  int width = 0;        // the window's width
  int height = 0;       // the window's height
  int labelHeight = 0;  // h: the room the message takes beyond the designed window
  int buttonTop = 0;    // OKBtn's top within the client area
  int buttonLeft = 0;   // OKBtn's left within the client area
  int labelWidth() const { return width - KeyDlgFrameWidth - KeyDlgIconStripWidth; }
};

// The message's lines (UTF-8): split at CR; a CR at the very end adds no line; an empty text is
// one line.
std::vector<std::string> NoticeMessageLines(std::string_view text);

// The window's size for a message of `lineCount` lines whose widest line is `widest` pixels.
// textHeight(labelWidth) gives the whole message's height after word wrap at that width: one
// line takes that height, several take 19 pixels each (less the designed allowance) unless
// their wrapped rows need more.
KeyDlgLayout LayOutKeyDlg(int lineCount, int widest, const std::function<int(int labelWidth)>& textHeight);

// Where the notice goes: centred on the main window when its left edge is right of the screen's
// origin (halves truncated toward zero); otherwise it keeps its place (nullopt-like: `keep`).
struct NoticePlace {
  bool keep = true;
  int left = 0;
  int top = 0;
};
NoticePlace CentreNotice(int mainLeft, int mainTop, int mainWidth, int mainHeight, int width, int height);

}  // namespace velmo
