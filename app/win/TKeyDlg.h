#pragma once
// The modal notice window of the Win32 window: the error and the information notice, sized to
// the message, centred on the main window, closed by its button, Enter (1) or Esc (2). The
// program keeps one for its whole life.
#include <windows.h>

#include <string>

#include "app/window/NoticeLayout.h"

namespace velmo {

class TKeyDlg {
 public:
  explicit TKeyDlg(HINSTANCE instance);
  ~TKeyDlg();
  TKeyDlg(const TKeyDlg&) = delete;
  TKeyDlg& operator=(const TKeyDlg&) = delete;

  // The window the notice centres on and keeps disabled while it shows.
  void SetMainWindow(HWND main) { main_ = main; }

  int ShowError(const std::string& s);
  // aLeft left-aligns the message of this and every later showing until ShowInf says otherwise.
  int ShowInf(const std::string& s, bool aLeft);
  // Closes the notice if it is showing, then shows it modally; returns KeyDlgOk or KeyDlgCancel.
  int MyShowModal();
  // Shown and hidden at once, as the main window does on its first showing.
  void ShowAndHide();

  HWND Handle() const { return window_; }
  int DialogMode() const { return dialogMode_; }
  const KeyDlgLayout& Layout() const { return layout_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Create();
  void FormShow();
  void SetFonts(int dpi);

  HINSTANCE instance_;
  HWND main_ = nullptr;
  HWND window_ = nullptr;
  HWND imgIcon_ = nullptr;
  HWND label1_ = nullptr;
  HWND okBtn_ = nullptr;
  HFONT messageFont_ = nullptr;
  HFONT buttonFont_ = nullptr;
  HBITMAP pictures_[3] = {};  // error, information, blank
  std::string message_;
  int dialogMode_ = KeyDlgErrorMode;
  bool alignLeft_ = false;
  KeyDlgLayout layout_;
  int result_ = 0;
  bool showing_ = false;
  int dpi_ = 96;
};

}  // namespace velmo
