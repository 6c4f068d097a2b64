#pragma once
// Everything the operator's window decides, once for both windows and without a toolkit: what
// creation logs and shows, a run from Start or from a dropped document (the file dialog, the
// remembered choices, the plan's total, the record, the notices), Stop and Esc, the view toggle,
// the schema command, the port box's refill, the close question, and the endings asked for from
// outside (a termination signal, the session ending). The view (MainWindowView) draws and
// forwards its toolkit's events here.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/window/MainWindowLayout.h"
#include "app/window/MainWindowView.h"
#include "app/window/PortChoice.h"
#include "app/window/RememberedChoices.h"
#include "app/window/RunControl.h"
#include "app/window/WindowCommands.h"
#include "app/window/WindowSeries.h"
#include "app/window/WindowTexts.h"
#include "finder/MeterFinder.h"
#include "run/ConfigurationRun.h"

namespace velmo {

class VelmoSystem;

// A key as the window saw it; letters are their upper-case character codes, as on Windows.
inline constexpr int EscapeKey = 0x1B;
inline constexpr int EnterKey = 0x0D;
inline constexpr int OpenKey = 'O';      // with Ctrl: another document, which ends a series
inline constexpr int ProtocolKey = 'P';  // with Ctrl: the last run's protocol in the browser
struct KeyPress {
  int key = 0;
  bool ctrl = false;
  bool alt = false;
};

// Logged when the session ends (Windows logging off or shutting down) during a run or in the
// idle window, as a termination signal is logged by its name.
inline constexpr char SessionEndingText[] = "Прервано завершением сеанса";
// Logged when the window's display went away (the X server ended, a remote session cut): the
// program ends as on a termination request, with nobody left to see the window.
inline constexpr char DisplayLostText[] = "Прервано потерей связи с дисплеем";

class MainWindowModel {
 public:
  // Sets how many requests a whole run of the request's document sends (the run's progress
  // total; 0: unknown), and may give the run the document's bytes it read for that.
  using Planner = std::function<void(RunRequest& request)>;
  using PortSource = std::function<std::vector<std::string>()>;
  // The ports with what is behind them, for the drop-down list.
  using PortDescriber = std::function<std::vector<PortEntry>()>;

  // The log's start-up values must be fixed before: Create logs the start line. `store` keeps
  // the remembered choices where the view's system keeps such things.
  MainWindowModel(VelmoSystem& system, MainWindowView& view, ChoiceStore& store, Planner planner);
  ~MainWindowModel();
  MainWindowModel(const MainWindowModel&) = delete;
  MainWindowModel& operator=(const MainWindowModel&) = delete;

  // Once the view's controls exist: the start-up log lines, the log's view, the link's message
  // processing, the remembered choices, the view and the version.
  void Create();
  // Every showing of the window; the first one prepares the notice.
  void Shown();

  // Start: a run of the document the operator chooses, or Stop during a run (which asks first). In a series
  // (after a completed run) the next meter gets the series' document without the file dialog; Enter does the
  // same, and Ctrl+O chooses another document, which ends the series.
  void StartClicked();
  // Documents dropped onto the window: exactly one, and only offered (the operator confirms).
  bool AcceptsDrop(std::size_t files) const { return !control_.Running() && !writingSupport_ && files == 1; }
  void DocumentsDropped(const std::vector<std::filesystem::path>& files);
  // The schema command of the extended view.
  void SchemaClicked();
  // The support file (the extended view's command): written in the log folder under a dated
  // name, off the window's thread while the window keeps answering (nothing starts meanwhile, a
  // close waits for it); the status line and the log say where.
  void SupportClicked();
  // The protocol of the last run's meter (Ctrl+P): its page beside the run's record, opened in
  // the system's browser; logged, and its place on the status line. Before this launch has run a
  // meter, the newest record of the log folder is offered; with none there the operator is told
  // so. The first time in a launch the header's customer, site and place are asked (and
  // remembered); cancelled, no page.
  void ProtocolRequested();
  // The port box is about to drop down.
  void PortListOpening();
  // The context menu's items as they stand now, and the one the operator chose.
  std::vector<MenuItem> ContextMenu() const;
  void CommandChosen(WindowCommand command);
  // "Найти прибор" (the context menu, Ctrl+F, the question after a run the meter did not answer):
  // the chosen port at every speed the window offers, at the chosen address, in the way a run
  // goes (Start reads "Стоп", the bar shows each probe, Стоп and Esc end it before its next
  // probe); what answered fills the speed and the address, which are remembered.
  void FindMeter();
  // A key pressed anywhere in the window, before the focused control sees it. True when the
  // window used it up (the view toggle; Esc during a run).
  bool KeyDown(const KeyPress& key);

  // The operator closes the window (its close button, Alt+F4): true when it may close now. During
  // a run it asks, once, and a yes closes the window when the run has stopped.
  bool CloseRequested();
  // An ending asked for from outside, with nobody to answer at the screen: the run under way
  // stops before its next request, no notice or question waits, `why` is logged (after the run's
  // own "Операция прервана"), and the window closes. Only the first request counts.
  void TerminationRequested(const std::string& why);
  // The toolkit ends the program at once, without going back to the window (its display lost
  // while a question was open during a run): after TerminationRequested, what can still be kept
  // is kept now. The reason is logged, and the run under way gets its record as far as it got,
  // cut short where it stood.
  void EndingNow();
  // Windows asks whether the session may end: yes when idle. During a run no: the run stops
  // before its next request, its record is written and the window closes, which lets the
  // session end.
  bool SessionEndQueried();

  bool Running() const { return control_.Running(); }
  bool StopRequested() const { return control_.StopRequested(); }
  bool Searching() const { return searching_; }
  bool Terminating() const { return terminating_; }
  const ViewState& View() const { return view_; }
  const RememberedChoices& Remembered() const { return remembered_; }
  const WindowSeries& Series() const { return series_; }
  // Tests give the port list instead of the system's: names only (no adapter is known), or with
  // what is behind each port.
  void SetPortSource(PortSource source);
  void SetPortDescriber(PortDescriber describer);
  // Tests let each probe of a search (a sweep's too) wait less than a line needs.
  void SetSearchWaitMs(int ms) { searchWaitMs_ = ms; }

 private:
  class RunFrontEnd;

  // By value: the series' document it may be given ends with the series, which a run may end.
  void StartRun(std::filesystem::path document);
  // One search as a run goes; false when it did not take place (a run or a search is under way).
  bool RunSearch(const SearchPlan& plan, SearchOutcome& outcome, SearchRecord& record);
  // What a search found: taken (asked which when several), or told that nothing answered.
  void ApplySearch(const SearchPlan& plan, SearchOutcome outcome, const SearchRecord& record);
  void ChooseAndStart();
  // Стоп, Enter on it, or Esc during a run: a write stops only after a question (a search at
  // once), asked once however many ways come in while it is open.
  void AskStop();
  // What every run and search shows as it begins and ends: the button's caption, the focus.
  void BeginRunView();
  void EndRunView();
  // bytes: what the run was given of the document (none when it read the file itself).
  void NoteSeries(const std::filesystem::path& document, const std::optional<std::string>& bytes,
                  RunOutcome outcome);
  void EndSeries();
  // The boxes a run reads, checked before a run is offered: false when one cannot be used (the
  // operator is told why and the box gets the focus).
  bool ChoicesUsable();
  void ApplyView();
  void SaveRemembered();
  void ShowStatusWithPath(const std::string& text, const std::filesystem::path& file);
  // The customer, site and place of the protocol's header, asked and remembered; false when the
  // operator cancelled.
  bool AskProtocolParty();
  // The view's measure of a status text, for what the status line can hold.
  StatusTextWidth StatusWidth() const;
  // The series under way as its strip can hold it.
  std::string SeriesStrip() const;
  void LogTermination();
  void Close();

  VelmoSystem& system_;
  MainWindowView& window_;
  ChoiceStore& store_;
  Planner planner_;
  PortSource portSource_;
  PortDescriber portDescriber_;
  RunControl control_;
  ViewState view_;
  RememberedChoices remembered_;
  std::optional<ProgressBar> lastProgress_;  // of the run under way or the last one
  bool asking_ = false;                      // the stop question is open
  bool writing_ = false;                     // the run under way has identified its meter
  bool firstShow_ = true;
  bool terminating_ = false;
  bool terminationLogged_ = false;
  std::string terminationText_;
  WindowSeries series_;
  bool searching_ = false;           // the run under way is a meter search
  bool writingSupport_ = false;      // the support file is being written
  bool protocolPartyAsked_ = false;  // the protocol's header fields were asked in this launch
  std::optional<int> searchWaitMs_;  // set by tests: every probe waits this
};

}  // namespace velmo
