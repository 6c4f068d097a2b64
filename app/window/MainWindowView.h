#pragma once
// What the operator's window can show and ask, whatever draws it: the Qt window on Linux and the
// Win32 window on Windows each implement it with their own controls and dialogs. The window
// model (MainWindowModel) decides; a view only draws and forwards its toolkit's events. A detail
// shown later (a colour, an icon, another line) is a member of one of these structures, added
// once for every view.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/window/MainWindowLayout.h"
#include "app/window/PortChoice.h"
#include "app/window/WindowTexts.h"
#include "run/FrontEnd.h"

namespace velmo {

class LogView;

// The buttons under a choice of one item from a list.
inline constexpr char ChoiceAcceptCaption[] = "Выбрать";
inline constexpr char ChoiceCancelCaption[] = "Отмена";

// The three controls a run reads: the port box's text, the speed box's text, the address field.
struct LineChoices {
  std::string port;
  std::string speed;
  int address = InitialAddress;
};

// How the last run ended, for the status line and the progress bar to tell apart at a glance;
// None while no run has ended since Start (and before the first).
enum class RunEnding { None, Done, Failed, Stopped };
// The status line's background for each ending (None: the colour as designed).
WindowColour StatusColour(RunEnding ending);
// The progress bar's filled part after a run (stronger than the status line's background); None:
// during a run, for a view that draws the bar itself.
WindowColour ProgressColour(RunEnding ending);

// The status line: the text as shown, and the whole text for its tooltip when the shown one was
// shortened (equal to `shown` otherwise).
struct StatusLine {
  std::string shown;
  std::string whole;
  RunEnding ending = RunEnding::None;
  bool Shortened() const { return shown != whole; }
};

// The bar under the status line during a run: `done` of `total` requests (total 0: not known,
// the bar only shows that something is under way) and the text over it.
struct ProgressBar {
  int done = 0;
  int total = 0;
  std::string text;
  RunEnding ending = RunEnding::None;  // after the run: how it ended, as the status line says
};

// The modal notice: an error, or the information that a run is complete.
enum class NoticeKind { Error, Information };
struct Notice {
  NoticeKind kind = NoticeKind::Error;
  std::string text;        // the system's own text, as the run or the window gives it
  bool alignLeft = false;  // the information notice may left-align a long text
  std::string detail;      // under it, for the operator: the cause and what to do; may be empty
};
// What the notice shows: the text and, on a line of its own, the detail (lines are separated
// by CR, as in the run's own texts).
std::string NoticeDisplayText(const Notice& notice);

// Where the file dialog opens and which document it has chosen already.
struct DocumentDialogStart {
  std::string folder;  // whole path, UTF-8
  std::string file;    // the file's name in that folder, UTF-8; empty: none chosen
};

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;

  // The port box after a refill: its list and its text.
  virtual void ShowPorts(const PortBoxContents& box) = 0;
  // The controls a run reads, as they stand, and filled from remembered choices.
  virtual LineChoices Choices() const = 0;
  virtual void ShowChoices(const LineChoices& choices) = 0;
  // Puts the keyboard focus on a control: a box whose text Start could not use; the status line
  // during a run (off Стоп, so that Enter clicks nothing), Start after it.
  virtual void FocusControl(MainControl control) = 0;
  // The Start button's caption ("Старт", "Стоп" during a run).
  virtual void ShowStartCaption(const std::string& caption) = 0;
  virtual void ShowStatus(const StatusLine& status) = 0;
  // How wide `text` is in the status line's font, in pixels of a 96 dpi screen: what the model
  // shortens a status to fit by. A view that cannot measure leaves the estimate.
  virtual int StatusTextWidth(const std::string& text) const { return EstimatedStatusWidth(text); }
  virtual void ShowProgress(const ProgressBar& progress) = 0;
  virtual void HideProgress() = 0;
  // The series under way, in the strip above the status line between runs ("Серия: настроено 2,
  // с ошибкой 0; последний зав. № 12345678"); empty: no series, nothing shown.
  virtual void ShowSeries(const std::string& /*text*/) {}
  // How wide `text` is in the series strip's font, as StatusTextWidth measures the status line's.
  virtual int SeriesTextWidth(const std::string& text) const { return EstimatedSeriesWidth(text); }
  virtual void ShowVersion(const std::string& text) = 0;
  // The client area's height now, in pixels of a 96 dpi screen: the extended view keeps it.
  virtual int ClientHeight() const = 0;
  // Takes a view: the client area's size, and whether the log's panel shows and the window can
  // be resized (the extended view).
  virtual void ShowView(const ViewState::Size& size, bool extended) = 0;
  // The text area the operation log shows its newest lines in.
  virtual LogView& LogArea() = 0;

  // A yes-or-no question under the window's caption; No is the default. True for yes.
  virtual bool Ask(const std::string& question) = 0;
  // A choice of one of `items` under the window's caption, the first one preselected, with the
  // two buttons below: its index, or nullopt when the operator cancels.
  virtual std::optional<std::size_t> ChooseItem(const std::string& question,
                                                const std::vector<std::string>& items) = 0;
  // The modal notice; returns when the operator has closed it.
  virtual void ShowNotice(const Notice& notice) = 0;
  // The notice is shown and hidden once, as the window first shows.
  virtual void PrepareNotice() = 0;
  // An error the run did not report itself (a document that cannot be read, a bad speed): the
  // general error handler's message box.
  virtual void ShowGeneralError(const std::string& text) = 0;
  // The file dialog for a configuration document, opening in `start.folder` with `start.file`
  // chosen (UTF-8; empty: none). nullopt when the operator cancels.
  virtual std::optional<std::filesystem::path> ChooseDocument(const DocumentDialogStart& start) = 0;

  // Opens a file of the program's own making (the protocol's page) in the program the system
  // opens such files with (the browser); false when none could be started.
  virtual bool OpenInBrowser(const std::filesystem::path& /*file*/) { return false; }

  // Opens the folder that holds `file` (one of the program's own files, the support file) in the
  // system's file manager; false when nothing could be started.
  virtual bool OpenFolder(const std::filesystem::path& /*file*/) { return false; }

  // Lets the window repaint and answer during a run.
  virtual void ProcessMessages() = 0;
  // Paints what is waiting to be painted, now, and nothing else: no key or click is taken. A run
  // begins with it, so that a dialog or a question just closed leaves no image over the window.
  virtual void RepaintNow() {}
  // Closes whatever modal window waits for the operator (a notice, a question, the file dialog):
  // nobody will answer it, the program is ending.
  virtual void CloseModalWindows() = 0;
  // Closes the window now, which ends the program; the model has said yes to it already.
  virtual void CloseWindow() = 0;
};

}  // namespace velmo
