#pragma once
// The operator's window on Windows: port, speed, address, Start and the status line; Ctrl+Alt+L
// adds the extended view with the operation log and the schema command. Like the Qt window on
// Linux it draws what the window model (app/window/MainWindowModel.h) decides and forwards the
// system's messages to it; nothing here decides.
#include <windows.h>
// The shell's drop handle needs the types of windows.h first.
#include <shellapi.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/MainWindowModel.h"
#include "app/window/MainWindowView.h"

namespace velmo {

class TKeyDlg;
class VelmoSystem;
class EditLogView;

class TForm1 : private MainWindowView {
 public:
  // Answers the file dialog instead of the operator (a test's own entry point sets it).
  using DocumentChooser = std::function<std::optional<std::filesystem::path>()>;

  // The log's start-up values must be fixed before the window is created: creation logs the
  // start line and attaches the text area as the log's view.
  TForm1(HINSTANCE instance, VelmoSystem& system, TKeyDlg& keyDlg);
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return window_; }
  void Show(int showCommand);
  void SetDocumentChooser(DocumentChooser chooser) { chooseDocument_ = std::move(chooser); }

  // The one place where every message of this thread passes before it is dispatched, in the
  // main loop and in the waits of a run: the window sees its keys before the focused control.
  // True when the message has been used up.
  bool PreTranslate(MSG& msg);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  // What the model shows: the controls of the operator's panel,
  LineChoices Choices() const override;
  void ShowChoices(const LineChoices& choices) override;
  void FocusControl(MainControl control) override;
  void ShowPorts(const PortBoxContents& box) override;
  void ShowStartCaption(const std::string& caption) override;
  void ShowVersion(const std::string& text) override;
  void ShowStatus(const StatusLine& status) override;
  int StatusTextWidth(const std::string& text) const override;
  void ShowProgress(const ProgressBar& progress) override;
  void HideProgress() override;
  void ShowSeries(const std::string& text) override;
  int SeriesTextWidth(const std::string& text) const override;
  // How wide `text` is in `control`'s `font`, in pixels of a 96 dpi screen.
  int TextWidth(HWND control, HFONT font, const std::string& text) const;
  // the window and its log view,
  int ClientHeight() const override;
  void ShowView(const ViewState::Size& size, bool extended) override;
  LogView& LogArea() override;
  // Processes the messages that are waiting and returns: the run calls it between its steps and
  // the link on every slice of its waits.
  void ProcessMessages() override;
  void CloseWindow() override;
  // and what it asks in modal windows.
  std::optional<std::filesystem::path> ChooseDocument(const DocumentDialogStart& start) override;
  bool Ask(const std::string& question) override;
  std::optional<std::size_t> ChooseItem(const std::string& question,
                                        const std::vector<std::string>& items) override;
  void ShowGeneralError(const std::string& text) override;
  void PrepareNotice() override;
  void ShowNotice(const Notice& notice) override;
  bool OpenInBrowser(const std::filesystem::path& file) override;
  bool OpenFolder(const std::filesystem::path& file) override;
  void RepaintNow() override;
  void CloseModalWindows() override;

  void CreateControls();
  void CentreOnWorkArea();
  void LayOutControls();
  void SetFonts();
  void DropFiles(HDROP drop);
  // The window's commands at a point of the screen (the menu key: under the status line).
  void ShowContextMenu(int x, int y, bool fromKeyboard);
  // The status line's background: as designed, or after a run the colour of how it ended.
  HBRUSH StatusBrush() const;
  // A box's text is shown selected only while the box has the focus: one field looks chosen.
  void DropSelectionUnlessFocused(HWND box);
  // The edit fields of the boxes the run reads pass the menu key on to the window's commands.
  static LRESULT CALLBACK BoxEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                           DWORD_PTR form);

  HINSTANCE instance_;
  TKeyDlg& keyDlg_;
  HWND window_ = nullptr;
  int dpi_ = 96;
  bool extended_ = false;
  ProgressBar progress_;
  std::unique_ptr<EditLogView> memoView_;
  std::unique_ptr<ChoiceStore> store_ = WindowChoiceStore();
  DocumentChooser chooseDocument_;
  std::unique_ptr<MainWindowModel> model_;
  HBRUSH statusBrush_ = nullptr;  // the status line's background as designed (and the bar during a run)
  HBRUSH endingBrush_ = nullptr;  // the status line's background after a run
  WindowColour statusColour_ = StatusBackground;
  HFONT windowFont_ = nullptr;
  HFONT labelFont_ = nullptr;
  HFONT statusFont_ = nullptr;
  // The control that had the focus when the window was last deactivated (or that the model
  // focused): it gets the focus back when the window is active again.
  HWND lastFocus_ = nullptr;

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
  HWND SupportButton = nullptr;  // "Файл для поддержки", beside the schema button
  HWND Memo1 = nullptr;
  HWND pbProgress = nullptr;
  // In the same strip between runs of a series: how many meters, the last serial number.
  HWND lbSeries = nullptr;
  // The status line's tooltip: the whole text when the line shows a shortened one.
  HWND statusTip_ = nullptr;
  std::wstring statusTipText_;
  // The port list's lines: each port with what is behind it (the items are the bare names).
  std::vector<std::wstring> portLines_;
};

}  // namespace velmo
