#pragma once
// The operator's window as designed, in pixels of a 96 dpi screen, for every view of it (the Qt
// window on Linux, the Win32 window on Windows): where each control sits, which of them follow
// the bottom edge of the left panel, and what the two views (compact and extended) make of the
// window's size.
#include <array>
#include <cstdint>

namespace velmo {

struct WindowRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
  bool operator==(const WindowRect&) const = default;
};

struct WindowColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const WindowColour&) const = default;
};

inline constexpr char MainWindowCaption[] = "Велмо - конфигуратор";
inline constexpr char InitialStatusText[] = "Состояние операции";
// The title of the general error handler's message box, in both windows.
inline constexpr const char* GeneralErrorCaption = MainWindowCaption;
inline constexpr char SchemaButtonCaption[] = "Схема";
// Beside the schema button on the log panel's strip: the file for support.
inline constexpr char SupportButtonCaption[] = "Файл для поддержки";
inline constexpr int SupportButtonLeft = 126, SupportButtonWidth = 120;

// The client area as designed; the left panel holds the operator's controls, the right one the
// schema button on a strip at its top and the log view below it.
inline constexpr int DesignedClientWidth = 758;
inline constexpr int DesignedClientHeight = 386;
inline constexpr int Panel1Width = 265;
inline constexpr int Panel3Height = 41;
// Fonts: Tahoma 11 px for the window, 16 px for the labels, Start and the status line (bold).
inline constexpr int WindowFontPixels = 11;
inline constexpr int LabelFontPixels = 16;
inline constexpr WindowColour StatusBackground{192, 220, 192};

// The speeds the speed box offers; the fourth is chosen at start.
inline constexpr std::array<const char*, 7> SpeedItems{"2400",  "4800",  "9600",  "19200",
                                                       "38400", "57600", "115200"};
inline constexpr int InitialSpeedIndex = 3;
inline constexpr int AddressMinimum = 0;
inline constexpr int AddressMaximum = 255;
inline constexpr int InitialAddress = 1;

enum class MainControl {
  Label1,      // "COM порт:"
  cbCOM,       // the port box
  Label2,      // "Скорость:"
  cbSpeed,     // the speed box
  Label3,      // "Адрес:"
  SpinEdit1,   // the address field
  btnStart,    // Start, "Стоп" during a run
  lbStatus,    // the status line
  pbProgress,  // the run's progress, under the status line
  Button1,     // "Схема", on the strip above the log view
  lbSeries,    // the series under way, between Start and the status line
};

struct DesignedControl {
  MainControl control;
  const char* text;     // the caption as designed; empty for boxes and fields
  WindowRect place;     // within its panel, on the designed client area
  bool bottomAnchored;  // keeps its distance to the bottom of the left panel
};

// Every control with a designed place, in the order of the window's tab stops.
const std::array<DesignedControl, 11>& DesignedControls();
const DesignedControl& Designed(MainControl control);

// Where a control of the left panel goes when the panel is `panelHeight` high: the ones anchored
// to the bottom move with it, the others stay.
WindowRect PlaceOnPanel1(MainControl control, int panelHeight);

// Ctrl+Alt+L switches the view; Shift does not matter; Ctrl+L and Alt+L are ordinary keys.
bool IsViewToggleKey(int keyCode, bool ctrl, bool alt);

// The two views and the sizes they restore. Sizes are of the client area: the frame a system
// draws around it differs from one system (and theme) to the next, the controls do not.
class ViewState {
 public:
  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };

  // On creation: the designed size becomes the extended view's width and the height both views
  // come back to; the compact view is the left panel and a small margin.
  void Create(Size designed = {DesignedClientWidth, DesignedClientHeight}, int panelWidth = Panel1Width);

  bool Extended() const { return extended_; }
  int FullWidth() const { return fullWidth_; }
  int CompactWidth() const { return compactWidth_; }
  int SavedHeight() const { return savedHeight_; }

  // The size the window takes for the current view, given its current height: the extended view
  // is resizable and keeps the height; the compact view is fixed at the designed height.
  Size Apply(int currentHeight) const;
  bool Resizable() const { return extended_; }

  // Switches the view and returns the size to apply.
  Size Toggle(int currentHeight);
  // Chooses a view without a key: a remembered extended view at start.
  void SetExtended(bool extended) { extended_ = extended; }

 private:
  bool extended_ = false;
  int fullWidth_ = 0;
  int compactWidth_ = 0;
  int savedHeight_ = 0;
};

}  // namespace velmo
