#pragma once
// The operator's window on Windows: port, speed, address, Start and the status line; Ctrl+Alt+L
// adds the extended view with the operation log and the schema command. Like the Qt window on
// Linux it reads its controls, hands them to the configuration run and shows what the run
// reports; what both windows decide alike comes from the window model (app/window/).
#include <windows.h>
// The shell's drop handle needs the types of windows.h first.
#include <shellapi.h>

#include <memory>
#include <string>

#include "app/FrontEnd.h"
#include "app/window/MainWindowLayout.h"
#include "app/window/RememberedChoices.h"
#include "app/window/RunControl.h"

namespace velmo {

class TKeyDlg;
class VelmoSystem;
class EditLogView;

class TForm1 {
 public:
  // The log's start-up values must be fixed before the window is created: creation logs the
  // start line and attaches the text area as the log's view.
  TForm1(HINSTANCE instance, VelmoSystem& system, TKeyDlg& keyDlg);
  ~TForm1();
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return window_; }
  void Show(int showCommand);

  // The one place where every message of this thread passes before it is dispatched, in the
  // main loop and in the waits of a run: the window sees its keys before the focused control.
  // True when the message has been used up.
  bool PreTranslate(MSG& msg);
  // Processes the messages that are waiting and returns: the run calls it between its steps and
  // the link on every slice of its waits.
  void ProcessMessages();
  // Progress under the status line, while a run is under way.
  void ShowProgress(const RunProgress& progress);
  // Stop, Esc or a confirmed close during the run under way.
  bool StopRequested() const { return control_.StopRequested(); }
  // The status line: the text as shown, and the whole text in its tooltip when it was shortened.
  void ShowStatus(const std::string& shown, const std::string& whole);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  void FormCreate();
  void FormShow();
  bool FormKeyDown(WPARAM key);
  void ApplyView();
  void LayOutControls();
  void SetFonts();
  void cbCOMDropDown();
  void btnStartClick();
  void Button1Click();
  void StartRun(const std::wstring& document);
  std::wstring ChooseDocument();
  void DropFiles(HDROP drop);
  void DrawProgress(const DRAWITEMSTRUCT& item);
  // A yes-or-no question; true for yes, No is the default.
  bool Confirm(const std::string& question);
  void ShowGeneralError(const std::string& text);
  void LoadRemembered();
  void SaveRemembered();
  std::string GetVersionText() const;

  HINSTANCE instance_;
  VelmoSystem& system_;
  TKeyDlg& keyDlg_;
  HWND window_ = nullptr;
  int dpi_ = 96;
  ViewState view_;
  bool firstShow_ = true;
  RunControl control_;
  RunProgress progress_;
  RememberedChoices remembered_;
  std::string programFolder_;
  std::unique_ptr<EditLogView> memoView_;
  HBRUSH statusBrush_ = nullptr;
  HFONT windowFont_ = nullptr;
  HFONT labelFont_ = nullptr;
  HFONT statusFont_ = nullptr;

  // Controls, in the window's own names.
  HWND Label1 = nullptr;
  HWND cbCOM = nullptr;
  HWND Label2 = nullptr;
  HWND cbSpeed = nullptr;
  HWND Label3 = nullptr;
  HWND SpinEdit1 = nullptr;
  HWND SpinButtons = nullptr;
  HWND btnStart = nullptr;
  HWND lbStatus = nullptr;
  HWND lbVersion = nullptr;
  HWND Button1 = nullptr;
  HWND Memo1 = nullptr;
  HWND pbProgress = nullptr;
  // The status line's tooltip: the whole text when the line shows a shortened one.
  HWND statusTip_ = nullptr;
  std::wstring statusTipText_;
};

}  // namespace velmo
