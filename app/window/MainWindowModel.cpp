#include "app/window/MainWindowModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/window/DocumentDialogStart.h"
#include "app/window/RunOutcomeTexts.h"
#include "app/window/SearchPlansAndTexts.h"
#include "app/window/StartChecks.h"
#include "app/window/VersionText.h"
#include "app/window/WindowTexts.h"
#include "common/FlagScope.h"
#include "common/Unicode.h"
#include "document/DocumentLoader.h"
#include "document/SchemaExport.h"
#include "platform/FileStream.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/PortList.h"
#include "platform/PortPresence.h"
#include "platform/SystemDescription.h"
#include "platform/WholeFile.h"
#include "protocol/ProtocolPage.h"
#include "run/ConfigurationRun.h"
#include "run/OutputFile.h"
#include "run/SupportFile.h"
#include "run/VelmoSystem.h"

namespace velmo {

namespace {

// The document's bytes, or none when it cannot be read: the run then reads it itself and says why
// it could not, as it always has.
std::optional<std::string> DocumentBytesIfReadable(const std::filesystem::path& document) {
  try {
    return ReadDocumentFile(document);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether the file holds exactly these bytes.
bool FileHolds(const std::filesystem::path& file, const std::string& bytes) {
  std::FILE* in = OpenFileStream(file, "rb");
  if (in == nullptr) return false;
  std::string held(bytes.size() + 1, '\0');
  held.resize(std::fread(held.data(), 1, held.size(), in));
  std::fclose(in);
  return held == bytes;
}

}  // namespace

// The run's front end: the view's status line, progress and notices, the window's message
// processing, and the stop asked for in the window.
class MainWindowModel::RunFrontEnd : public FrontEnd {
 public:
  RunFrontEnd(MainWindowModel& model, std::filesystem::path document)
      : model_(model), document_(std::move(document)) {}

  void ShowStatus(const std::string& text) override { model_.ShowStatusWithPath(text, document_); }
  void ProcessMessages() override { model_.window_.ProcessMessages(); }
  // Nobody would close a notice while the program is ending.
  void ShowError(const std::string& message) override {
    if (model_.terminating_) return;
    model_.window_.ShowNotice({NoticeKind::Error, message, false, {}});
  }
  // The second line is chosen by how the run ended; the run's own text stays as it wrote it.
  void ShowFailure(const RunVerdict& verdict, const std::string& message) override {
    if (model_.terminating_) return;
    Notice notice{NoticeKind::Error, message, false, {}};
    if (verdict.end == RunEnd::Stopped) {
      // The operator asked for it: no fault, but the meter holds only part of the scheme.
      notice.kind = NoticeKind::Information;
      notice.detail =
          AnyWriteSent(model_.system_.Run().LastRecord()) ? PartlyConfiguredText : NothingWrittenText;
    } else if (verdict.failure == FailureKind::DocumentSyntax) {
      notice.detail = ParseFailureDetail(verdict);
    } else if (verdict.failure != FailureKind::TraceLost && !model_.system_.Link().AdapterLost()) {
      // The trace's notice names what was lost; the run's failure had its own line already. A
      // lost adapter's text says what happened and what to do itself.
      notice.detail = FailureDetail(model_.system_.Run().LastRecord(), model_.system_.RunWaits(),
                                    !model_.system_.Link().OpenProblemText().empty());
    }
    model_.window_.ShowNotice(notice);
  }
  void ShowCompletion(const std::string& message) override {
    if (model_.terminating_) return;
    model_.window_.ShowNotice({NoticeKind::Information, message, false,
                               CompletionDetail(model_.system_.Run().LastRecord(), document_)});
  }
  void ShowProgress(const RunProgress& progress) override {
    model_.lastProgress_ = {progress.request, progress.total > 0 ? progress.total : 0,
                            ProgressLine(progress)};
    model_.window_.ShowProgress(*model_.lastProgress_);
  }
  bool StopRequested() override { return model_.control_.StopRequested(); }
  // The meter is identified and taken: from here on the run writes it.
  bool MeterAccepted(const std::string& serial) override {
    const bool accepted = !model_.series_.Active() || !model_.series_.Configured(serial) ||
                          // Nobody answers a question while the program is ending.
                          (!model_.terminating_ && model_.window_.Ask(RepeatedMeterQuestion(serial)));
    model_.writing_ = accepted;
    return accepted;
  }

 private:
  MainWindowModel& model_;
  std::filesystem::path document_;
};

MainWindowModel::MainWindowModel(VelmoSystem& system, MainWindowView& view, ChoiceStore& store,
                                 Planner planner)
    : system_(system),
      window_(view),
      store_(store),
      planner_(std::move(planner)),
      portSource_(GetComPorts),
      portDescriber_(DescribeComPorts) {}

void MainWindowModel::SetPortSource(PortSource source) {
  portSource_ = std::move(source);
  portDescriber_ = [names = portSource_] {
    std::vector<PortEntry> entries;
    if (names)
      for (std::string& name : names()) entries.push_back({std::move(name), {}});
    return entries;
  };
}

void MainWindowModel::SetPortDescriber(PortDescriber describer) {
  portDescriber_ = std::move(describer);
  portSource_ = [described = portDescriber_] {
    std::vector<std::string> names;
    if (described)
      for (PortEntry& entry : described()) names.push_back(std::move(entry.name));
    return names;
  };
}

MainWindowModel::~MainWindowModel() {
  if (system_.Log().View() == &window_.LogArea()) system_.Log().AttachView(nullptr);
  system_.Link().ProcessMessages = nullptr;
}

void MainWindowModel::Create() {
  OperationLog& log = system_.Log();
  // Logged before the view is attached: the start line goes to the day's file only.
  log.WriteLog("**************   Запуск программы VelmoConfigurator " + GetVersionText());
  log.AttachView(&window_.LogArea());
  if (log.LogFolderMoved()) log.WriteLog(LogFolderMovedText + EscapeControls(PathText(log.LogFolder())));
  // The link waits on the window's thread; the window must keep repainting and answering.
  system_.Link().ProcessMessages = [this] { window_.ProcessMessages(); };

  view_.Create();
  remembered_ = LoadChoices(store_);
  window_.ShowChoices({remembered_.port, remembered_.speed, remembered_.address});
  view_.SetExtended(remembered_.extendedView);
  ApplyView();
  window_.ShowVersion(GetVersionText());
  window_.ShowStartCaption(control_.StartButtonCaption());
}

void MainWindowModel::Shown() {
  if (!firstShow_) return;
  firstShow_ = false;
  window_.PrepareNotice();
  // A focus the operator can see from the first moment: on Start, where Enter starts a run.
  window_.FocusControl(MainControl::btnStart);
}

void MainWindowModel::ApplyView() { window_.ShowView(view_.Apply(window_.ClientHeight()), view_.Extended()); }

bool MainWindowModel::KeyDown(const KeyPress& key) {
  if (IsViewToggleKey(key.key, key.ctrl, key.alt)) {
    view_.Toggle(window_.ClientHeight());
    ApplyView();
    return true;
  }
  // Esc during a run asks, as Стоп does. Otherwise Esc is the focused control's. Enter during a
  // run is the focused control's too: the focus is off Стоп from the run's start.
  if (key.key == EscapeKey && control_.Running()) {
    AskStop();
    return true;
  }
  if (control_.Running() || control_.ClosePending() || writingSupport_) return false;
  // The next meter of a series in one key press; another document one step away.
  if (key.key == EnterKey && !key.ctrl && !key.alt && series_.Active()) {
    if (ChoicesUsable()) StartRun(series_.Document());
    return true;
  }
  if (key.key == OpenKey && key.ctrl && !key.alt) {
    ChooseAndStart();
    return true;
  }
  if (IsFindMeterKey(key.key, key.ctrl, key.alt)) {
    FindMeter();
    return true;
  }
  if (key.key == ProtocolKey && key.ctrl && !key.alt) {
    ProtocolRequested();
    return true;
  }
  return false;
}

void MainWindowModel::PortListOpening() {
  window_.ShowPorts(
      RefillPortBox(portDescriber_ ? portDescriber_() : std::vector<PortEntry>{}, window_.Choices().port));
}

void MainWindowModel::StartClicked() {
  // The support file being written keeps the window answering, not starting anything.
  if (writingSupport_) return;
  // During a run the button reads "Стоп": asked first, the run ends before its next request. The
  // link is not re-entrant, so a second run never starts inside the first.
  if (control_.Running()) {
    AskStop();
    return;
  }
  if (series_.Active()) {
    if (ChoicesUsable()) StartRun(series_.Document());
    return;
  }
  ChooseAndStart();
}

void MainWindowModel::AskStop() {
  if (asking_ || control_.StopRequested()) return;
  // A search writes nothing: nothing to ask.
  if (searching_) {
    control_.RequestStop();
    return;
  }
  // Every way to stop a write asks: a click or a key meant for the next meter of a series must
  // not leave this one half-written.
  FlagScope asking(asking_);
  if (window_.Ask(writing_ ? StopDuringRunQuestion : StopDuringIdentificationQuestion))
    control_.RequestStop();
}

void MainWindowModel::BeginRunView() {
  window_.ShowStartCaption(control_.StartButtonCaption());
  // Off Стоп: Enter pressed again for the next meter of a series must find nothing to click.
  window_.FocusControl(MainControl::lbStatus);
  window_.ShowSeries({});
  lastProgress_.reset();
  window_.HideProgress();
  // The file dialog or the question just closed is painted over, and the run's caption shown,
  // before the run holds the window.
  window_.RepaintNow();
}

void MainWindowModel::EndRunView() {
  window_.ShowStartCaption(control_.StartButtonCaption());
  // Back where Enter starts the next run, as before the run began.
  if (!control_.ClosePending()) window_.FocusControl(MainControl::btnStart);
}

void MainWindowModel::ChooseAndStart() {
  // A box the run could not use is said now, not after the operator has looked for a document.
  if (!ChoicesUsable()) return;
  const std::optional<std::filesystem::path> document =
      window_.ChooseDocument(DialogStart(remembered_, system_.Log().ProgramFolder()));
  // An ending asked for while the dialog was open closed it.
  if (!document || document->empty() || control_.ClosePending()) return;
  // Another document: the series of the one before ends here.
  EndSeries();
  StartRun(*document);
}

void MainWindowModel::DocumentsDropped(const std::vector<std::filesystem::path>& files) {
  if (!AcceptsDrop(files.size())) return;
  if (!ChoicesUsable()) return;
  // Never a run the operator did not ask for: a drop only offers one.
  if (!window_.Ask(DropQuestion(PathText(files[0].filename())))) return;
  EndSeries();
  StartRun(files[0]);
}

bool MainWindowModel::ChoicesUsable() {
  // A port the list has, or one the system knows by a typed name or path.
  const std::vector<std::string> listed = portSource_ ? portSource_() : std::vector<std::string>{};
  const std::optional<ChoiceProblem> problem =
      CheckLineChoices(window_.Choices(), [&listed](const std::string& port) {
        return std::find(listed.begin(), listed.end(), port) != listed.end() || PortIsPresent(port);
      });
  if (!problem) return true;
  window_.ShowNotice(problem->notice);
  window_.FocusControl(problem->box);
  return false;
}

void MainWindowModel::StartRun(std::filesystem::path document) {
  if (!control_.Begin()) return;
  writing_ = false;
  // The last run's ending and its bar go with the next Start.
  BeginRunView();
  RunOutcome outcome = RunOutcome::Busy;
  RunFrontEnd frontEnd(*this, document);
  RunRequest request;
  std::optional<StatusLine> ending;
  try {
    // The dialogs and the drops of both toolkits give whole paths.
    remembered_.documentFolder = PathText(document.parent_path());
    remembered_.document = PathText(document);
    SaveRemembered();
    const LineChoices choices = window_.Choices();
    request.document = document;
    request.portName = choices.port;
    request.speedText = choices.speed;
    request.deviceAddress = static_cast<std::uint8_t>(choices.address);
    // Read once for the plan and the run; a series goes on with what it read at its start, as
    // velmoconf's does, and says once that the file has changed since.
    if (series_.Active()) {
      if (series_.DocumentChanged()) system_.Log().WriteLog(DocumentChangedText(document));
      request.documentBytes = series_.Bytes();
    } else {
      request.documentBytes = DocumentBytesIfReadable(document);
    }
    if (planner_) planner_(request);
    request.program = ProgramVersionText();
    outcome = system_.Run().RunKeepingRecord(request, frontEnd, system_.Log().LogFolder());
    if (outcome != RunOutcome::Busy)
      ending = EndingStatus(system_.Run().LastRecord(), document, StatusWidth());
  } catch (const std::exception& e) {
    // A run that began and then met an error has its record (or has said why not): it counts in a
    // series, and its verdict names the step. One refused before it began has neither.
    const bool began = !system_.Run().RecordFile().empty() || !system_.Run().TraceProblem().empty();
    ending = FailedStatus(began ? system_.Run().LastRecord().verdict.step : std::string(), document,
                          StatusWidth());
    if (!terminating_) window_.ShowGeneralError(e.what());
    if (began) outcome = RunOutcome::Failed;
  }
  NoteSeries(document, request.documentBytes, outcome);
  control_.End();
  // How the run ended stays on the status line until the next Start; the bar agrees.
  if (ending) {
    window_.ShowStatus(*ending);
    if (lastProgress_) {
      lastProgress_->ending = ending->ending;
      window_.ShowProgress(*lastProgress_);
    }
  } else {
    window_.HideProgress();
  }
  EndRunView();
  // After the run's own "Операция прервана": why it was stopped.
  if (terminating_) LogTermination();
  // A close asked for during the run waited for the run to end.
  if (control_.ClosePending()) {
    Close();
    return;
  }
  // The meter did not answer at all: another speed or address is the likeliest cause.
  if (outcome == RunOutcome::Failed && !terminating_ &&
      NoAnswerAtIdentification(system_.Run().LastRecord()) &&
      window_.Ask(FindAfterSilenceQuestion(window_.Choices().address)))
    FindMeter();
}

void MainWindowModel::NoteSeries(const std::filesystem::path& document,
                                 const std::optional<std::string>& bytes, RunOutcome outcome) {
  // Nothing was run: nothing to count. A meter of the series the operator left alone is listed
  // in the summary as the run it was, and counted neither done nor failed.
  if (outcome == RunOutcome::Busy) {
    window_.ShowSeries(SeriesStrip());
    return;
  }
  const RunRecord& record = system_.Run().LastRecord();
  // The first Start behaves as it always did; a completed run makes it the first of a series.
  if (!series_.Active() && outcome == RunOutcome::Completed && bytes)
    series_.Begin(document, *bytes, record.started);
  series_.Add(record, system_.Run().RecordFile());
  window_.ShowSeries(SeriesStrip());
}

void MainWindowModel::EndSeries() {
  if (!series_.Active()) return;
  const RunRecord& last = system_.Run().LastRecord();
  const SummaryFiles files = series_.End(system_.Log().LogFolder(), last.ended);
  window_.ShowSeries({});
  system_.Log().WriteLog(SeriesSummaryText + (files.csv.empty() ? std::string("не записана")
                                                                : EscapeControls(PathText(files.csv))));
}

void MainWindowModel::SchemaClicked() {
  try {
    // Beside the program, or in the user's data folder when the program's folder cannot be written.
    const std::string file = system_.Log().FilesFolder() + SchemaFileName;
    const std::filesystem::path path = PathFromText(file);
    const std::string bytes = SchemaFileBytes(BuildSchema());
    // Guarded as every file written on the operator's word: never through a link, over a device
    // or over one of the program's own files. The schema written there before is written again
    // without a word; a file of its name holding anything else only when the operator agrees.
    const OwnFiles own = OwnFilesOf(system_.Log());
    std::string problem = OutputFileProblem(path, own, true);
    std::error_code ec;
    if (problem.empty() && std::filesystem::exists(path, ec) && !FileHolds(path, bytes) &&
        !window_.Ask(ReplaceFileQuestion(file)))
      return;
    if (problem.empty()) problem = WriteOutputFile(path, bytes, own, true);
    if (!problem.empty())
      throw std::runtime_error("Не удалось записать файл \"" + EscapeControls(file) + "\": " + problem);
    // Where it went: the status line (the file name, the path in its tooltip) and the log.
    const std::string text = SchemaWrittenText + EscapeControls(file);
    ShowStatusWithPath(text, PathFromText(file));
    system_.Log().WriteLog(text);
  } catch (const std::exception& e) {
    window_.ShowGeneralError(e.what());
  }
}

void MainWindowModel::SupportClicked() {
  if (control_.Running() || control_.ClosePending() || writingSupport_) return;
  // The choices as they stand, read back the way the next start reads them.
  SaveRemembered();
  SupportFacts facts;
  facts.program = ProgramVersionText();
  facts.system = OperatingSystemText();
  facts.ports = portDescriber_ ? portDescriber_() : std::vector<PortEntry>{};
  facts.choicesPlace = store_.Place();
  facts.choices = ChoiceFacts(LoadChoices(store_));
  facts.logFolder = system_.Log().LogFolder();
  facts.logFile = system_.Log().LogFile();
  std::filesystem::path file;
  {
    FlagScope writing(writingSupport_);
    // Several records of megabytes read and a file synced to the disk: on a thread of their own,
    // while the window goes on answering as it does during a run's waits.
    std::future<std::filesystem::path> written = std::async(std::launch::async, [facts] {
      // Beside the records it quotes, never over another file.
      return WriteWholeFileUnderNewName(facts.logFolder, SupportFileName(NowText()), ".json",
                                        MakeSupportFile(facts).text);
    });
    while (written.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
      window_.ProcessMessages();
    try {
      file = written.get();
    } catch (const std::exception&) {
      // Not written, as a folder that takes no file: said below.
    }
  }
  if (!file.empty()) {
    const std::string text = SupportWrittenText + EscapeControls(PathText(file));
    ShowStatusWithPath(text, file);
    system_.Log().WriteLog(text);
    // The operator sends the file on: its folder is one answer away. Nobody is asked while the
    // window is closing.
    if (!control_.ClosePending() && window_.Ask(OpenSupportFolderQuestion) && !window_.OpenFolder(file))
      window_.ShowGeneralError(FolderFailedText + EscapeControls(PathText(file.parent_path())));
  } else if (!terminating_) {
    window_.ShowGeneralError(SupportNotWrittenText + EscapeControls(PathText(facts.logFolder)));
  }
  // A close asked for meanwhile waited for the file.
  if (control_.ClosePending()) {
    if (terminating_) LogTermination();
    Close();
  }
}

void MainWindowModel::ProtocolRequested() {
  if (control_.Running() || writingSupport_) return;
  std::filesystem::path record = system_.Run().RecordFile();
  if (record.empty()) {
    // Nothing run since the start: the meters done before are on disk, the newest one offered.
    const std::optional<FoundRecord> newest = NewestRecordIn(system_.Log().LogFolder());
    if (!newest) {
      window_.ShowNotice({NoticeKind::Information, NoProtocolText, false, {}});
      return;
    }
    if (!window_.Ask(NewestRecordQuestion(newest->record.meterSerial, newest->record.started,
                                          PathText(newest->file.filename()))))
      return;
    record = newest->file;
  }
  // Once a launch the header's customer, site and place are asked, filled with the last ones.
  if (!protocolPartyAsked_ && !AskProtocolParty()) return;
  try {
    // The page of that record, written again each time: the record alone is the proof.
    const std::filesystem::path page = WriteProtocolFile(record, {}, system_.AnsiCodePage(),
                                                         OwnFilesOf(system_.Log()), true, remembered_.party);
    const std::string text = ProtocolWrittenText + EscapeControls(PathText(page));
    system_.Log().WriteLog(text);
    // Whatever the browser does later (it may start and die at once), the page's place stays on
    // the status line.
    ShowStatusWithPath(text, page);
    if (!window_.OpenInBrowser(page))
      window_.ShowGeneralError(BrowserFailedText + EscapeControls(PathText(page)));
  } catch (const std::exception& e) {
    window_.ShowGeneralError(e.what());
  }
}

bool MainWindowModel::AskProtocolParty() {
  const std::optional<ProtocolParty> party = window_.AskProtocolParty(remembered_.party);
  if (!party) return false;
  protocolPartyAsked_ = true;
  // One line each, as the paper and the remembered choices hold them: a control character a
  // paste brought in is a space, and the spaces around go.
  const auto line = [](std::string text) {
    for (char& c : text)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  };
  remembered_.party = {line(party->customer), line(party->site), line(party->place)};
  SaveChoices(store_, remembered_);
  return true;
}

void MainWindowModel::ShowStatusWithPath(const std::string& text, const std::filesystem::path& file) {
  window_.ShowStatus({ShortStatusText(text, file, StatusWidth()), text});
}

std::string MainWindowModel::SeriesStrip() const {
  return series_.StripText([this](const std::string& text) { return window_.SeriesTextWidth(text); },
                           Designed(MainControl::lbSeries).place.width - 4);
}

StatusTextWidth MainWindowModel::StatusWidth() const {
  return [this](const std::string& text) { return window_.StatusTextWidth(text); };
}

bool MainWindowModel::CloseRequested() {
  SaveRemembered();
  if (writingSupport_) {
    control_.RequestClose();
    return false;
  }
  if (!control_.Running()) {
    // The series ends with the window.
    EndSeries();
    return true;
  }
  // The window closes once the run has stopped; the request on the line is finished first. A
  // close already agreed to is not asked about again.
  // A search writes nothing: it stops without a question.
  if (!control_.ClosePending() &&
      (terminating_ || searching_ ||
       window_.Ask(writing_ ? CloseDuringRunQuestion : CloseDuringIdentificationQuestion))) {
    control_.RequestStop();
    control_.RequestClose();
  }
  return false;
}

void MainWindowModel::TerminationRequested(const std::string& why) {
  if (terminating_) return;
  terminating_ = true;
  terminationText_ = why;
  control_.RequestStop();
  control_.RequestClose();
  // A notice or a dialog waiting for the operator would hold the run (or the file choice) open.
  window_.CloseModalWindows();
  if (!control_.Running() && !writingSupport_) {
    LogTermination();
    Close();
  }
}

bool MainWindowModel::SessionEndQueried() {
  if (!control_.Running() && !writingSupport_) return true;
  TerminationRequested(SessionEndingText);
  return false;
}

void MainWindowModel::EndingNow() {
  LogTermination();
  if (!system_.Run().Running()) return;
  RunRecord record = system_.Run().LastRecord();
  record.verdict = {RunEnd::Error, FailureKind::General, std::nullopt, {}, {}};
  record.message = terminationText_;
  record.ended = NowText();
  WriteRecordBeside(record, system_.Log().LogFolder());
}

void MainWindowModel::LogTermination() {
  if (terminationText_.empty() || terminationLogged_) return;
  terminationLogged_ = true;
  system_.Log().WriteLog(terminationText_);
}

void MainWindowModel::Close() {
  EndSeries();
  SaveRemembered();
  window_.CloseWindow();
}

void MainWindowModel::SaveRemembered() {
  const LineChoices choices = window_.Choices();
  remembered_.port = choices.port;
  remembered_.speed = choices.speed;
  remembered_.address = choices.address;
  remembered_.extendedView = view_.Extended();
  SaveChoices(store_, remembered_);
}

}  // namespace velmo
