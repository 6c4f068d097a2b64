/*
 * TKeyDlg is a reusable modal notice: one hidden window with a picture, a message label and a
 * single button, created once in the constructor and shown again for each error or information
 * message. ShowError and ShowInf store the text and mode, then MyShowModal lays the window out
 * through FormShow and runs its own message loop until result_ turns nonzero. Result_ is set by
 * Enter or Escape in that loop, or by the button or the close command in Handle. A DPI change
 * rebuilds fonts and pictures through SetFonts and, while the notice is showing, lays it out
 * again.
 */
#include "app/win/TKeyDlg.h"

#include <algorithm>

#include "app/win/Resources.h"
#include "app/win/Win32Text.h"

namespace velmo {

namespace {

constexpr wchar_t kClassName[] = L"TKeyDlg";
constexpr int kOkId = IDOK;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;  // no system menu: no border buttons
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

// Maps a mode's picture to its index in pictures_, in the order SetFonts loads them: error 0,
// information 1, anything else the blank picture at 2.
int PictureSlot(int picture) {
  switch (picture) {
    case ErrorPicture:
      return 0;
    case InformationPicture:
      return 1;
    default:
      return 2;
  }
}

}  // namespace

TKeyDlg::TKeyDlg(HINSTANCE instance) : instance_(instance) { Create(); }

// The window goes first, so that no control still uses the fonts when they are deleted.
TKeyDlg::~TKeyDlg() {
  if (window_) DestroyWindow(window_);
  for (HBITMAP picture : pictures_)
    if (picture) DeleteObject(picture);
  if (messageFont_) DeleteObject(messageFont_);
  if (buttonFont_) DeleteObject(buttonFont_);
}

void TKeyDlg::Create() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);

  // The size here is provisional, because FormShow sizes the window each time it is shown. Passing
  // this as the creation parameter lets Procedure attach the object in WM_NCCREATE.
  window_ =
      CreateWindowExW(kExStyle, kClassName, WideFromUtf8(KeyDlgModeOf(KeyDlgErrorMode).caption).c_str(),
                      kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 360, 135, nullptr, nullptr, instance_, this);
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);

  // The controls start with no size; FormShow places them for each message.
  imgIcon_ = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_REALSIZECONTROL, 0,
                             0, 0, 0, window_, nullptr, instance_, nullptr);
  label1_ = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOPREFIX, 0, 0, 0,
                            0, window_, nullptr, instance_, nullptr);
  okBtn_ = CreateWindowExW(0, L"BUTTON", WideFromUtf8(KeyDlgModeOf(KeyDlgErrorMode).button).c_str(),
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0, window_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kOkId)), instance_, nullptr);
  // Must follow the creation of the controls, because SetFonts sends WM_SETFONT to them.
  SetFonts(dpi_);
}

void TKeyDlg::SetFonts(int dpi) {
  // Called again on a DPI change, so each call deletes the previous fonts and pictures before
  // replacing them.
  if (messageFont_) DeleteObject(messageFont_);
  if (buttonFont_) DeleteObject(buttonFont_);
  messageFont_ = MakeTahoma(KeyDlgMessagePixels, dpi);
  buttonFont_ = MakeTahoma(KeyDlgButtonPixels, dpi);
  SendMessageW(label1_, WM_SETFONT, reinterpret_cast<WPARAM>(messageFont_), FALSE);
  SendMessageW(okBtn_, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_), FALSE);
  // Resource ids in the slot order that PictureSlot relies on.
  const int ids[3] = {KeyDlgPictureResource + ErrorPicture, KeyDlgPictureResource + InformationPicture,
                      KeyDlgPictureResource + BlankPicture};
  for (int i = 0; i < 3; ++i) {
    if (pictures_[i]) DeleteObject(pictures_[i]);
    const int size = Scaled(KeyDlgPictureSize, dpi);
    pictures_[i] =
        static_cast<HBITMAP>(LoadImageW(instance_, MAKEINTRESOURCEW(ids[i]), IMAGE_BITMAP, size, size, 0));
  }
}

// Leaves alignLeft_ as the last ShowInf set it.
int TKeyDlg::ShowError(const std::string& s) {
  message_ = s;
  dialogMode_ = KeyDlgErrorMode;
  return MyShowModal();
}

int TKeyDlg::ShowInf(const std::string& s, bool aLeft) {
  message_ = s;
  alignLeft_ = aLeft;
  dialogMode_ = KeyDlgInformationMode;
  return MyShowModal();
}

void TKeyDlg::ShowAndHide() {
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  ShowWindow(window_, SW_HIDE);
}

void TKeyDlg::FormShow() {
  // The icon first goes blank, then takes the mode's picture (below).
  SendMessageW(imgIcon_, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(pictures_[2]));

  // Measured in the message's font on this screen, laid out in designed pixels.
  const std::vector<std::string> lines = NoticeMessageLines(message_);
  // The label receives the lines joined by CRLF, while each line is measured on its own.
  std::wstring shown;
  HDC dc = GetDC(window_);
  HGDIOBJ old = SelectObject(dc, messageFont_);
  int widest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::wstring line = WideFromUtf8(lines[i]);
    SIZE size{};
    GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
    widest = std::max(widest, MulDiv(size.cx, 96, dpi_));
    if (i) shown += L"\r\n";
    shown += line;
  }
  // The callback measures the wrapped height for a proposed label width with the message font
  // still selected, so LayOutKeyDlg has to call it before the font is restored below.
  layout_ = LayOutKeyDlg(static_cast<int>(lines.size()), widest, [&](int labelWidth) {
    RECT box{0, 0, Scaled(labelWidth, dpi_), 0};
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &box,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return MulDiv(box.bottom - box.top, 96, dpi_);
  });
  SelectObject(dc, old);
  ReleaseDC(window_, dc);

  // The designed window is the client area plus a frame of the designed allowance; the client
  // area is what is laid out, the system's own frame goes around it.
  const int clientWidth = Scaled(layout_.width - KeyDlgFrameWidth, dpi_);
  const int clientHeight = Scaled(layout_.height - KeyDlgFrameHeight, dpi_);
  RECT outer{0, 0, clientWidth, clientHeight};
  // Adds the caption and frame of the same style around the client area.
  AdjustWindowRectEx(&outer, kStyle, FALSE, kExStyle);
  const int width = outer.right - outer.left, height = outer.bottom - outer.top;

  RECT place{};
  GetWindowRect(window_, &place);
  // Keeps the current position unless a main window is known and CentreNotice gives a place.
  int left = place.left, top = place.top;
  if (main_) {
    RECT mainRect{};
    GetWindowRect(main_, &mainRect);
    const NoticePlace centred = CentreNotice(mainRect.left, mainRect.top, mainRect.right - mainRect.left,
                                             mainRect.bottom - mainRect.top, width, height);
    if (!centred.keep) {
      left = centred.left;
      top = centred.top;
    }
  }
  SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  const int strip = Scaled(KeyDlgIconStripWidth, dpi_);
  const int spacer = Scaled(KeyDlgSpacerHeight, dpi_);
  const int buttonTop = Scaled(layout_.buttonTop, dpi_);
  MoveWindow(imgIcon_, Scaled(KeyDlgIconLeft, dpi_), Scaled(KeyDlgIconTop, dpi_),
             Scaled(KeyDlgPictureSize, dpi_), Scaled(KeyDlgPictureSize, dpi_), FALSE);
  // The alignment is cleared and set again for every showing, so one left-aligned notice does not
  // carry over to the next.
  LONG_PTR style = GetWindowLongPtrW(label1_, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_CENTER | SS_LEFT);
  SetWindowLongPtrW(label1_, GWL_STYLE, style | (alignLeft_ ? SS_LEFT : SS_CENTER));
  // The max keeps the height at zero or more when the button top lies above the spacer.
  MoveWindow(label1_, strip, spacer, clientWidth - strip, std::max(buttonTop - spacer, 0), FALSE);
  SetWindowTextW(label1_, shown.c_str());
  MoveWindow(okBtn_, Scaled(layout_.buttonLeft, dpi_), buttonTop, Scaled(KeyDlgButtonWidth, dpi_),
             Scaled(KeyDlgButtonHeight, dpi_), FALSE);

  const KeyDlgMode& mode = KeyDlgModeOf(dialogMode_);
  SetWindowTextUtf8(window_, mode.caption);
  SetWindowTextUtf8(okBtn_, mode.button);
  SendMessageW(imgIcon_, STM_SETIMAGE, IMAGE_BITMAP,
               reinterpret_cast<LPARAM>(pictures_[PictureSlot(mode.picture)]));
  // The controls were moved without repainting, so the whole window is repainted once here.
  InvalidateRect(window_, nullptr, TRUE);
}

int TKeyDlg::MyShowModal() {
  // If a message dispatched by an earlier showing's loop starts another notice, the window is
  // hidden and laid out again for the new text.
  if (showing_) ShowWindow(window_, SW_HIDE);
  showing_ = true;
  // Zero means no answer yet; the loop ends on any nonzero result.
  result_ = 0;
  FormShow();
  const bool mainWasEnabled = main_ && IsWindowEnabled(main_);
  // The main window is re-enabled afterwards only if this call disabled it.
  if (mainWasEnabled) EnableWindow(main_, FALSE);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
  SetFocus(okBtn_);

  MSG msg;
  while (result_ == 0) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // Zero is WM_QUIT and -1 an error; in both cases the quit is posted again with the exit code
    // and the notice counts as cancelled.
    if (got <= 0) {
      // The program is ending: leave the quit message for the main loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      result_ = KeyDlgCancel;
      break;
    }
    // The notice sees its keys before its button does.
    if (msg.message == WM_KEYDOWN && (msg.hwnd == window_ || IsChild(window_, msg.hwnd))) {
      if (msg.wParam == VK_RETURN) result_ = KeyDlgOk;
      if (msg.wParam == VK_ESCAPE) result_ = KeyDlgCancel;
      if (result_) break;
    }
    // Messages for other windows are still dispatched, so the main window keeps painting while the
    // notice waits.
    if (!IsDialogMessageW(window_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // The main window takes the focus back before the notice disappears.
  if (mainWasEnabled) EnableWindow(main_, TRUE);
  ShowWindow(window_, SW_HIDE);
  if (main_) SetForegroundWindow(main_);
  showing_ = false;
  return result_;
}

LRESULT CALLBACK TKeyDlg::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The object is attached at WM_NCCREATE. The check on window_ sends messages that arrive before
  // CreateWindowExW returns to the default procedure.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TKeyDlg*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && self->window_ == window) return self->Handle(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TKeyDlg::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == kOkId) result_ = KeyDlgOk;
      // IDCANCEL also ends the notice as cancelled.
      if (LOWORD(wParam) == IDCANCEL) result_ = KeyDlgCancel;
      return 0;
    case WM_CLOSE:
      // Closing only cancels; the window is kept for the next notice.
      result_ = KeyDlgCancel;
      return 0;
    case WM_CTLCOLORSTATIC:
      // The message is drawn in the mode's colour over the same button-face brush as the class
      // background.
      if (reinterpret_cast<HWND>(lParam) == label1_) {
        const KeyDlgMode& mode = KeyDlgModeOf(dialogMode_);
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(mode.red, mode.green, mode.blue));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      }
      break;
    case WM_DPICHANGED:
      // HIWORD carries the new vertical DPI.
      dpi_ = HIWORD(wParam);
      SetFonts(dpi_);
      // A hidden notice needs no layout now, because the next FormShow uses the new dpi_.
      if (showing_) FormShow();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace velmo
