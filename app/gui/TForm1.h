#pragma once
// The operator's window: port, speed, address, Start and the status line; Ctrl+Alt+L adds the
// extended view with the operation log and the schema command. It draws what the window model
// (app/window/MainWindowModel.h) decides and forwards Qt's events to it; nothing here decides.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/MemoLogView.h"
#include "app/gui/SettingsChoiceStore.h"
#include "app/window/MainWindowModel.h"
#include "app/window/MainWindowView.h"
#include "app/window/RememberedChoices.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QUrl;

namespace velmo {

class PortComboBox;
class TKeyDlg;
class VelmoSystem;

class TForm1 : public QWidget, private MainWindowView {
  Q_OBJECT

 public:
  // Asks for the configuration document; an empty text means the operator cancelled.
  using FileChooser = std::function<QString()>;
  // Asks the operator a yes-or-no question; true for yes.
  using Confirmer = std::function<bool(const QString& question)>;

  // The log's start-up values must be fixed before the window is created: creation logs the
  // start line and attaches the text area as the log's view. The window makes its own notice.
  explicit TForm1(VelmoSystem& system, QWidget* parent = nullptr);
  ~TForm1() override;

  // The program's one notice window.
  TKeyDlg* KeyDlg() const { return keyDlg_; }

  // Where the file dialog opened last (its folder and the file chosen in it), for tests.
  const QString& DialogStartPath() const { return dialogStart_; }
  // Tests replace the file dialog, the system's port list and the question box.
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  void SetPortSource(MainWindowModel::PortSource source) { model_->SetPortSource(std::move(source)); }
  void SetPortDescriber(MainWindowModel::PortDescriber describer) {
    model_->SetPortDescriber(std::move(describer));
  }
  void SetConfirmer(Confirmer confirmer) { confirm_ = std::move(confirmer); }
  // Opens a local file's URL in the system's browser (a folder's in its file manager); tests put
  // their own in its place.
  using UrlOpener = std::function<bool(const QUrl& url)>;
  void SetUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

  bool Running() const { return model_->Running(); }
  // A termination request from outside (Ctrl+C in the terminal that started the program, a stop
  // from the session): the run under way stops before its next request, an open notice or
  // dialog is closed, and the window closes, which ends the program and releases the port.
  // request: the signal's number, logged by name once the run has stopped.
  void TerminationRequested(int request);
  // Looks for termination requests every 100 ms (the program installs the handlers), and has the
  // window's display going away taken as one (DisplayLoss.h).
  void WatchTerminationRequests();
  const std::string& ProgramFolder() const { return programFolder_; }

  // Window state: the two views and the sizes they come back to are the window model's.
  const MainWindowModel& Model() const { return *model_; }
  bool ExtendedView() const { return model_->View().Extended(); }
  int FullWidth() const { return model_->View().FullWidth(); }
  int CompactWidth() const { return model_->View().CompactWidth(); }
  int SavedHeight() const { return model_->View().SavedHeight(); }

  // Controls, in the window's own names.
  QFrame* Panel1 = nullptr;
  QLabel* Label1 = nullptr;
  PortComboBox* cbCOM = nullptr;
  QLabel* Label2 = nullptr;
  QComboBox* cbSpeed = nullptr;
  QLabel* Label3 = nullptr;
  QSpinBox* SpinEdit1 = nullptr;
  QPushButton* btnStart = nullptr;
  QLabel* lbStatus = nullptr;
  // Under the status line during a run: "k из N" and the attempt of a retried request.
  QProgressBar* pbProgress = nullptr;
  // In the same strip between runs of a series: how many meters, the last serial number.
  QLabel* lbSeries = nullptr;
  QLabel* lbVersion = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* SupportButton = nullptr;  // "Файл для поддержки", beside the schema button
  QPlainTextEdit* Memo1 = nullptr;

 public slots:
  void btnStartClick();
  void Button1Click();
  void cbCOMDropDown();

 public:
  // True when the window used the key up (the view toggle; Esc during a run).
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  // A command of the context menu, as the menu gives it.
  void CommandChosen(WindowCommand command) { model_->CommandChosen(command); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The right mouse button (or the menu key) anywhere a control has no menu of its own: the
  // window's commands, as the model lists them.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // What the model shows and asks.
  void ShowPorts(const PortBoxContents& box) override;
  LineChoices Choices() const override;
  void ShowChoices(const LineChoices& choices) override;
  void FocusControl(MainControl control) override;
  void ShowStartCaption(const std::string& caption) override;
  void ShowStatus(const StatusLine& status) override;
  int StatusTextWidth(const std::string& text) const override;
  void ShowProgress(const ProgressBar& progress) override;
  void HideProgress() override;
  void ShowSeries(const std::string& text) override;
  int SeriesTextWidth(const std::string& text) const override;
  void ShowVersion(const std::string& text) override;
  int ClientHeight() const override { return height(); }
  void ShowView(const ViewState::Size& size, bool extended) override;
  LogView& LogArea() override { return *memoView_; }
  bool Ask(const std::string& question) override;
  std::optional<std::size_t> ChooseItem(const std::string& question,
                                        const std::vector<std::string>& items) override;
  void ShowNotice(const Notice& notice) override;
  void PrepareNotice() override;
  void ShowGeneralError(const std::string& text) override;
  std::optional<ProtocolParty> AskProtocolParty(const ProtocolParty& filled) override;
  bool OpenInBrowser(const std::filesystem::path& file) override;
  bool OpenFolder(const std::filesystem::path& file) override;
  void RepaintNow() override;
  std::optional<std::filesystem::path> ChooseDocument(const DocumentDialogStart& start) override;
  void ProcessMessages() override;
  void CloseModalWindows() override;
  void CloseWindow() override;
  // The display went away: taken as a termination request the first time it is seen. True
  // from then on: Qt's event loop must not run again.
  bool DisplayGone();

  void CreateControls();
  void LayOutControls();
  void CentreOnScreen();

  std::unique_ptr<MemoLogView> memoView_;
  TKeyDlg* keyDlg_ = nullptr;
  FileChooser chooseFile_;
  QString dialogStart_;
  Confirmer confirm_;
  UrlOpener openUrl_;
  std::string programFolder_;
  SettingsChoiceStore store_;
  std::unique_ptr<MainWindowModel> model_;
  bool displayLost_ = false;
};

}  // namespace velmo
