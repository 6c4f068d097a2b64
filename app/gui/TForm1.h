#pragma once
// The operator's window: port, speed, address, Start and the status line; Ctrl+Alt+L adds the
// extended view with the operation log and the schema command. It only reads its controls,
// hands them to the configuration run and shows what the run reports.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/MemoLogView.h"
#include "app/window/MainWindowLayout.h"
#include "app/window/RunControl.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace velmo {

class PortComboBox;
class TKeyDlg;
class VelmoSystem;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Asks for the configuration document; an empty text means the operator cancelled.
  using FileChooser = std::function<QString()>;
  using PortSource = std::function<std::vector<std::string>()>;
  // Asks the operator a yes-or-no question; true for yes.
  using Confirmer = std::function<bool(const QString& question)>;

  // The log's start-up values must be fixed before the window is created: creation logs the
  // start line and attaches the text area as the log's view.
  explicit TForm1(VelmoSystem& system, QWidget* parent = nullptr);
  ~TForm1() override;

  // The program's one notice window; created after this window.
  void SetKeyDlg(TKeyDlg* keyDlg) { keyDlg_ = keyDlg; }
  TKeyDlg* KeyDlg() const { return keyDlg_; }

  // Tests replace the file dialog and the system's port list.
  void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
  void SetPortSource(PortSource source) { portSource_ = std::move(source); }
  void SetConfirmer(Confirmer confirmer) { confirm_ = std::move(confirmer); }

  bool Running() const { return control_.Running(); }
  // Stop, Esc and a confirmed close during a run: the run ends before its next request.
  void RequestStop() { control_.RequestStop(); }
  // A termination request from outside (Ctrl+C in the terminal that started the program, a stop
  // from the session): the run under way stops before its next request, an open notice or
  // dialog is closed, and the window closes, which ends the program and releases the port.
  // request: the signal's number, logged by name once the run has stopped (0: not logged).
  void TerminationRequested(int request = 0);
  // Looks for termination requests every 100 ms (the program installs the handlers).
  void WatchTerminationRequests();
  const std::string& ProgramFolder() const { return programFolder_; }

  // Window state: the two views and the sizes they come back to are the window model's.
  bool ExtendedView() const { return view_.Extended(); }
  int FullWidth() const { return view_.FullWidth(); }
  int CompactWidth() const { return view_.CompactWidth(); }
  int SavedHeight() const { return view_.SavedHeight(); }
  bool FirstShow = true;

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
  QLabel* lbVersion = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel3 = nullptr;
  QPushButton* Button1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

 public slots:
  void btnStartClick();
  void Button1Click();
  void cbCOMDropDown();

 public:
  // True when the key was the view toggle and has been used up.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void FormCreate();
  void FormShow();
  void ApplyView();
  void LayOutControls();
  void ShowGeneralError(const QString& text);
  void ShowProgress(const RunProgress& progress);
  // One run, from the document the chooser gives (empty: none, nothing happens).
  void StartRun(const std::function<QString()>& chooseDocument);
  void LoadRemembered();
  void SaveRemembered();
  // A text in the status line, shortened to the file name where it holds a path.
  void ShowStatusWithPath(const std::string& text, const std::filesystem::path& file);
  bool Confirm(const QString& question);
  // The log line that says why the program is ending, once.
  void LogTermination();

  VelmoSystem& system_;
  std::unique_ptr<MemoLogView> memoView_;
  TKeyDlg* keyDlg_ = nullptr;
  FileChooser chooseFile_;
  PortSource portSource_;
  Confirmer confirm_;
  std::string programFolder_;
  RunControl control_;
  ViewState view_;
  // Where the file dialog opens: the folder of the last document.
  QString documentFolder_;
  // A termination request: notices are not waited for, the window closes after the run.
  bool terminating_ = false;
  int terminationRequest_ = 0;
  bool terminationLogged_ = false;
};

}  // namespace velmo
