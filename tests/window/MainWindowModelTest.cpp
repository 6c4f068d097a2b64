// The window's decisions without a toolkit: a fake view that records what it was told and answers
// the dialogs as a test scripts them, over a whole system whose port leads to a virtual meter in
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/window/DocumentDialogStart.h"
#include "app/window/MainWindowModel.h"
#include "app/window/RunOutcomeTexts.h"
#include "app/window/SearchPlansAndTexts.h"
#include "app/window/VersionText.h"
#include "app/window/WindowTexts.h"
#include "common/CodePage.h"
#include "common/OperationLog.h"
#include "common/Sha256.h"
#include "common/Unicode.h"
#include "meter/RegisterMap.h"
#include "plan/VirtualMeter.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "run/SeriesDocument.h"
#include "run/VelmoSystem.h"
#include "tests/support/Files.h"
#include "tests/support/LargeRecord.h"
#include "tests/support/TempDir.h"
#ifndef _WIN32
#include "tests/support/SimProcess.h"
#endif

namespace velmo {
namespace {

using testing::TempDir;

class MemoryStore : public ChoiceStore {
 public:
  std::optional<std::string> Read(const std::string& name) const override {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void Write(const std::string& name, const std::string& value) override { values[name] = value; }
  std::map<std::string, std::string> values;
};

class LinesView : public LogView {
 public:
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void DeleteFirstLine() override { lines.erase(lines.begin()); }
  void AppendLine(const std::string& line) override { lines.push_back(line); }
  bool Holds(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// Records what the model shows; answers questions and the file dialog as scripted. `during` runs
// on every message pass of a run (the link's waits, the run's steps): the operator's hands.
class FakeWindow : public MainWindowView {
 public:
  void ShowPorts(const PortBoxContents& box) override {
    ports = box;
    choices.port = box.text;
  }
  LineChoices Choices() const override { return choices; }
  void ShowChoices(const LineChoices& shown) override { choices = shown; }
  void ShowStartCaption(const std::string& text) override { caption = text; }
  void ShowStatus(const StatusLine& shown) override { status = shown; }
  void ShowProgress(const ProgressBar& shown) override {
    progress = shown;
    progressShown = true;
  }
  void HideProgress() override { progressShown = false; }
  void ShowSeries(const std::string& text) override { series = text; }
  // A strip roomy enough for the whole text; WindowSeriesTest shortens it.
  int SeriesTextWidth(const std::string& text) const override {
    return 4 * static_cast<int>(DecodeUtf8(text).size());
  }
  void ShowVersion(const std::string& text) override { version = text; }
  int ClientHeight() const override { return height; }
  void ShowView(const ViewState::Size& size, bool isExtended) override {
    width = size.width;
    height = size.height;
    extended = isExtended;
  }
  LogView& LogArea() override { return log; }
  bool Ask(const std::string& question) override {
    questions.push_back(question);
    if (!answers.empty()) {
      const bool next = answers.front();
      answers.erase(answers.begin());
      return next;
    }
    return answer;
  }
  std::optional<std::size_t> ChooseItem(const std::string& question,
                                        const std::vector<std::string>& items) override {
    choiceQuestions.push_back(question);
    choiceItems = items;
    return choice;
  }
  void ShowNotice(const Notice& notice) override {
    if (onNotice) onNotice(notice);
    notices.push_back(notice);
  }
  void PrepareNotice() override { ++noticePrepared; }
  void ShowGeneralError(const std::string& text) override { generalErrors.push_back(text); }
  void FocusControl(MainControl control) override { focused.push_back(control); }
  std::optional<std::filesystem::path> ChooseDocument(const DocumentDialogStart& start) override {
    dialogFolders.push_back(start.folder);
    dialogFiles.push_back(start.file);
    captionInDialog = caption;
    if (onChoose) onChoose();
    return document;
  }
  void ProcessMessages() override {
    ++passes;
    if (during) during();
  }
  void CloseModalWindows() override { ++modalsClosed; }
  std::optional<ProtocolParty> AskProtocolParty(const ProtocolParty& filled) override {
    partyFilled.push_back(filled);
    return partyGiven;
  }
  bool OpenInBrowser(const std::filesystem::path& file) override {
    opened.push_back(file);
    statusWhenOpened = status.whole;
    return browserOpens;
  }
  bool OpenFolder(const std::filesystem::path& file) override {
    foldersOpened.push_back(file);
    return folderOpens;
  }
  void RepaintNow() override {
    if (repaints++ == 0) {
      passesBeforeRepaint = passes;
      captionAtRepaint = caption;
    }
  }
  void CloseWindow() override { ++closed; }

  LineChoices choices;
  PortBoxContents ports;
  std::string caption, captionInDialog, captionAtRepaint, version, series;
  StatusLine status;
  ProgressBar progress;
  bool progressShown = false;
  int width = 0, height = DesignedClientHeight;
  bool extended = false;
  LinesView log;
  bool answer = false;
  std::vector<bool> answers;  // the next questions' answers, in turn; then `answer`
  std::vector<std::string> questions, generalErrors, dialogFolders, dialogFiles;
  std::vector<MainControl> focused;
  std::vector<Notice> notices;
  std::optional<std::filesystem::path> document;
  std::vector<std::string> choiceQuestions, choiceItems;
  std::optional<std::size_t> choice;
  std::vector<std::filesystem::path> opened, foldersOpened;
  bool browserOpens = true, folderOpens = true;
  int repaints = 0, passesBeforeRepaint = -1;
  std::string statusWhenOpened;
  std::vector<ProtocolParty> partyFilled;  // what each question about the protocol's header showed
  std::optional<ProtocolParty> partyGiven = ProtocolParty{};
  std::function<void()> onChoose, during;
  std::function<void(const Notice&)> onNotice;  // at the moment a notice is shown, before it is
  int noticePrepared = 0, passes = 0, modalsClosed = 0, closed = 0;
};

// Whole paths, as the file dialog and a drop give them (on Windows the source folder's path has no
// drive).
std::filesystem::path ExampleFile(const char* name) {
  return std::filesystem::absolute(std::filesystem::path(VELMO_SOURCE_DIR) / "examples" / name);
}
const std::filesystem::path Example = ExampleFile("substation.json");

class MainWindowModelTest : public ::testing::Test {
 protected:
  MainWindowModelTest() : system_(std::make_unique<InMemorySerialPort>(meter_)) {
    system_.Log().SetProgramFile(PathText(dir_ / "VelmoConfigurator"));
    system_.RunWaits().linkPauses = 0;
    window_.choices = {"COM3", "19200", 1};
    store_.values[PortChoiceName] = "COM3";
  }

  MainWindowModel& Model() {
    if (!model_) {
      model_ = std::make_unique<MainWindowModel>(system_, window_, store_, [this](RunRequest& request) {
        ++plans;
        request.plannedRequests = 102;
      });
      model_->Create();
      model_->SetPortSource([] { return std::vector<std::string>{"COM3", "COM4", "COM5", "COM7"}; });
    }
    return *model_;
  }

  // The day's log file as the run wrote it (the ANSI code page; the texts compared are ASCII or
  // looked for through the view).
  std::string LogFile() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Protocols"))
      if (entry.path().extension() == ".log") {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      }
    return {};
  }
  std::vector<std::filesystem::path> Records() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Protocols", ec))
      if (entry.path().extension() == ".json") out.push_back(entry.path());
    return out;
  }
  std::string OnlyRecord() const {
    const auto records = Records();
    if (records.size() != 1) return "(" + std::to_string(records.size()) + " records)";
    std::ifstream in(records[0], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempDir dir_;
  VirtualMeter meter_;
  VelmoSystem system_;
  FakeWindow window_;
  MemoryStore store_;
  std::unique_ptr<MainWindowModel> model_;
  int plans = 0;
};

TEST_F(MainWindowModelTest, CreationLogsTheStartLineToTheFileOnlyAndShowsWhatWasRemembered) {
  const std::filesystem::path schemes = dir_ / "schemes";
  std::filesystem::create_directory(schemes);
  std::ofstream(schemes / "last.json") << "{}";
  store_.values = {{PortChoiceName, "COM7"},
                   {SpeedChoiceName, "9600"},
                   {AddressChoiceName, "12"},
                   {ExtendedViewChoiceName, "1"},
                   {DocumentFolderChoiceName, PathText(schemes)},
                   {DocumentChoiceName, PathText(schemes / "last.json")}};
  MainWindowModel& model = Model();

  EXPECT_EQ(window_.choices.port, "COM7");
  EXPECT_EQ(window_.choices.speed, "9600");
  EXPECT_EQ(window_.choices.address, 12);
  EXPECT_TRUE(window_.extended);
  EXPECT_EQ(window_.width, DesignedClientWidth);
  EXPECT_EQ(window_.caption, "Старт");
  EXPECT_EQ(window_.version, std::string("Версия: ") + VELMO_VERSION_TEXT);
  EXPECT_EQ(GetVersionText(), window_.version);
  // The start line names the version and goes to the file, not the view.
  EXPECT_NE(LogFile().find("VelmoConfigurator"), std::string::npos);
  EXPECT_NE(LogFile().find(VELMO_VERSION_TEXT), std::string::npos);
  EXPECT_TRUE(window_.log.lines.empty());
  // The link's waits pump the window.
  ASSERT_TRUE(system_.Link().ProcessMessages);
  system_.Link().ProcessMessages();
  EXPECT_EQ(window_.passes, 1);

  model.Shown();
  model.Shown();
  EXPECT_EQ(window_.noticePrepared, 1);
  // A focus to be seen from the start: on Start, where Enter starts.
  EXPECT_EQ(window_.focused, std::vector<MainControl>{MainControl::btnStart});
  // The file dialog opens where the last document was, with that document chosen.
  model.StartClicked();
  EXPECT_EQ(window_.dialogFolders, std::vector<std::string>{PathText(schemes)});
  EXPECT_EQ(window_.dialogFiles, std::vector<std::string>{"last.json"});

  model_.reset();
  EXPECT_EQ(system_.Log().View(), nullptr);
  EXPECT_FALSE(system_.Link().ProcessMessages);
}

// The file dialog's image is painted over before the run holds the window: the repaint comes
// after the dialog and before the run's first message pass, with the run's caption on Start.
TEST_F(MainWindowModelTest, ARunBeginsWithTheWindowRepaintedAfterTheDialog) {
  MainWindowModel& model = Model();
  window_.document = Example;
  int passesAtDialog = -1, repaintsAtDialog = -1;
  window_.onChoose = [&] {
    passesAtDialog = window_.passes;
    repaintsAtDialog = window_.repaints;
  };
  model.StartClicked();
  ASSERT_EQ(Records().size(), 1u);
  EXPECT_EQ(repaintsAtDialog, 0);
  EXPECT_EQ(window_.passesBeforeRepaint, passesAtDialog);
  EXPECT_EQ(window_.captionAtRepaint, "Стоп");
  EXPECT_GT(window_.passes, passesAtDialog);
}

// The dialog never opens among the program's own files (the schema, the log folder), and a
// remembered folder that is gone is no place to start either: the user's home folder instead.
TEST_F(MainWindowModelTest, TheFileDialogNeverStartsInTheProgramsFolder) {
  const std::string programFolder = system_.Log().ProgramFolder();
  std::error_code ec;
  const char* home = std::getenv("HOME");
  if (home == nullptr || !std::filesystem::is_directory(PathFromText(home), ec))
    home = std::getenv("USERPROFILE");
  const std::string homeFolder =
      home != nullptr && std::filesystem::is_directory(PathFromText(home), ec) ? home : "";
  for (const std::string& folder : {std::string(), programFolder, PathText(dir_ / "gone")}) {
    SCOPED_TRACE(folder);
    RememberedChoices remembered;
    remembered.documentFolder = folder;
    remembered.document = PathText(dir_ / "Schema1.json");
    const DocumentDialogStart start = DialogStart(remembered, programFolder);
    EXPECT_EQ(start.folder, homeFolder);
    EXPECT_EQ(start.file, "");
  }
  // A remembered document that is gone is not chosen; its folder still is the place.
  std::filesystem::create_directory(dir_ / "schemes");
  RememberedChoices remembered;
  remembered.documentFolder = PathText(dir_ / "schemes");
  remembered.document = PathText(dir_ / "schemes" / "gone.json");
  EXPECT_EQ(DialogStart(remembered, programFolder).folder, PathText(dir_ / "schemes"));
  EXPECT_EQ(DialogStart(remembered, programFolder).file, "");
}

TEST_F(MainWindowModelTest, AWholeRunFromStart) {
  MainWindowModel& model = Model();
  window_.document = Example;
  window_.choices.port = "COM3";
  std::vector<std::string> captions;
  window_.during = [&] {
    if (captions.empty() || captions.back() != window_.caption) captions.push_back(window_.caption);
  };

  model.StartClicked();

  // "Стоп" only once the run has started: the file dialog is open under "Старт".
  EXPECT_EQ(window_.captionInDialog, "Старт");
  EXPECT_EQ(captions, std::vector<std::string>{"Стоп"});
  EXPECT_EQ(window_.caption, "Старт");
  EXPECT_FALSE(model.Running());
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].kind, NoticeKind::Information);
  EXPECT_EQ(window_.notices[0].text, "Операция завершена");
  EXPECT_EQ(window_.notices[0].detail, "ВЕЛМО-307 № 12345678, схема substation.json");
  EXPECT_EQ(NoticeDisplayText(window_.notices[0]),
            "Операция завершена\rВЕЛМО-307 № 12345678, схема substation.json");
  EXPECT_TRUE(window_.generalErrors.empty());
  // The plan gave the total; after the run the bar stays full and the status line says it is done.
  EXPECT_EQ(plans, 1);
  EXPECT_EQ(window_.progress.total, 102);
  EXPECT_EQ(window_.progress.done, 102);
  EXPECT_EQ(window_.progress.text, "102 из 102");
  EXPECT_TRUE(window_.progressShown);
  EXPECT_EQ(window_.progress.ending, RunEnding::Done);
  EXPECT_EQ(window_.status.shown, "Готово: ВЕЛМО-307 №\u00A012345678, substation.json");
  EXPECT_EQ(window_.status.whole, "Готово: ВЕЛМО-307 №\u00A012345678, " + PathText(Example));
  EXPECT_EQ(window_.status.ending, RunEnding::Done);
  EXPECT_EQ(meter_.Requests().size(), 102u);
  // The status line shows the file name where a status holds the document's path.
  EXPECT_TRUE(window_.log.Holds("Чтение файла " + PathText(Example)));
  // The record names the program and its version; the choices and the document's folder are kept.
  EXPECT_NE(OnlyRecord().find(std::string("\"program\": \"VelmoConfigurator ") + VELMO_VERSION_TEXT + "\""),
            std::string::npos)
      << OnlyRecord();
  EXPECT_NE(OnlyRecord().find("\"outcome\": \"completed\""), std::string::npos);
  EXPECT_EQ(store_.values[PortChoiceName], "COM3");
  EXPECT_EQ(store_.values[DocumentFolderChoiceName], PathText(Example.parent_path()));
  EXPECT_EQ(window_.closed, 0);
}

// A notice waits for the operator, who may never close it (the program killed, the display
// gone, the power cut): the run's trace is complete before it shows. The day's log holds the
// run's last line, the record is on disk and the port is let go.
TEST_F(MainWindowModelTest, TheRunsTraceIsSafeBeforeItsNoticeShows) {
  struct Case {
    const char* name;
    int refused;  // the register the meter refuses (exception 2); 0: none
    NoticeKind kind;
    const char* outcome;
  } cases[] = {{"completed", 0, NoticeKind::Information, "completed"},
               {"refused", 258, NoticeKind::Error, "failed"}};
  MainWindowModel& model = Model();
  window_.document = Example;
  for (const Case& c : cases) {
    for (const std::filesystem::path& record : Records()) std::filesystem::remove(record);
    meter_.Profile().refuse.clear();
    // Another meter each time: none is one the series has done already.
    meter_.Profile().serial = std::string("0000000") + c.name[0];
    if (c.refused != 0) meter_.Profile().refuse[static_cast<std::uint16_t>(c.refused)] = 2;
    std::vector<std::string> records;
    std::string logAtNotice;
    bool portOpen = true;
    window_.onNotice = [&](const Notice&) {
      for (const std::filesystem::path& record : Records()) records.push_back(testing::ReadFile(record));
      logAtNotice = LogFile();
      portOpen = system_.Link().IsOpen();
    };
    window_.notices.clear();
    model.StartClicked();
    ASSERT_EQ(window_.notices.size(), 1u) << c.name;
    EXPECT_EQ(window_.notices[0].kind, c.kind) << c.name;
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_NE(records[0].find(std::string("\"outcome\": \"") + c.outcome + "\""), std::string::npos)
        << c.name;
    // Nothing of the run is logged after its notice: the failure's line carries the moment it
    // happened, not that of the notice's closing.
    EXPECT_EQ(logAtNotice, LogFile()) << c.name;
    if (c.refused != 0) {
      EXPECT_NE(logAtNotice.find(CodePage::Ansi().ToBytes(window_.notices[0].text)), std::string::npos)
          << c.name;
    }
    EXPECT_FALSE(portOpen) << c.name;
  }
  window_.onNotice = nullptr;
}

#ifndef _WIN32
// The same on a real line: while the notice waits, another program opens the port the run used
// (the run held it exclusively while it ran).
TEST(MainWindowOnTheLine, ThePortIsFreeForOthersWhileTheNoticeWaits) {
  for (const bool refused : {false, true}) {
    std::vector<std::string> options{"--serial", "00000042"};
    if (refused) options.insert(options.end(), {"--refuse", "258:2"});
    testing::SimProcess sim(options);
    ASSERT_FALSE(sim.Path().empty());
    TempDir dir;
    VelmoSystem system;
    system.Log().SetProgramFile(PathText(dir / "VelmoConfigurator"));
    FakeWindow window;
    window.document = ExampleFile("minimal.json");
    MemoryStore store;
    MainWindowModel model(system, window, store, {});
    model.Create();
    window.choices = {sim.Path(), "19200", 1};
    model.SetPortSource([&sim] { return std::vector<std::string>{sim.Path()}; });
    std::optional<SerialPort::OpenOutcome> other;
    std::size_t records = 0;
    window.onNotice = [&](const Notice&) {
      const std::unique_ptr<SerialPort> port = MakeSystemSerialPort();
      other = port->Open({sim.Path(), 19200});
      port->Close();
      for (const auto& entry : std::filesystem::directory_iterator(dir / "Protocols"))
        records += entry.path().extension() == ".json" ? 1 : 0;
    };
    model.StartClicked();
    ASSERT_EQ(window.notices.size(), 1u) << refused;
    EXPECT_EQ(window.notices[0].kind, refused ? NoticeKind::Error : NoticeKind::Information);
    ASSERT_TRUE(other.has_value()) << refused;
    EXPECT_EQ(*other, SerialPort::OpenOutcome::Ok) << refused;
    EXPECT_EQ(records, 1u) << refused;
  }
}
#endif

TEST_F(MainWindowModelTest, StatusLineShowsTheFileNameAndKeepsThePathForItsTooltip) {
  MainWindowModel& model = Model();
  window_.document = Example;
  std::optional<StatusLine> reading;
  window_.during = [&] {
    if (!reading && window_.status.whole.rfind("Чтение файла ", 0) == 0) reading = window_.status;
  };
  model.StartClicked();
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->shown, "Чтение файла substation.json");
  EXPECT_EQ(reading->whole, "Чтение файла " + PathText(Example));
  EXPECT_TRUE(reading->Shortened());
}

TEST_F(MainWindowModelTest, StartEndsWithoutARunWhenTheDialogIsCancelledOrTheDocumentCannotBeRead) {
  MainWindowModel& model = Model();
  model.StartClicked();  // cancelled
  EXPECT_EQ(window_.dialogFolders.size(), 1u);
  EXPECT_EQ(window_.caption, "Старт");
  EXPECT_TRUE(window_.log.lines.empty());
  EXPECT_TRUE(Records().empty());

  // A document that cannot be read: the general error handler, the button back to Start, and
  // the status line names the step.
  window_.document = dir_ / "nothing.json";
  model.StartClicked();
  ASSERT_EQ(window_.generalErrors.size(), 1u);
  EXPECT_NE(window_.generalErrors[0].find("nothing.json"), std::string::npos);
  EXPECT_EQ(window_.caption, "Старт");
  EXPECT_FALSE(model.Running());
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_EQ(window_.status.shown, "Ошибка на шаге: Чтение файла nothing.json");
  EXPECT_EQ(window_.status.ending, RunEnding::Failed);
  EXPECT_FALSE(window_.progressShown);
}

// A box a run cannot use is said at Start, before the file dialog, and gets the focus; a drop
// passes the same check before its question.
TEST_F(MainWindowModelTest, ChoicesARunCannotUseAreCaughtBeforeTheDialog) {
  const std::filesystem::path device = dir_ / "ttyTest";
  std::ofstream(device) << "";
  struct Case {
    std::string port, speed;
    int address;
    const char* text;  // empty: the choices are usable
    MainControl box;
  };
  const Case cases[] = {
      {"", "19200", 1, "Не выбран COM порт", MainControl::cbCOM},
      {"  ", "19200", 1, "Не выбран COM порт", MainControl::cbCOM},
      {"ttyUSB99", "19200", 1, "Порт \"ttyUSB99\" не найден", MainControl::cbCOM},
      {PathText(dir_ / "ttyGone"), "19200", 1, "", MainControl::cbCOM},
      {"COM3", "19 200", 1, "Скорость \"19 200\" — не число", MainControl::cbSpeed},
      {"COM3", "19200x", 1, "Скорость \"19200x\" — не число", MainControl::cbSpeed},
      {"COM3", "", 1, "Скорость \"\" — не число", MainControl::cbSpeed},
      {"COM3", "7", 1, "Недопустимая скорость 7", MainControl::cbSpeed},
      {"COM3", "49", 1, "Недопустимая скорость 49", MainControl::cbSpeed},
      {"COM3", "4000001", 1, "Недопустимая скорость 4000001", MainControl::cbSpeed},
      {"COM3", "99999999999999999999", 1, "Недопустимая скорость 99999999999999999999", MainControl::cbSpeed},
      {"COM3", "-19200", 1, "Недопустимая скорость -19200", MainControl::cbSpeed},
      {"COM3", "19200", 256, "Недопустимый адрес 256", MainControl::SpinEdit1},
      {"COM3", "19200", -1, "Недопустимый адрес -1", MainControl::SpinEdit1},
      // Usable: the limits, a plus, a typed device path that exists.
      {"COM3", "50", 0, nullptr, MainControl::cbCOM},
      {"COM5", "+4000000", 255, nullptr, MainControl::cbCOM},
      {PathText(device), "19200", 1, nullptr, MainControl::cbCOM},
  };
  MainWindowModel& model = Model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port + " / " + c.speed + " / " + std::to_string(c.address));
    // A device path that is not there is as missing as a COM name that is not listed.
    const std::string text = c.text == nullptr ? ""
                             : *c.text != 0    ? c.text
                                               : "Порт \"" + c.port + "\" не найден";
    for (const bool dropped : {false, true}) {
      window_ = FakeWindow{};
      window_.choices = {c.port, c.speed, c.address};
      if (dropped)
        model.DocumentsDropped({Example});
      else
        model.StartClicked();
      if (c.text == nullptr) {
        EXPECT_TRUE(window_.notices.empty());
        EXPECT_EQ(window_.dialogFolders.size() + window_.questions.size(), 1u);
        continue;
      }
      ASSERT_EQ(window_.notices.size(), 1u);
      EXPECT_EQ(window_.notices[0].kind, NoticeKind::Error);
      EXPECT_EQ(window_.notices[0].text, text);
      EXPECT_FALSE(window_.notices[0].detail.empty());
      EXPECT_EQ(window_.focused, std::vector<MainControl>{c.box});
      EXPECT_TRUE(window_.dialogFolders.empty());
      EXPECT_TRUE(window_.questions.empty());
    }
  }
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_TRUE(window_.log.lines.empty());
}

// The second line of a failure notice: the cause and what to check, under the run's own text.
TEST_F(MainWindowModelTest, FailureNoticesSayTheCauseOnASecondLine) {
  MainWindowModel& model = Model();
  window_.document = Example;
  window_.choices.port = "COM3";
  system_.RunWaits().firstByteTimeout = 20;
  system_.RunWaits().attemptCount = 2;

  meter_.Profile().silent = true;
  model.StartClicked();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Нет ответа");
  EXPECT_EQ(window_.notices[0].detail,
            "Прибор не ответил: порт COM3, скорость 19200, адрес 1, ожидание 20 мс, попыток 2. Проверьте "
            "кабель, скорость и адрес прибора (Найти прибор: Ctrl+F).");
  // Silent at the identification: the search is offered (declined here).
  EXPECT_EQ(window_.questions, std::vector<std::string>{FindAfterSilenceQuestion(1)});
  EXPECT_EQ(window_.status.shown, "Ошибка на шаге: Определение типа прибора");
  EXPECT_EQ(window_.status.ending, RunEnding::Failed);
  EXPECT_EQ(window_.progress.ending, RunEnding::Failed);

  // Refused in the middle of the writes: which block, and that the ones before it are written.
  meter_.Profile().silent = false;
  const MeterBlock refused = WritableBlocks()[4];
  meter_.Profile().refuse[refused.reg] = 2;
  window_.notices.clear();
  model.StartClicked();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].kind, NoticeKind::Error);
  EXPECT_EQ(window_.notices[0].text.find('\r'), std::string::npos) << "the run's own text stays one line";
  EXPECT_EQ(window_.notices[0].detail.rfind("Прибор отказал в записи блока \"", 0), 0u)
      << window_.notices[0].detail;
  EXPECT_NE(window_.notices[0].detail.find("(регистр " + std::to_string(refused.reg) +
                                           "). Записано блоков до него: 4 — прибор настроен частично, "
                                           "повторите операцию."),
            std::string::npos)
      << window_.notices[0].detail;
  EXPECT_EQ(window_.status.ending, RunEnding::Failed);

  // The first write refused (the meter not in test mode): nothing was written.
  meter_.Profile().refuse = {{WritableBlocks()[0].reg, 4}};
  window_.notices.clear();
  model.StartClicked();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Переведите прибор в режим \"Тест\" и повторите операцию");
  EXPECT_NE(window_.notices[0].detail.find("В прибор ничего не записано."), std::string::npos)
      << window_.notices[0].detail;

  // A value the meter does not take: a repeat is refused again, the scheme is what to check.
  meter_.Profile().refuse = {{refused.reg, 3}};
  window_.notices.clear();
  model.StartClicked();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_NE(
      window_.notices[0].detail.find("). Прибор не принял значение: проверьте его в схеме substation.json. "
                                     "Записано блоков до него: 4 — прибор настроен частично."),
      std::string::npos)
      << window_.notices[0].detail;
  EXPECT_EQ(window_.notices[0].detail.find("повторите"), std::string::npos) << window_.notices[0].detail;
  meter_.Profile().refuse.clear();

  // A text that is not JSON: where the reader stopped.
  const std::filesystem::path broken = dir_ / "broken.json";
  std::ofstream(broken, std::ios::binary) << "{\n  \"code\": 1,\n  \"rustest\" 5\n}";
  window_.document = broken;
  window_.notices.clear();
  model.StartClicked();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Ошибка парсинга");
  EXPECT_EQ(window_.notices[0].detail, "Чтение документа остановилось на строке 3, в столбце 13.");
  EXPECT_EQ(window_.status.shown, "Ошибка на шаге: Чтение файла broken.json");
}

// A document that is no JSON: the notice says where the reader stopped as the run found it, not
// by reading the file again, which may be gone or changed by then.
TEST_F(MainWindowModelTest, ASyntaxFailureIsPlacedByTheRunNotByTheFileReadAgain) {
  const std::filesystem::path document = dir_ / "gone.json";
  std::string bytes;
  // The plan reads the document once and hands its bytes to the run; then the file goes.
  MainWindowModel model(system_, window_, store_, [&](RunRequest& request) {
    request.documentBytes = bytes;
    std::filesystem::remove(request.document);
  });
  model.Create();
  model.SetPortSource([] { return std::vector<std::string>{"COM3"}; });
  window_.document = document;
  struct Case {
    const char* bytes;
    const char* detail;
  } cases[] = {
      {"{\n  \"code\": 1,\n  \"rustest\" 5\n}", "Чтение документа остановилось на строке 3, в столбце 13."},
      {"{}", "Файл короче четырёх байт: это не документ JSON."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    bytes = c.bytes;
    std::ofstream(document, std::ios::binary) << bytes;
    window_.notices.clear();
    model.StartClicked();
    EXPECT_FALSE(std::filesystem::exists(document));
    ASSERT_EQ(window_.notices.size(), 1u);
    EXPECT_EQ(window_.notices[0].kind, NoticeKind::Error);
    EXPECT_EQ(window_.notices[0].text, "Ошибка парсинга");
    EXPECT_EQ(window_.notices[0].detail, c.detail);
    EXPECT_EQ(window_.status.shown, "Ошибка на шаге: Чтение файла gone.json");
  }
}

// A port that will not open, saying why as the system would (or nothing).
class RefusingPort : public SerialPort {
 public:
  explicit RefusingPort(OpenProblem problem) : problem_(std::move(problem)) {}
  OpenOutcome Open(const SerialLineSettings&) override { return OpenOutcome::OpenFailed; }
  OpenProblem LastOpenProblem() const override { return problem_; }
  bool IsOpen() const override { return false; }
  void Close() override {}
  ReadOutcome ReadByte(std::uint8_t&) override { return ReadOutcome::Failed; }
  bool WaitReadable(std::chrono::steady_clock::time_point) override { return true; }
  bool Write(const std::uint8_t*, std::size_t) override { return false; }
  SerialFailure LastFailure() const override { return {}; }

 private:
  OpenProblem problem_;
};

// Where the system's code page has no Cyrillic, the completion notice says that some texts went
// into the meter with characters replaced, and in which code page.
TEST(MainWindowCodePage, TheCompletionNoticeSaysTextsWentInWithCharactersReplaced) {
  TempDir dir;
  VirtualMeter meter;
  const CodePage western("CP1252");
  VelmoSystem system(std::make_unique<InMemorySerialPort>(meter), SystemLocalTime, western);
  system.Log().SetProgramFile(PathText(dir / "VelmoConfigurator"));
  system.RunWaits().linkPauses = 0;
  FakeWindow window;
  window.document = Example;
  window.choices = {"COM3", "19200", 1};
  MemoryStore store;
  store.values[PortChoiceName] = "COM3";
  MainWindowModel model(system, window, store, {});
  model.Create();
  model.SetPortSource([] { return std::vector<std::string>{"COM3"}; });
  model.StartClicked();
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0].text, CompletionText);
  EXPECT_NE(window.notices[0].detail.find(
                "\rНекоторые тексты записаны в прибор с заменой символов на \"?\" (кодовая страница CP1252)"),
            std::string::npos)
      << window.notices[0].detail;
  EXPECT_FALSE(system.Run().LastRecord().replacedTexts.empty());
}

// The port's reason is said once: under the run's own text when the system gave one, and the
// window's general guess only when it did not.
TEST(MainWindowPortNotOpen, TheNoticeSaysTheReasonOnce) {
  struct Case {
    OpenProblem problem;
    const char* text;
    const char* detail;
  } cases[] = {
      {{OpenProblem::Kind::Busy, 0, {}},
       "Порт не открыт\rпорт занят другой программой",
       "Порт COM3 не открылся."},
      {{OpenProblem::Kind::Missing, 0, {}},
       "Порт не открыт\rпорта нет в системе (адаптер отключён?)",
       "Порт COM3 не открылся."},
      {{OpenProblem::Kind::None, 0, {}},
       "Порт не открыт",
       "Порт COM3 не открылся: он занят другой программой, отсутствует или нет прав на доступ."},
  };
  for (const Case& c : cases) {
    TempDir dir;
    VelmoSystem system(std::make_unique<RefusingPort>(c.problem));
    system.Log().SetProgramFile(PathText(dir / "VelmoConfigurator"));
    FakeWindow window;
    window.document = Example;
    MemoryStore store;
    store.values[PortChoiceName] = "COM3";
    MainWindowModel model(system, window, store, {});
    model.Create();
    model.SetPortSource([] { return std::vector<std::string>{"COM3"}; });
    model.StartClicked();
    ASSERT_EQ(window.notices.size(), 1u) << c.text;
    EXPECT_EQ(window.notices[0].text, c.text);
    EXPECT_EQ(window.notices[0].detail, c.detail);
    EXPECT_EQ(NoticeDisplayText(window.notices[0]), std::string(c.text) + "\r" + c.detail);
  }
}

#ifndef _WIN32
// The adapter pulled out and plugged in again between two Starts (each run opens the port anew
// and lets it go at its end): the simulator of the old one ends (its terminal and the link of the port's name
// go), a new one answers under the same name. The first Start after it configures the meter. An adapter
// pulled out during a run is said in plain words, with what to do.
TEST(MainWindowReplug, TheFirstStartAfterAReplugWorksAndALostAdapterIsSaidPlainly) {
  TempDir dir;
  const std::string port = PathText(dir / "ttyAdapter");
  VelmoSystem system;  // the platform's own serial port
  system.Log().SetProgramFile(PathText(dir / "VelmoConfigurator"));
  system.RunWaits().linkPauses = 0;
  FakeWindow window;
  window.document = ExampleFile("minimal.json");
  window.choices = {port, "19200", 1};
  MemoryStore store;
  store.values[PortChoiceName] = port;
  MainWindowModel model(system, window, store, {});
  model.Create();
  model.SetPortSource([port] { return std::vector<std::string>{port}; });

  std::size_t runRequests = 0;
  {
    testing::SimProcess before({"--link", port, "--serial", "11111111"});
    ASSERT_FALSE(before.Path().empty());
    model.StartClicked();
    ASSERT_EQ(window.notices.size(), 1u);
    EXPECT_EQ(window.notices.back().text, CompletionText);
    runRequests = system.Run().LastRecord().requests.size();
  }
  // Let go with the run's end: the next Start opens the port anew, whatever was plugged in since.
  ASSERT_FALSE(system.Link().IsOpen());
  // Plugged in again; it goes away for good a few requests into the Start after that.
  testing::SimProcess after(
      {"--link", port, "--serial", "22222222", "--hangup-after", std::to_string(runRequests + 3)});
  ASSERT_FALSE(after.Path().empty());
  model.StartClicked();
  ASSERT_EQ(window.notices.size(), 2u);
  EXPECT_EQ(window.notices.back().text, CompletionText) << window.notices.back().text;
  EXPECT_NE(window.notices.back().detail.find("22222222"), std::string::npos);
  EXPECT_EQ(std::count_if(window.log.lines.begin(), window.log.lines.end(),
                          [&port](const std::string& line) {
                            return line.ends_with("открытие порта " + port + " : 19200 : 1 --> успешно");
                          }),
            2);

  window.answer = true;  // the same meter again: written again
  model.StartClicked();
  ASSERT_EQ(window.notices.size(), 3u);
  EXPECT_EQ(window.notices.back().kind, NoticeKind::Error);
  EXPECT_EQ(window.notices.back().text,
            "Порт не открыт\rАдаптер порта " + port +
                " отключён или не найден. Проверьте кабель, подключите адаптер снова, выберите порт заново и "
                "повторите операцию.");
  EXPECT_EQ(window.notices.back().detail, "");
  EXPECT_EQ(window.status.ending, RunEnding::Failed);
  EXPECT_EQ(after.Wait(5000), 0);
}
#endif

// The window never ends a run with no log, no record and no word: with no folder for them the
// run does not start, and a record or log line lost during the run gets a notice of its own.
TEST_F(MainWindowModelTest, ARunWithoutATraceIsRefusedOrToldOf) {
  {
    // A file stands where the log folder goes (on every system: the folder is the one named,
    // with no other to fall back on).
    system_.Log().SetLogFolder(dir_ / "Protocols");
    std::ofstream(dir_ / "Protocols") << "";
    MainWindowModel& model = Model();
    window_.document = Example;
    model.StartClicked();
    ASSERT_EQ(window_.generalErrors.size(), 1u);
    EXPECT_EQ(window_.generalErrors[0].rfind(
                  "Операция не начата: папка журнала " + PathText(dir_ / "Protocols"), 0),
              0u)
        << window_.generalErrors[0];
    EXPECT_TRUE(window_.notices.empty());
    EXPECT_TRUE(meter_.Requests().empty());
    EXPECT_FALSE(model.Running());
  }
  // The folder there at the start and gone once the meter is identified.
  std::filesystem::remove(dir_ / "Protocols");
  window_.during = [&] {
    if (meter_.Requests().size() != 2 || std::filesystem::is_regular_file(dir_ / "Protocols")) return;
    std::filesystem::remove_all(dir_ / "Protocols");
    std::ofstream(dir_ / "Protocols") << "";
  };
  Model().StartClicked();
  ASSERT_EQ(window_.notices.size(), 2u);
  EXPECT_EQ(window_.notices[0].text, "Операция завершена");
  EXPECT_EQ(window_.notices[1].kind, NoticeKind::Error);
  EXPECT_EQ(window_.notices[1].text.rfind("Запись о наладке не сохранена: ", 0), 0u)
      << window_.notices[1].text;
  EXPECT_NE(window_.notices[1].text.find("Журнал записан не полностью"), std::string::npos);
}

// Stop, Esc or a confirmed close in the middle of a run: the run ends between two requests with
// "Операция прервана" and its record says so; a close closes the window only after.
TEST_F(MainWindowModelTest, StopEscAndCloseDuringARun) {
  struct Case {
    const char* name;
    std::function<void(MainWindowModel&, FakeWindow&)> act;
    bool closes;
  };
  const Case cases[] = {
      {"Stop, yes",
       [](MainWindowModel& m, FakeWindow& w) {
         w.answer = true;
         m.StartClicked();
         EXPECT_EQ(w.questions, std::vector<std::string>{StopDuringRunQuestion});
       },
       false},
      {"Esc, yes",
       [](MainWindowModel& m, FakeWindow& w) {
         w.answer = true;
         EXPECT_TRUE(m.KeyDown({EscapeKey}));
         EXPECT_EQ(w.questions, std::vector<std::string>{"Идёт запись настройки в прибор.\nОстановить после "
                                                         "текущего запроса?"});
       },
       false},
      {"close, yes",
       [](MainWindowModel& m, FakeWindow& w) {
         w.answer = true;
         EXPECT_FALSE(m.CloseRequested());
         EXPECT_EQ(w.closed, 0);  // not before the run has stopped
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    VirtualMeter meter;
    VelmoSystem system(std::make_unique<InMemorySerialPort>(meter));
    system.Log().SetProgramFile(PathText(dir / "VelmoConfigurator"));
    system.RunWaits().linkPauses = 0;
    FakeWindow window;
    window.choices = {"COM3", "19200", 1};
    window.document = Example;
    MemoryStore store;
    store.values[PortChoiceName] = "COM3";
    MainWindowModel model(system, window, store, nullptr);
    model.Create();
    model.SetPortSource([] { return std::vector<std::string>{"COM3"}; });
    window.during = [&] {
      if (meter.Requests().size() == 20 && !model.StopRequested()) c.act(model, window);
    };
    model.StartClicked();

    EXPECT_EQ(meter.Requests().size(), 20u);
    ASSERT_EQ(window.notices.size(), 1u);
    // The operator's own stop is no fault: an information notice that the meter is partly
    // configured, under the run's own text.
    EXPECT_EQ(window.notices[0].kind, NoticeKind::Information);
    EXPECT_EQ(window.notices[0].text.rfind("Операция прервана\rПоследний выполненный шаг: ", 0), 0u)
        << window.notices[0].text;
    EXPECT_EQ(window.notices[0].detail,
              "Прибор настроен частично: записанное до остановки осталось в приборе. Повторите операцию.");
    // The status line keeps how it ended, and the bar stays where the run stopped.
    EXPECT_EQ(window.status.ending, RunEnding::Stopped);
    EXPECT_EQ(window.status.shown.rfind("Остановлено после шага: ", 0), 0u) << window.status.shown;
    EXPECT_NE(window.notices[0].text.find(
                  window.status.whole.substr(std::string("Остановлено после шага: ").size())),
              std::string::npos)
        << window.status.whole;
    EXPECT_TRUE(window.progressShown);
    EXPECT_EQ(window.progress.ending, RunEnding::Stopped);
    EXPECT_EQ(window.closed, c.closes ? 1 : 0);
    EXPECT_EQ(window.caption, "Старт");
    EXPECT_EQ(window.progress.total, 0);  // no planner: the total is not known
  }
}

// Esc during a run asks first; No (the default) keeps the run going, and the question is not
// stacked by more presses while it is open.
TEST_F(MainWindowModelTest, EscDuringARunAsksAndANoKeepsTheRunGoing) {
  MainWindowModel& model = Model();
  window_.document = Example;
  int pressed = 0;
  window_.during = [&] {
    if (meter_.Requests().size() == 10 && pressed == 0) {
      ++pressed;
      EXPECT_TRUE(model.KeyDown({EscapeKey}));
    }
  };
  model.StartClicked();
  EXPECT_EQ(window_.questions,
            std::vector<std::string>{"Идёт запись настройки в прибор.\nОстановить после текущего запроса?"});
  EXPECT_EQ(meter_.Requests().size(), 102u);
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Операция завершена");
}

// Стоп asks as Esc does, whichever comes first, and No keeps the write going. Enter during a run
// is no stop: the focus leaves Стоп as the run starts (a second Enter for the next meter of a
// series finds nothing to click) and comes back to Start after it.
TEST_F(MainWindowModelTest, EveryWayToStopAWriteAsksAndEnterClicksNothing) {
  struct Way {
    const char* name;
    std::function<void(MainWindowModel&)> press;
  };
  const Way ways[] = {
      {"Стоп", [](MainWindowModel& m) { m.StartClicked(); }},
      {"Esc", [](MainWindowModel& m) { EXPECT_TRUE(m.KeyDown({EscapeKey})); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    model_.reset();
    meter_.ClearRequests();
    window_ = {};
    window_.choices = {"COM3", "19200", 1};
    MainWindowModel& model = Model();
    window_.document = Example;
    std::vector<MainControl> focusDuring;
    window_.during = [&] {
      if (meter_.Requests().size() != 10 || !window_.questions.empty()) return;
      focusDuring = window_.focused;
      EXPECT_FALSE(model.KeyDown({EnterKey}));  // the focused control's, which is not Стоп
      way.press(model);
    };
    model.StartClicked();
    EXPECT_EQ(focusDuring, std::vector<MainControl>{MainControl::lbStatus});
    EXPECT_EQ(window_.focused.back(), MainControl::btnStart);
    EXPECT_EQ(window_.questions, std::vector<std::string>{StopDuringRunQuestion});
    EXPECT_EQ(meter_.Requests().size(), 102u);
    ASSERT_FALSE(window_.notices.empty());
    EXPECT_EQ(window_.notices.back().text, "Операция завершена");
  }
}

// Before the meter is identified nothing has been written: the question and the stop notice say
// so, and a close during identification asks the same way.
TEST_F(MainWindowModelTest, AStopDuringIdentificationSaysNothingWasWritten) {
  MainWindowModel& model = Model();
  window_.document = Example;
  window_.answer = true;
  window_.during = [&] {
    if (meter_.Requests().size() == 1 && !model.StopRequested()) model.StartClicked();
  };
  model.StartClicked();
  EXPECT_EQ(window_.questions, std::vector<std::string>{StopDuringIdentificationQuestion});
  for (const auto& request : meter_.Requests()) EXPECT_NE(request.function, 16);
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].kind, NoticeKind::Information);
  EXPECT_EQ(window_.notices[0].detail, NothingWrittenText);
  EXPECT_EQ(window_.status.ending, RunEnding::Stopped);

  window_.questions.clear();
  window_.during = [&] {
    if (meter_.Requests().size() == 1 && !model.StopRequested()) {
      EXPECT_FALSE(model.CloseRequested());
    }
  };
  meter_.ClearRequests();
  model.StartClicked();
  EXPECT_EQ(window_.questions, std::vector<std::string>{CloseDuringIdentificationQuestion});
  EXPECT_EQ(window_.closed, 1);
}

TEST_F(MainWindowModelTest, TheCloseQuestionIsAskedOnceAndANoKeepsTheRunGoing) {
  MainWindowModel& model = Model();
  window_.document = Example;
  int closesTried = 0;
  window_.during = [&] {
    if (meter_.Requests().size() == 10 && closesTried == 0) {
      ++closesTried;
      EXPECT_FALSE(model.CloseRequested());  // no: the run goes on
    }
    if (meter_.Requests().size() == 30 && closesTried == 1) {
      ++closesTried;
      window_.answer = true;
      EXPECT_FALSE(model.CloseRequested());  // yes
    }
    if (meter_.Requests().size() == 30 && closesTried == 2) {
      ++closesTried;
      EXPECT_FALSE(model.CloseRequested());  // agreed already: not asked again
    }
  };
  model.StartClicked();
  EXPECT_EQ(window_.questions,
            std::vector<std::string>(2,
                                     "Идёт запись настройки в прибор.\nОстановить после текущего запроса и "
                                     "закрыть окно?"));
  EXPECT_EQ(meter_.Requests().size(), 30u);
  EXPECT_EQ(window_.closed, 1);
  // Idle: a close needs no question and keeps the choices.
  window_.choices.port = "COM4";
  EXPECT_TRUE(model.CloseRequested());
  EXPECT_EQ(store_.values[PortChoiceName], "COM4");
  EXPECT_EQ(window_.questions.size(), 2u);
}

TEST_F(MainWindowModelTest, ADroppedDocumentIsOnlyOffered) {
  MainWindowModel& model = Model();
  const std::filesystem::path minimal = ExampleFile("minimal.json");
  EXPECT_TRUE(model.AcceptsDrop(1));
  EXPECT_FALSE(model.AcceptsDrop(2));
  model.DocumentsDropped({minimal, Example});
  EXPECT_TRUE(window_.questions.empty());

  model.DocumentsDropped({minimal});  // declined
  EXPECT_EQ(window_.questions,
            std::vector<std::string>{"Записать в прибор настройку из файла \"minimal.json\"?"});
  EXPECT_TRUE(meter_.Requests().empty());

  window_.answer = true;
  bool acceptedDuringRun = true;
  window_.during = [&] { acceptedDuringRun = acceptedDuringRun && model.AcceptsDrop(1); };
  model.DocumentsDropped({minimal});
  EXPECT_FALSE(acceptedDuringRun);
  EXPECT_TRUE(window_.dialogFolders.empty());  // no file dialog
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Операция завершена");
  EXPECT_FALSE(meter_.Requests().empty());
}

// A termination signal or the session ending in the middle of a run: the run stops between
// requests, nothing waits for an answer, why is logged after "Операция прервана", the record of
// the stopped run is written, and then the window closes.
TEST_F(MainWindowModelTest, EndingsFromOutsideDuringARun) {
  struct Case {
    const char* name;
    bool session;
  };
  for (const Case c : {Case{"signal", false}, Case{"session", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    VirtualMeter meter;
    VelmoSystem system(std::make_unique<InMemorySerialPort>(meter));
    system.Log().SetProgramFile(PathText(dir / "VelmoConfigurator"));
    system.RunWaits().linkPauses = 0;
    FakeWindow window;
    window.choices = {"COM3", "19200", 1};
    window.document = Example;
    window.answer = true;
    MemoryStore store;
    store.values[PortChoiceName] = "COM3";
    MainWindowModel model(system, window, store, nullptr);
    model.Create();
    model.SetPortSource([] { return std::vector<std::string>{"COM3"}; });
    int asked = 0;
    window.during = [&] {
      if (meter.Requests().size() != 15) return;
      if (c.session) {
        EXPECT_FALSE(model.SessionEndQueried());  // not yet: the run stops first
        EXPECT_FALSE(model.SessionEndQueried());
      } else {
        model.TerminationRequested("Прервано сигналом SIGTERM");
        model.TerminationRequested("Прервано сигналом SIGINT");  // the first one counts
      }
      // A close tried meanwhile asks nothing.
      EXPECT_FALSE(model.CloseRequested());
      ++asked;
    };
    model.StartClicked();

    EXPECT_GE(asked, 1);
    EXPECT_EQ(meter.Requests().size(), 15u);
    EXPECT_TRUE(window.questions.empty());
    EXPECT_TRUE(window.notices.empty());
    EXPECT_EQ(window.modalsClosed, 1);
    EXPECT_EQ(window.closed, 1);
    const std::string why = c.session ? "Прервано завершением сеанса" : "Прервано сигналом SIGTERM";
    ASSERT_FALSE(window.log.lines.empty());
    EXPECT_NE(window.log.lines.back().find(why), std::string::npos) << window.log.lines.back();
    EXPECT_TRUE(window.log.Holds("Операция прервана"));
    EXPECT_FALSE(window.log.Holds("SIGINT"));
    // The stopped run's record.
    std::vector<std::filesystem::path> records;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "Protocols"))
      if (entry.path().extension() == ".json") records.push_back(entry.path());
    ASSERT_EQ(records.size(), 1u);
    std::ifstream in(records[0], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"outcome\": \"stopped\""), std::string::npos) << text.str();
  }
}

TEST_F(MainWindowModelTest, EndingsFromOutsideWhileIdle) {
  MainWindowModel& model = Model();
  // The session may end at once; the window closes when it does end.
  EXPECT_TRUE(model.SessionEndQueried());
  EXPECT_EQ(window_.closed, 0);
  window_.choices.port = "COM5";
  model.TerminationRequested(SessionEndingText);
  EXPECT_EQ(window_.closed, 1);
  EXPECT_EQ(window_.modalsClosed, 1);
  EXPECT_TRUE(window_.log.Holds("Прервано завершением сеанса"));
  EXPECT_EQ(store_.values[PortChoiceName], "COM5");

  // An ending while the file dialog is open: the dialog is closed, nothing runs.
  FakeWindow other;
  other.document = Example;
  MemoryStore otherStore;
  otherStore.values[PortChoiceName] = "COM3";
  VirtualMeter meter;
  VelmoSystem system(std::make_unique<InMemorySerialPort>(meter));
  std::filesystem::create_directory(dir_ / "other");
  system.Log().SetProgramFile(PathText(dir_ / "other" / "VelmoConfigurator"));
  MainWindowModel second(system, other, otherStore, nullptr);
  second.Create();
  second.SetPortSource([] { return std::vector<std::string>{"COM3"}; });
  other.onChoose = [&] { second.TerminationRequested("Прервано сигналом SIGINT"); };
  second.StartClicked();
  EXPECT_TRUE(meter.Requests().empty());
  EXPECT_EQ(other.closed, 1);
}

TEST_F(MainWindowModelTest, KeysToggleTheViewAndEscIsTheControlsWhileIdle) {
  MainWindowModel& model = Model();
  EXPECT_FALSE(window_.extended);
  EXPECT_EQ(window_.width, 270);
  EXPECT_TRUE(model.KeyDown({'L', true, true}));
  EXPECT_TRUE(window_.extended);
  EXPECT_EQ(window_.width, 758);
  window_.height = 500;  // the operator made it taller
  EXPECT_FALSE(model.KeyDown({'L', true, false}));
  EXPECT_TRUE(model.KeyDown({'L', true, true}));
  EXPECT_EQ(window_.height, DesignedClientHeight);
  EXPECT_FALSE(model.KeyDown({EscapeKey}));
  // The view is remembered with the other choices.
  EXPECT_TRUE(model.KeyDown({'L', true, true}));
  model.CloseRequested();
  EXPECT_EQ(store_.values[ExtendedViewChoiceName], "1");
}

TEST_F(MainWindowModelTest, SchemaCommandWritesBesideTheProgramOrSaysWhyNot) {
  MainWindowModel& model = Model();
  model.SchemaClicked();
  const std::string file = PathText(dir_ / "Schema1.json");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "Schema1.json"));
  EXPECT_EQ(window_.status.shown, "Схема записана: Schema1.json");
  EXPECT_EQ(window_.status.whole, "Схема записана: " + file);
  EXPECT_TRUE(window_.log.Holds("Схема записана: " + file));
  EXPECT_TRUE(window_.generalErrors.empty());

  // A folder where the file should be: the general error handler, nothing logged.
  std::filesystem::remove(dir_ / "Schema1.json");
  std::filesystem::create_directory(dir_ / "Schema1.json");
  const std::size_t lines = window_.log.lines.size();
  model.SchemaClicked();
  ASSERT_EQ(window_.generalErrors.size(), 1u);
  EXPECT_EQ(window_.log.lines.size(), lines);
}

// The schema is written as every file on the operator's word: never through a link or over one of
// the program's own files; the schema written there before is written again without a word, and
// another file of its name is replaced only when the operator agrees.
TEST_F(MainWindowModelTest, TheSchemaNeverReplacesWhatIsNotItsOwnUnasked) {
  MainWindowModel& model = Model();
  const std::filesystem::path schema = dir_ / "Schema1.json";
  model.SchemaClicked();
  const std::string own = testing::ReadFile(schema);
  ASSERT_FALSE(own.empty());
  const std::string question = ReplaceFileQuestion(PathText(schema));

  // Written again over itself: no question.
  model.SchemaClicked();
  EXPECT_TRUE(window_.questions.empty());
  EXPECT_EQ(testing::ReadFile(schema), own);

  // Another file there: asked; a no leaves it, a yes replaces it.
  for (const bool yes : {false, true}) {
    testing::WriteFile(schema, "the operator's notes");
    window_.answer = yes;
    window_.questions.clear();
    model.SchemaClicked();
    EXPECT_EQ(window_.questions, std::vector<std::string>{question}) << yes;
    EXPECT_EQ(testing::ReadFile(schema), yes ? own : "the operator's notes") << yes;
  }
  EXPECT_TRUE(window_.generalErrors.empty());

  // A link there (where the system has them): refused, nothing written where it leads.
  std::filesystem::remove(schema);
  testing::WriteFile(dir_ / "elsewhere.txt", "someone else's");
  std::error_code ec;
  std::filesystem::create_symlink(dir_ / "elsewhere.txt", schema, ec);
  if (!ec) {
    window_.answer = true;
    model.SchemaClicked();
    ASSERT_EQ(window_.generalErrors.size(), 1u);
    EXPECT_NE(window_.generalErrors[0].find("it is a symbolic link"), std::string::npos)
        << window_.generalErrors[0];
    EXPECT_EQ(testing::ReadFile(dir_ / "elsewhere.txt"), "someone else's");
    EXPECT_TRUE(std::filesystem::is_symlink(schema));
  }
}

// The support file goes to the log folder under a dated name, never over another one; it holds the
// ports as the window lists them, the choices as they stand and the last run's record.
TEST_F(MainWindowModelTest, SupportCommandWritesADatedFileInTheLogFolder) {
  MainWindowModel& model = Model();
  model.SetPortDescriber([] {
    return std::vector<PortEntry>{
        {"COM3", {"USB-SERIAL CH340", "", "1a86:7523", "USB\\VID_1A86&PID_7523\\5&2A1B"}}};
  });
  window_.document = Example;
  model.StartClicked();
  ASSERT_EQ(Records().size(), 1u);
  window_.choices.speed = "9600";
  model.SupportClicked();
  model.SupportClicked();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Protocols"))
    if (entry.path().filename().string().rfind("support_", 0) == 0) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 2u) << "the second one under a name of its own";
  std::sort(files.begin(), files.end());
  // support_yyyy-mm-dd_hhnnss.json
  EXPECT_EQ(files[0].filename().string().size(), std::string("support_2026-01-01_120000.json").size())
      << files[0];
  EXPECT_EQ(window_.status.whole.rfind("Файл для поддержки записан: " + PathText(dir_ / "Protocols"), 0), 0u)
      << window_.status.whole;
  EXPECT_EQ(window_.status.shown.rfind("Файл для поддержки записан: support_", 0), 0u)
      << window_.status.shown;
  EXPECT_TRUE(window_.log.Holds(window_.status.whole));
  // Read and closed before the folder goes: Windows does not remove a file still open.
  const nlohmann::json support = [&files] {
    std::ifstream in(files[0], std::ios::binary);
    return nlohmann::json::parse(in);
  }();
  EXPECT_EQ(support["ports"][0]["name"], "COM3");
  EXPECT_EQ(support["ports"][0]["usb"], "1a86:7523");
  EXPECT_EQ(support["ports"][0]["serial"], "USB\\VID_1A86&PID_7523\\5&2A1B");
  EXPECT_EQ(support["remembered_choices"]["speed"], "9600");
  ASSERT_EQ(support["records"].size(), 1u);
  EXPECT_EQ(support["records"][0]["record"]["meter"]["serial"], "12345678") << support["records"][0].dump();
  // Each time its folder is offered; No (the default) opens nothing.
  EXPECT_EQ(std::count(window_.questions.begin(), window_.questions.end(), OpenSupportFolderQuestion), 2);
  EXPECT_TRUE(window_.foldersOpened.empty());

  // Yes: the folder of that file; one that does not open is named for the operator to open.
  window_.answer = true;
  model.SupportClicked();
  ASSERT_EQ(window_.foldersOpened.size(), 1u);
  EXPECT_EQ(window_.foldersOpened[0].parent_path(), dir_ / "Protocols");
  EXPECT_EQ(window_.foldersOpened[0].filename().string().rfind("support_", 0), 0u);
  EXPECT_TRUE(window_.generalErrors.empty());
  window_.folderOpens = false;
  model.SupportClicked();
  ASSERT_EQ(window_.generalErrors.size(), 1u);
  EXPECT_EQ(window_.generalErrors[0],
            "Папка не открылась. Откройте её сами: " + PathText(dir_ / "Protocols"));
  window_.generalErrors.clear();
  window_.answer = false;

  // A file where the log folder should be: the general error handler says so.
  std::filesystem::remove_all(dir_ / "Protocols");
  std::ofstream(dir_ / "Protocols") << "";
  model.SupportClicked();
  ASSERT_EQ(window_.generalErrors.size(), 1u);
  EXPECT_EQ(window_.generalErrors[0],
            "Файл для поддержки не записан в папку " + PathText(dir_ / "Protocols"));
}

// Records of megabytes are read and the file synced while the window keeps answering: nothing
// starts meanwhile, a close waits for the file, and what is written is bounded and holds none of
// the data the meter got.
TEST_F(MainWindowModelTest, TheSupportFileIsWrittenWhileTheWindowAnswers) {
  MainWindowModel& model = Model();
  std::filesystem::create_directories(dir_ / "Protocols");
  for (int i = 0; i < 3; ++i)
    std::ofstream(dir_ / "Protocols" /
                      ("2026-01-0" + std::to_string(i + 1) + "_120000_1234567" + std::to_string(i) + ".json"),
                  std::ios::binary)
        << testing::LargeRecord(3000, 400);
  window_.document = Example;
  int passes = 0;
  window_.during = [&] {
    // The operator's hands: Start, a drop, Enter, the menu's commands, then the close button.
    if (++passes == 1) {
      model.StartClicked();
      model.DocumentsDropped({Example});
      model.KeyDown({EnterKey, false, false});
      model.CommandChosen(WindowCommand::FindMeter);
      model.CommandChosen(WindowCommand::WriteSupport);
      EXPECT_FALSE(model.ContextMenu()[2].enabled);
      EXPECT_FALSE(model.CloseRequested());
    }
  };
  model.SupportClicked();
  EXPECT_GT(passes, 0);
  EXPECT_TRUE(window_.dialogFolders.empty());
  EXPECT_TRUE(window_.questions.empty());
  EXPECT_EQ(Records().size(), 3u + 1) << "the records and the support file: no run, no search";
  EXPECT_EQ(window_.closed, 1);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Protocols"))
    if (entry.path().filename().string().rfind("support_", 0) == 0) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0], std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_LT(text.str().size(), 4u * 1024 * 1024);
  EXPECT_EQ(text.str().find(testing::LargeRecordData), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(text.str())["records"].size(), 3u);
}

// A meter's serial that begins as the log's separator is logged stamped like any other line; in
// the file and in the window's log view.
TEST_F(MainWindowModelTest, AMetersSerialForgesNoLogLine) {
  MainWindowModel& model = Model();
  meter_.Profile().serial = "===FAKE1";
  window_.document = Example;
  model.StartClicked();
  EXPECT_EQ(system_.Run().LastRecord().meterSerial, "===FAKE1");
  for (const std::string& line : window_.log.lines) EXPECT_NE(line.rfind("===", 0), 0u) << line;
  std::istringstream file(LogFile());
  for (std::string line; std::getline(file, line);) EXPECT_NE(line.rfind("===", 0), 0u) << line;
  EXPECT_TRUE(window_.log.Holds(": \\u003d==FAKE1"));
}

// Ctrl+P: the protocol page of the last run's record, beside it, opened in the browser, its place
// on the status line whatever the browser does; before any record the operator is told; the
// header's customer, site and place asked the first time only; a browser that does not start
// leaves the page and its path.
TEST_F(MainWindowModelTest, TheProtocolOfTheLastRunOpensInTheBrowser) {
  MainWindowModel& model = Model();
  const KeyPress ctrlP{ProtocolKey, true, false};
  EXPECT_TRUE(model.KeyDown(ctrlP));
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, NoProtocolText);
  EXPECT_TRUE(window_.opened.empty());
  EXPECT_TRUE(window_.partyFilled.empty());
  window_.partyGiven = ProtocolParty{"ООО <Тепло>", "", "ИТП"};

  window_.document = Example;
  model.StartClicked();
  ASSERT_EQ(Records().size(), 1u);
  const std::filesystem::path first = system_.Run().RecordFile();
  EXPECT_TRUE(model.ContextMenu()[1].enabled);
  EXPECT_TRUE(model.KeyDown(ctrlP));
  ASSERT_EQ(window_.opened.size(), 1u);
  EXPECT_EQ(window_.opened[0], std::filesystem::path(first).replace_extension(".html"));
  std::ifstream page(window_.opened[0], std::ios::binary);
  std::ostringstream html;
  html << page.rdbuf();
  EXPECT_NE(html.str().find("12345678"), std::string::npos);
  EXPECT_NE(html.str().find("substation.json"), std::string::npos);
  EXPECT_NE(html.str().find("<td class=\"fill\">ООО &lt;Тепло&gt;</td>"), std::string::npos);
  EXPECT_NE(html.str().find("<tr><th>Объект</th><td class=\"fill\"></td></tr>"), std::string::npos);
  EXPECT_TRUE(window_.log.Holds("Протокол записан: " + PathText(window_.opened[0])));
  EXPECT_EQ(window_.statusWhenOpened, "Протокол записан: " + PathText(window_.opened[0]));
  EXPECT_TRUE(window_.generalErrors.empty());
  ASSERT_EQ(window_.partyFilled.size(), 1u);
  EXPECT_EQ(window_.partyFilled[0], ProtocolParty{});
  EXPECT_EQ(store_.values[CustomerChoiceName], "ООО <Тепло>");

  // The next run's record makes the next page; the browser that does not start is told of.
  meter_.Profile().serial = "87654321";
  model.StartClicked();
  ASSERT_EQ(Records().size(), 2u);
  window_.browserOpens = false;
  EXPECT_TRUE(model.KeyDown(ctrlP));
  ASSERT_EQ(window_.opened.size(), 2u);
  EXPECT_EQ(window_.opened[1], std::filesystem::path(system_.Run().RecordFile()).replace_extension(".html"));
  EXPECT_NE(window_.opened[1], window_.opened[0]);
  ASSERT_EQ(window_.generalErrors.size(), 1u);
  EXPECT_EQ(window_.generalErrors[0], BrowserFailedText + PathText(window_.opened[1]));
  EXPECT_EQ(window_.status.whole, "Протокол записан: " + PathText(window_.opened[1]));
  EXPECT_EQ(window_.partyFilled.size(), 1u);  // asked once a launch
}

// After a restart the meters done before are on disk: Ctrl+P offers the newest run's record of the
// log folder (a search's record, newer still, is not one), and makes its page on a yes. The
// header's fields are filled with those remembered, asked again at the first page of the launch,
// and a cancel makes no page; the context menu edits them at any time.
TEST_F(MainWindowModelTest, AfterARestartTheNewestRecordOfTheLogFolderIsOffered) {
  window_.partyGiven = ProtocolParty{"Заказчик 1", "Объект 1", "Подвал"};
  {
    MainWindowModel& model = Model();
    window_.document = Example;
    model.StartClicked();
    meter_.Profile().serial = "87654321";
    model.StartClicked();
    EXPECT_TRUE(model.KeyDown({ProtocolKey, true, false}));
  }
  ASSERT_EQ(Records().size(), 2u);
  const RunRecord newest = system_.Run().LastRecord();
  const std::filesystem::path newestFile = system_.Run().RecordFile();
  std::ofstream(dir_ / "Protocols" / "2999-01-01_000000_search.json") << R"({"started": "x", "meters": []})";

  VelmoSystem restarted(std::make_unique<InMemorySerialPort>(meter_));
  restarted.Log().SetProgramFile(PathText(dir_ / "VelmoConfigurator"));
  window_ = FakeWindow{};
  MainWindowModel later(restarted, window_, store_, [](RunRequest&) {});
  later.Create();
  EXPECT_TRUE(later.ContextMenu()[1].enabled);
  const std::string question =
      NewestRecordQuestion(newest.meterSerial, newest.started, PathText(newestFile.filename()));
  EXPECT_NE(question.find("зав.\u00A0№\u00A087654321, "), std::string::npos) << question;
  window_.answer = false;
  EXPECT_TRUE(later.KeyDown({ProtocolKey, true, false}));
  EXPECT_EQ(window_.questions, std::vector<std::string>{question});
  EXPECT_TRUE(window_.opened.empty());
  EXPECT_TRUE(window_.partyFilled.empty());

  // A cancel of the header's fields: no page.
  window_.answer = true;
  window_.partyGiven = std::nullopt;
  later.ProtocolRequested();
  EXPECT_TRUE(window_.opened.empty());
  ASSERT_EQ(window_.partyFilled.size(), 1u);
  EXPECT_EQ(window_.partyFilled[0], (ProtocolParty{"Заказчик 1", "Объект 1", "Подвал"}));

  window_.partyGiven = ProtocolParty{"Заказчик 1", "Объект 1", "Щитовая"};
  later.ProtocolRequested();
  ASSERT_EQ(window_.opened.size(), 1u);
  EXPECT_EQ(window_.opened[0], std::filesystem::path(newestFile).replace_extension(".html"));
  EXPECT_EQ(window_.status.whole, "Протокол записан: " + PathText(window_.opened[0]));
  EXPECT_EQ(store_.values[PlaceChoiceName], "Щитовая");

  // The context menu's item asks again, filled with the last ones, and keeps what is given, one
  // line each without the spaces around.
  const std::vector<MenuItem> menu = later.ContextMenu();
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[3].text, ProtocolPartyMenuText);
  window_.partyGiven = ProtocolParty{"  Заказчик\t2 ", "   ", ""};
  later.CommandChosen(WindowCommand::ProtocolParty);
  EXPECT_EQ(window_.partyFilled.back(), (ProtocolParty{"Заказчик 1", "Объект 1", "Щитовая"}));
  EXPECT_EQ(later.Remembered().party, (ProtocolParty{"Заказчик 2", "", ""}));
  EXPECT_EQ(store_.values[SiteChoiceName], "");
}

TEST_F(MainWindowModelTest, ThePortListIsRefilledOnEveryDropDown) {
  MainWindowModel& model = Model();
  std::vector<std::string> present = {"COM10", "COM2"};
  model.SetPortSource([&] { return present; });
  window_.choices.port = "COM10";
  model.PortListOpening();
  EXPECT_EQ(window_.ports.items, (std::vector<std::string>{"COM2", "COM10"}));
  // The list left without a pick (Esc) keeps the port the box held, also one that is gone now.
  EXPECT_EQ(window_.ports.text, "COM10");
  EXPECT_EQ(window_.choices.port, "COM10");
  present = {"COM1"};
  model.PortListOpening();
  EXPECT_EQ(window_.ports.items, std::vector<std::string>{"COM1"});
  EXPECT_EQ(window_.choices.port, "COM10");

  // With what the system knows of the adapters: the list names them (two of one kind by what
  // tells them apart), the choice stays the name, and Start finds the port among the described ones.
  model.SetPortDescriber([] {
    return std::vector<PortEntry>{
        {"COM3", {"USB-SERIAL CH340", "", "1a86:7523", "USB\\VID_1A86&PID_7523\\A1"}},
        {"COM4", {"USB-SERIAL CH340", "", "1a86:7523", "USB\\VID_1A86&PID_7523\\B2"}},
        {"COM1", {}}};
  });
  model.PortListOpening();
  EXPECT_EQ(window_.ports.items, (std::vector<std::string>{"COM1", "COM3", "COM4"}));
  EXPECT_EQ(window_.ports.lines,
            (std::vector<std::string>{
                "COM1", "COM3 — USB-SERIAL CH340, USB 1a86:7523, № USB\\VID_1A86&PID_7523\\A1",
                "COM4 — USB-SERIAL CH340, USB 1a86:7523, № USB\\VID_1A86&PID_7523\\B2"}));
  window_.choices.port = "COM3";
  window_.document = Example;
  model.StartClicked();
  ASSERT_FALSE(window_.notices.empty());
  EXPECT_EQ(window_.notices.back().text, "Операция завершена");
  model.CloseRequested();
  EXPECT_EQ(store_.values[PortChoiceName], "COM3");
}

// A series: after a completed run the next meter takes the same document with Enter or Start and
// no dialog; the window counts, names the last meter, asks before writing one it configured
// already, and writes the summary when another document is chosen and when it closes.
TEST_F(MainWindowModelTest, ASeriesGoesOnWithOneKeyAndEndsWithItsSummary) {
  const std::filesystem::path minimal = ExampleFile("minimal.json");
  window_.document = minimal;
  MainWindowModel& model = Model();
  const auto summaries = [this] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Protocols", ec))
      if (entry.path().extension() == ".csv") out.push_back(entry.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto summaryLines = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line.substr(0, line.find(';')));
    return lines;
  };

  // A failed first run is no series: the next Start asks for the file again.
  meter_.Profile().refuse[258] = 2;
  model.StartClicked();
  EXPECT_FALSE(model.Series().Active());
  EXPECT_EQ(window_.series, "");
  meter_.Profile().refuse.clear();
  model.StartClicked();
  EXPECT_EQ(window_.dialogFolders.size(), 2u);
  EXPECT_EQ(window_.series, "Серия: настроено 1, с ошибкой 0; последний зав. № 12345678");

  // The next meter: Enter, no dialog.
  meter_.Profile().serial = "22222222";
  EXPECT_TRUE(model.KeyDown({EnterKey}));
  EXPECT_EQ(window_.dialogFolders.size(), 2u);
  EXPECT_EQ(window_.series, "Серия: настроено 2, с ошибкой 0; последний зав. № 22222222");

  // The same meter again: asked, and left alone when the answer is no.
  const std::size_t sent = meter_.Requests().size();
  window_.answer = false;
  model.StartClicked();
  EXPECT_EQ(window_.dialogFolders.size(), 2u);
  ASSERT_FALSE(window_.questions.empty());
  EXPECT_EQ(window_.questions.back(), RepeatedMeterQuestion("22222222"));
  for (std::size_t i = sent; i < meter_.Requests().size(); ++i)
    EXPECT_EQ(meter_.Requests()[i].function, 3) << "written to a meter left alone";
  EXPECT_EQ(window_.series, "Серия: настроено 2, с ошибкой 0; последний зав. № 22222222");

  // A meter that refuses counts as failed.
  meter_.Profile().serial = "33333333";
  meter_.Profile().refuse[258] = 2;
  model.StartClicked();
  EXPECT_EQ(window_.series, "Серия: настроено 2, с ошибкой 1; последний зав. № 33333333");
  meter_.Profile().refuse.clear();
  EXPECT_TRUE(summaries().empty());

  // Another document ends the series: its summary, one line a run, the meter left alone included.
  window_.document = Example;
  EXPECT_TRUE(model.KeyDown({OpenKey, true}));
  EXPECT_EQ(window_.dialogFolders.size(), 3u);
  ASSERT_EQ(summaries().size(), 1u);
  EXPECT_EQ(summaryLines(summaries()[0]), (std::vector<std::string>{"\xEF\xBB\xBFЗаводской номер", "12345678",
                                                                    "22222222", "22222222", "33333333"}));
  const std::filesystem::path page = std::filesystem::path(summaries()[0]).replace_extension(".html");
  std::ifstream in(page, std::ios::binary);
  std::ostringstream html;
  html << in.rdbuf();
  EXPECT_NE(html.str().find("Приборов: 3, запусков: 4, выполнено: 2, не выполнено: 2."), std::string::npos)
      << html.str();
  EXPECT_TRUE(window_.log.Holds(SeriesSummaryText + summaries()[0]));
  // The new document's completed run began a new series, which the window's closing ends.
  EXPECT_EQ(window_.series, "Серия: настроено 1, с ошибкой 0; последний зав. № 33333333");
  EXPECT_TRUE(model.CloseRequested());
  EXPECT_EQ(summaries().size(), 2u);
  EXPECT_FALSE(model.Series().Active());
}

// The series reads its document once, at its start, as velmoconf's does: a file edited meanwhile
// is said once in the log, and every meter gets what the series began with (its hash in every
// record).
TEST_F(MainWindowModelTest, ASeriesKeepsTheDocumentItBeganWith) {
  const std::filesystem::path document = dir_ / "scheme.json";
  const std::string first =
      R"({"code": "MIN-1", "code_num": 1, "rustest": "Проверка", "month_start": 1, "arc_record": "C0 01 FF"})";
  testing::WriteFile(document, first);
  window_.document = document;
  MainWindowModel& model = Model();
  const auto monthStarts = [this](std::size_t from) {
    std::vector<std::vector<std::uint8_t>> written;
    for (std::size_t i = from; i < meter_.Requests().size(); ++i)
      if (meter_.Requests()[i].function == 16 && meter_.Requests()[i].reg == regs::MonthStart.reg)
        written.push_back(meter_.Requests()[i].data);
    return written;
  };
  model.StartClicked();
  ASSERT_TRUE(model.Series().Active());
  const std::vector<std::vector<std::uint8_t>> began = monthStarts(0);
  ASSERT_EQ(began.size(), 1u);

  const std::string changed = DocumentChangedText(document);
  testing::WriteFile(
      document,
      R"({"code": "MIN-2", "code_num": 2, "rustest": "Проверка", "month_start": 9, "arc_record": "C0 01 FF"})");
  for (const char* serial : {"22222222", "33333333"}) {
    meter_.Profile().serial = serial;
    const std::size_t sent = meter_.Requests().size();
    EXPECT_TRUE(model.KeyDown({EnterKey}));
    // The day of the month's start as the series began: 1, not the edit's 9.
    EXPECT_EQ(monthStarts(sent), began) << serial;
  }
  EXPECT_EQ(std::count_if(window_.log.lines.begin(), window_.log.lines.end(),
                          [&](const std::string& line) { return line.find(changed) != std::string::npos; }),
            1);
  for (const std::filesystem::path& record : Records())
    EXPECT_EQ(nlohmann::json::parse(testing::ReadFile(record)).at("document_sha256"), Sha256Hex(first))
        << record;
  EXPECT_EQ(Records().size(), 3u);
}

// The series strip is one row: the words give way, first "последний", "зав." and "Серия", never
// what was counted nor the last serial number.
TEST(WindowSeriesTest, TheStripGivesUpWordsNeverTheCountsOrTheNumber) {
  WindowSeries series;
  EXPECT_EQ(series.StripText(EstimatedSeriesWidth, 1000), "");
  series.Begin(PathFromText("/home/operator/substation.json"), "{}", "2026-12-18 04:41:57");
  RunRecord record;
  record.meterSerial = "12345680";
  record.verdict.end = RunEnd::Completed;
  for (int i = 0; i < 3; ++i) series.Add(record, {});
  const std::pair<int, const char*> rows[] = {
      {348, "Серия: настроено 3, с ошибкой 0; последний зав. № 12345680"},
      {347, "Серия: настроено 3, с ошибкой 0; последний № 12345680"},
      {318, "Серия: настроено 3, с ошибкой 0; последний № 12345680"},
      {300, "Серия: настроено 3, с ошибкой 0; зав. № 12345680"},
      {258, "Серия: настроено 3, с ошибкой 0; № 12345680"},
      {257, "настроено 3, с ошибкой 0; № 12345680"},
      {10, "настроено 3, с ошибкой 0; № 12345680"},
  };
  for (const auto& [room, text] : rows) EXPECT_EQ(series.StripText(EstimatedSeriesWidth, room), text) << room;
  EXPECT_EQ(series.StripText(EstimatedSeriesWidth, 1000), series.Text());
}

// A record whose end is none of its four words makes no page: the window says why, as velmoconf
// protocol does, instead of guessing how the run ended.
TEST_F(MainWindowModelTest, ARecordWithAnUnknownEndMakesNoProtocol) {
  window_.document = Example;
  MainWindowModel& model = Model();
  model.StartClicked();
  const std::filesystem::path file = system_.Run().RecordFile();
  std::string text = OnlyRecord();
  const std::string completed = "\"outcome\": \"completed\"";
  ASSERT_NE(text.find(completed), std::string::npos);
  text.replace(text.find(completed), completed.size(), "\"outcome\": \"finished\"");
  std::ofstream(file, std::ios::binary) << text;
  EXPECT_TRUE(model.KeyDown({ProtocolKey, true, false}));
  EXPECT_TRUE(window_.opened.empty());
  ASSERT_EQ(window_.generalErrors.size(), 1u);
  EXPECT_NE(window_.generalErrors[0].find("not a commissioning record: \"outcome\" is not one of"),
            std::string::npos)
      << window_.generalErrors[0];
}

// A meter of the series left alone ends the run as the run says: after its serial number, the
// last thing done, on the status line as in the notice; the record says it was declined.
TEST_F(MainWindowModelTest, AMeterLeftAloneEndsAfterItsSerialNumber) {
  window_.document = ExampleFile("minimal.json");
  MainWindowModel& model = Model();
  model.StartClicked();
  ASSERT_TRUE(model.Series().Active());
  window_.answer = false;
  window_.notices.clear();
  model.StartClicked();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Операция прервана\rПоследний выполненный шаг: Запрос зав. номера");
  EXPECT_EQ(window_.status.shown, "Остановлено после шага: Запрос зав. номера");
  EXPECT_EQ(window_.status.ending, RunEnding::Stopped);
  EXPECT_EQ(window_.series, "Серия: настроено 1, с ошибкой 0; последний зав. № 12345678");
  const nlohmann::json record = nlohmann::json::parse(std::ifstream(system_.Run().RecordFile()));
  EXPECT_EQ(record.at("outcome"), "stopped");
  EXPECT_EQ(record.value("declined", false), true);
}

// A line with meters that each hear only their own speed and address, in memory.
class BusPort : public SerialPort {
 public:
  struct Member {
    VirtualMeter* meter;
    std::int32_t speed;
  };
  explicit BusPort(std::vector<Member> members) : members_(std::move(members)) {}
  OpenOutcome Open(const SerialLineSettings& settings) override {
    if (refuseOpen) return OpenOutcome::OpenFailed;
    speed_ = settings.baudRate;
    pending_.clear();
    open_ = true;
    return OpenOutcome::Ok;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  ReadOutcome ReadByte(std::uint8_t& byte) override {
    if (!open_) return ReadOutcome::Failed;
    if (pending_.empty()) return ReadOutcome::Nothing;
    byte = pending_.front();
    pending_.erase(pending_.begin());
    return ReadOutcome::Byte;
  }
  bool WaitReadable(std::chrono::steady_clock::time_point until) override {
    if (!pending_.empty()) return true;
    std::this_thread::sleep_until(until);
    return !pending_.empty();
  }
  bool Write(const std::uint8_t* data, std::size_t length) override {
    if (!open_) return false;
    for (const Member& m : members_) {
      if (m.speed != speed_) continue;
      const std::vector<std::uint8_t> reply = m.meter->Handle({data, data + length});
      pending_.insert(pending_.end(), reply.begin(), reply.end());
    }
    return true;
  }
  SerialFailure LastFailure() const override { return {}; }
  bool refuseOpen = false;
  void MoveAllTo(std::int32_t speed) {
    for (Member& m : members_) m.speed = speed;
  }

 private:
  std::vector<Member> members_;
  std::int32_t speed_ = 0;
  bool open_ = false;
  std::vector<std::uint8_t> pending_;
};

VirtualMeterProfile MeterAt(std::uint8_t address, std::string serial) {
  VirtualMeterProfile profile;
  profile.address = address;
  profile.serial = std::move(serial);
  return profile;
}

// "Найти прибор" in the window: the window's boxes at the wrong speed and address, meters on a
// line in memory that each answer only at their own.
class WindowSearchTest : public ::testing::Test {
 protected:
  WindowSearchTest()
      : first_(MeterAt(3, "11111111")),
        second_(MeterAt(7, "22222222")),
        bus_(new BusPort({{&first_, 9600}, {&second_, 9600}})),
        system_(std::unique_ptr<SerialPort>(bus_)) {
    system_.Log().SetProgramFile(PathText(dir_ / "VelmoConfigurator"));
    system_.RunWaits().linkPauses = 0;
    store_.values[PortChoiceName] = "COM3";
    store_.values[SpeedChoiceName] = "19200";
    store_.values[AddressChoiceName] = "3";
    model_ = std::make_unique<MainWindowModel>(system_, window_, store_,
                                               [](RunRequest& request) { request.plannedRequests = 102; });
    model_->Create();
    model_->SetPortSource([] { return std::vector<std::string>{"COM3"}; });
    model_->SetSearchWaitMs(5);
  }
  std::vector<std::filesystem::path> SearchRecords() const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Protocols"))
      if (entry.path().filename().string().find("_search") != std::string::npos) out.push_back(entry.path());
    return out;
  }

  TempDir dir_;
  VirtualMeter first_, second_;
  BusPort* bus_;  // the system's
  VelmoSystem system_;
  FakeWindow window_;
  MemoryStore store_;
  std::unique_ptr<MainWindowModel> model_;
};

TEST_F(WindowSearchTest, TheKeyOrTheMenuSearchesAndTheMeterFoundFillsSpeedAndAddress) {
  MainWindowModel& model = *model_;
  const std::vector<MenuItem> menu = model.ContextMenu();
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].text, "Найти прибор");
  EXPECT_EQ(menu[0].shortcut, "Ctrl+F");
  EXPECT_TRUE(menu[0].enabled);
  // The protocol waits for a run's record; the support file is always there.
  EXPECT_EQ(menu[1].command, WindowCommand::OpenProtocol);
  EXPECT_EQ(menu[1].shortcut, "Ctrl+P");
  EXPECT_FALSE(menu[1].enabled);
  EXPECT_EQ(menu[2].command, WindowCommand::WriteSupport);
  EXPECT_EQ(menu[2].text, "Файл для поддержки");
  EXPECT_TRUE(menu[2].enabled);
  EXPECT_EQ(menu[3].command, WindowCommand::ProtocolParty);
  EXPECT_TRUE(menu[3].enabled);

  // During the search: Start reads Стоп, the menu item is greyed, the bar tells each probe.
  std::vector<std::string> bars;
  bool greyed = true;
  window_.during = [&] {
    if (!model.Searching()) return;
    if (bars.empty() || bars.back() != window_.progress.text) bars.push_back(window_.progress.text);
    greyed = greyed && !model.ContextMenu()[0].enabled;
    EXPECT_EQ(window_.status.shown, "Поиск прибора на порту COM3");
  };
  EXPECT_TRUE(model.KeyDown({'F', true, false}));
  EXPECT_EQ(bars.front(), "1 из 7: 19200 бод, адрес 3");
  EXPECT_TRUE(greyed);
  EXPECT_EQ(window_.caption, "Старт");
  EXPECT_FALSE(model.Running());
  EXPECT_EQ(window_.choices.port, "COM3");
  EXPECT_EQ(window_.choices.speed, "9600");
  EXPECT_EQ(window_.choices.address, 3);
  EXPECT_EQ(window_.status.shown, "Найден ВЕЛМО-307 №\u00A011111111, 9600 бод, адрес 3");
  EXPECT_EQ(window_.status.ending, RunEnding::Done);
  EXPECT_EQ(window_.progress.ending, RunEnding::Done);
  EXPECT_TRUE(window_.notices.empty());
  EXPECT_TRUE(window_.questions.empty());
  // Remembered as any choice, and a run now goes at that speed.
  EXPECT_EQ(store_.values[SpeedChoiceName], "9600");
  EXPECT_EQ(store_.values[AddressChoiceName], "3");
  EXPECT_EQ(model.Remembered().speed, "9600");
  // Each probe in the log, as the command line's search logs them, and the record beside it.
  EXPECT_TRUE(window_.log.Holds("поиск: COM3 : 19200 : адрес 3 --> Нет ответа"));
  EXPECT_TRUE(window_.log.Holds("найден прибор: COM3 : 9600 : адрес 3 : ВЕЛМО-307"));
  EXPECT_EQ(SearchRecords().size(), 1u);
  // The link has its run settings back: the search's one attempt and short wait are gone.
  EXPECT_EQ(system_.RunWaits().attemptCount, 7);
  EXPECT_FALSE(system_.Link().IsOpen());

  // The menu does the same; a run then reaches the meter at what was found.
  window_.choices.speed = "115200";
  model.CommandChosen(WindowCommand::FindMeter);
  EXPECT_EQ(window_.choices.speed, "9600");
  window_.document = Example;
  model.StartClicked();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].kind, NoticeKind::Information) << window_.notices[0].text;
}

TEST_F(WindowSearchTest, NothingAtTheChosenAddressIsToldAndASweepOffersTheMetersThatAnswered) {
  MainWindowModel& model = *model_;
  // At the first speed tried, so that a sweep goes through the addresses once.
  bus_->MoveAllTo(19200);
  window_.choices.address = 1;
  // Declined: the notice says what was tried; nothing changes.
  model.FindMeter();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].kind, NoticeKind::Error);
  EXPECT_EQ(window_.notices[0].text, "Прибор не найден");
  EXPECT_EQ(window_.notices[0].detail,
            "Опрошены: порт COM3, скорости 19200, 9600, 115200, 57600, 38400, 4800, 2400; адрес 1, "
            "ожидание ответа 5 мс. Проверьте кабель, питание прибора и его адрес.");
  ASSERT_EQ(window_.questions.size(), 1u);
  EXPECT_EQ(window_.questions[0].rfind("Искать прибор по всем адресам 1–247?\nЭто займёт до ", 0), 0u)
      << window_.questions[0];
  EXPECT_EQ(window_.choices.speed, "19200");
  EXPECT_EQ(window_.choices.address, 1);
  EXPECT_EQ(window_.status.shown, "Прибор не найден");
  EXPECT_EQ(window_.status.ending, RunEnding::Failed);

  // Accepted: the sweep stops at the first meter and takes it, unless the operator goes on.
  window_.notices.clear();
  window_.questions.clear();
  window_.answers = {true, false};
  model.FindMeter();
  EXPECT_EQ(window_.notices.size(), 1u) << "only the first search's notice";
  ASSERT_EQ(window_.questions.size(), 2u);
  EXPECT_EQ(window_.questions[1],
            "Найден ВЕЛМО-307 № 11111111, 19200 бод, адрес 3.\nИскать другие приборы по остальным адресам?");
  EXPECT_TRUE(window_.choiceQuestions.empty());
  EXPECT_EQ(window_.choices.address, 3);
  EXPECT_TRUE(window_.log.Holds("Поиск прибора завершён: найдено приборов 1"));
  EXPECT_FALSE(window_.log.Holds(": адрес 4 -->")) << "the sweep ended at address 3";

  // Going on: both meters answer the sweep; the operator picks the second.
  window_.choices.address = 1;
  window_.notices.clear();
  window_.answer = true;
  window_.choice = 1;
  model.FindMeter();
  EXPECT_EQ(window_.notices.size(), 1u) << "only the first search's notice";
  EXPECT_EQ(window_.choiceQuestions,
            std::vector<std::string>{"Ответили приборов: 2. Скорость и адрес какого из них установить?"});
  EXPECT_EQ(window_.choiceItems, (std::vector<std::string>{"ВЕЛМО-307 № 11111111, 19200 бод, адрес 3",
                                                           "ВЕЛМО-307 № 22222222, 19200 бод, адрес 7"}));
  EXPECT_EQ(window_.choices.speed, "19200");
  EXPECT_EQ(window_.choices.address, 7);
  EXPECT_EQ(store_.values[AddressChoiceName], "7");
  EXPECT_EQ(SearchRecords().size(), 5u);

  // The choice cancelled: the boxes stay.
  window_.choices = {"COM3", "2400", 1};
  window_.choice.reset();
  model.FindMeter();
  EXPECT_EQ(window_.choices.speed, "2400");
  EXPECT_EQ(window_.choices.address, 1);
  EXPECT_EQ(window_.status.shown, "Прибор не выбран");

  // A port that does not open was not searched: the notice says so, and no sweep is offered.
  bus_->refuseOpen = true;
  window_.notices.clear();
  window_.questions.clear();
  model.FindMeter();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Прибор не найден");
  EXPECT_EQ(window_.notices[0].detail.rfind("Порт не открыт", 0), 0u) << window_.notices[0].detail;
  EXPECT_TRUE(window_.questions.empty());
}

TEST_F(WindowSearchTest, StopAndEscEndTheSearchAtOnceAndAPortThatIsNotThereIsSaidFirst) {
  MainWindowModel& model = *model_;
  window_.choices.address = 9;  // nobody there: every speed is tried
  for (const bool byEsc : {false, true}) {
    SCOPED_TRACE(byEsc);
    window_.notices.clear();
    window_.questions.clear();
    int passes = 0;
    window_.during = [&] {
      if (window_.caption == "Стоп" && ++passes == 2) {
        if (byEsc)
          EXPECT_TRUE(model.KeyDown({EscapeKey, false, false}));
        else
          model.StartClicked();
      }
    };
    model.FindMeter();
    EXPECT_EQ(window_.status.shown, "Поиск остановлен");
    EXPECT_EQ(window_.status.ending, RunEnding::Stopped);
    EXPECT_EQ(window_.caption, "Старт");
    EXPECT_LT(window_.progress.done, 7);
    EXPECT_TRUE(window_.notices.empty());
    EXPECT_TRUE(window_.questions.empty()) << "a search writes nothing: Esc asks nothing";
    EXPECT_TRUE(window_.log.Holds("Поиск прибора прерван: найдено приборов 0"));
  }
  window_.during = nullptr;

  // The port box is checked as Start checks it; the speed box is what the search fills.
  window_.choices = {"", "19 200", 3};
  model.FindMeter();
  ASSERT_EQ(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Не выбран COM порт");
  EXPECT_EQ(window_.focused.back(), MainControl::cbCOM);
  window_.notices.clear();
  window_.choices.port = "COM3";
  model.FindMeter();
  EXPECT_TRUE(window_.notices.empty());
  EXPECT_EQ(window_.choices.speed, "9600");
}

// Closing the window during a search asks nothing (nothing is being written): the search ends
// before its next probe, and the window closes.
TEST_F(WindowSearchTest, ClosingDuringASearchStopsItWithoutAQuestion) {
  MainWindowModel& model = *model_;
  window_.choices.address = 9;
  bool closeRefused = false;
  window_.during = [&] {
    if (model.Searching() && !model.StopRequested()) closeRefused = !model.CloseRequested();
  };
  model.FindMeter();
  EXPECT_TRUE(closeRefused) << "the window waits for the probe on the line";
  EXPECT_TRUE(window_.questions.empty());
  EXPECT_TRUE(window_.notices.empty());
  EXPECT_EQ(window_.closed, 1);
  EXPECT_FALSE(model.Running());
  EXPECT_TRUE(window_.log.Holds("Поиск прибора прерван"));
}

// A run the meter did not answer at all offers the search; yes searches and fills the boxes.
TEST_F(WindowSearchTest, ARunWithoutAnAnswerOffersTheSearch) {
  MainWindowModel& model = *model_;
  system_.RunWaits().firstByteTimeout = 20;
  system_.RunWaits().attemptCount = 1;
  window_.document = Example;
  window_.answer = true;
  model.StartClicked();
  ASSERT_GE(window_.notices.size(), 1u);
  EXPECT_EQ(window_.notices[0].text, "Нет ответа");
  EXPECT_EQ(window_.questions, std::vector<std::string>{FindAfterSilenceQuestion(3)});
  EXPECT_EQ(window_.questions[0], "Найти прибор?\nБудут опробованы все скорости, только по адресу 3.");
  EXPECT_EQ(window_.choices.speed, "9600");
  EXPECT_EQ(window_.choices.address, 3);
  EXPECT_EQ(window_.status.ending, RunEnding::Done);
}

}  // namespace
}  // namespace velmo
