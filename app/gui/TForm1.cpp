#include "app/gui/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>

#include "app/ConfigurationRun.h"
#include "app/VelmoSystem.h"
#include "app/gui/PortComboBox.h"
#include "app/gui/VersionText.h"
#include "app/gui/WindowFrontEnd.h"
#include "app/window/PortChoice.h"
#include "app/window/RememberedChoices.h"
#include "app/window/WindowTexts.h"
#include "dialogs/KeyDlg.h"
#include "document/SchemaExport.h"
#include "plan/DryRun.h"
#include "platform/PathText.h"
#include "platform/PortList.h"
#include "platform/TerminationSignals.h"

namespace velmo {

namespace {

// Wider than the designed 81 pixels that fit "COM12": the names here are device paths.
constexpr int kPortBoxWidth = 111;

QRect DesignedRect(MainControl control) {
  const WindowRect r = Designed(control).place;
  return {r.left, r.top, r.width, r.height};
}

QString DesignedText(MainControl control) { return QString::fromUtf8(Designed(control).text); }

QFont Tahoma(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, MainControl control) {
  auto* label = new QLabel(DesignedText(control), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(Tahoma(LabelFontPixels));
  label->move(DesignedRect(control).topLeft());
  label->adjustSize();
  return label;
}

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setLineWidth(1);
  return panel;
}

std::filesystem::path ChosenFilePath(const QString& file) { return PathFromText(file.toStdString()); }

// The remembered choices in Qt's settings for this program (a file under the user's
// configuration folder on Linux, the current user's registry on Windows).
class SettingsChoiceStore : public ChoiceStore {
 public:
  std::optional<std::string> Read(const std::string& name) const override {
    const QString key = QString::fromStdString(name);
    if (!settings_.contains(key)) return std::nullopt;
    return settings_.value(key).toString().toStdString();
  }
  void Write(const std::string& name, const std::string& value) override {
    settings_.setValue(QString::fromStdString(name), QString::fromStdString(value));
  }

 private:
  QSettings settings_{QStringLiteral("Velmo"), QStringLiteral("VelmoConfigurator")};
};

QString DocumentFilter() {
  return QString::fromUtf8(DocumentFilterName) + QStringLiteral(" (") + QString::fromUtf8(DocumentPattern) +
         QStringLiteral(");;") + QString::fromUtf8(AllFilesFilterName) + QStringLiteral(" (*)");
}

}  // namespace

TForm1::TForm1(VelmoSystem& system, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      system_(system) {
  chooseFile_ = [this] {
    return QFileDialog::getOpenFileName(this, QString(), documentFolder_, DocumentFilter());
  };
  portSource_ = GetComPorts;
  confirm_ = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  CreateControls();
  FormCreate();
  setAcceptDrops(true);
  // The window sees every key before the focused control does.
  qApp->installEventFilter(this);
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  if (system_.Log().View() == memoView_.get()) system_.Log().AttachView(nullptr);
  system_.Link().ProcessMessages = nullptr;
}

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(MainWindowCaption));
  setFont(Tahoma(WindowFontPixels));
  resize(DesignedClientWidth, DesignedClientHeight);

  Panel1 = MakePanel(this, "Panel1");
  Panel1->setGeometry(0, 0, Panel1Width, DesignedClientHeight);

  Label1 = MakeLabel(Panel1, "Label1", MainControl::Label1);
  // The port box takes a typed device path as well as a pick from the list: a port the system
  // does not list (the virtual meter's pseudo-terminal, a renamed adapter) is still reachable.
  cbCOM = new PortComboBox(Panel1);
  cbCOM->setObjectName(QStringLiteral("cbCOM"));
  cbCOM->setEditable(true);
  cbCOM->setInsertPolicy(QComboBox::NoInsert);
  QRect portPlace = DesignedRect(MainControl::cbCOM);
  portPlace.setWidth(kPortBoxWidth);
  cbCOM->setGeometry(portPlace);
  connect(cbCOM, &PortComboBox::dropDown, this, &TForm1::cbCOMDropDown);

  Label2 = MakeLabel(Panel1, "Label2", MainControl::Label2);
  cbSpeed = new QComboBox(Panel1);
  cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
  cbSpeed->setEditable(true);
  cbSpeed->setInsertPolicy(QComboBox::NoInsert);
  cbSpeed->setGeometry(DesignedRect(MainControl::cbSpeed));
  for (const char* speed : SpeedItems) cbSpeed->addItem(QString::fromLatin1(speed));
  cbSpeed->setCurrentIndex(InitialSpeedIndex);

  Label3 = MakeLabel(Panel1, "Label3", MainControl::Label3);
  SpinEdit1 = new QSpinBox(Panel1);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setRange(AddressMinimum, AddressMaximum);
  SpinEdit1->setValue(InitialAddress);
  SpinEdit1->setGeometry(DesignedRect(MainControl::SpinEdit1));

  btnStart = new QPushButton(QString::fromUtf8(control_.StartButtonCaption()), Panel1);
  btnStart->setObjectName(QStringLiteral("btnStart"));
  btnStart->setFont(Tahoma(LabelFontPixels));
  btnStart->setGeometry(DesignedRect(MainControl::btnStart));
  // Enter on the focused button starts, as Space does.
  btnStart->setAutoDefault(true);
  connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);

  lbStatus = new QLabel(DesignedText(MainControl::lbStatus), Panel1);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setFont(Tahoma(LabelFontPixels, true));
  lbStatus->setAlignment(Qt::AlignCenter);
  lbStatus->setWordWrap(true);
  lbStatus->setGeometry(DesignedRect(MainControl::lbStatus));
  lbStatus->setAutoFillBackground(true);
  QPalette statusPalette = lbStatus->palette();
  statusPalette.setColor(QPalette::Window,
                         QColor(StatusBackground.red, StatusBackground.green, StatusBackground.blue));
  lbStatus->setPalette(statusPalette);

  // In the strip between the status line and the version, shown only while a run is under way.
  pbProgress = new QProgressBar(Panel1);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setGeometry(DesignedRect(MainControl::pbProgress));
  pbProgress->setTextVisible(true);
  pbProgress->setAlignment(Qt::AlignCenter);
  pbProgress->hide();

  lbVersion = new QLabel(Panel1);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  lbVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  Panel2 = MakePanel(this, "Panel2");
  Panel3 = MakePanel(Panel2, "Panel3");
  Button1 = new QPushButton(DesignedText(MainControl::Button1), Panel3);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(DesignedRect(MainControl::Button1));
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);

  Memo1 = new QPlainTextEdit(Panel2);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setUndoRedoEnabled(false);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  LayOutControls();
}

void TForm1::FormCreate() {
  programFolder_ = system_.Log().ProgramFolder();
  // Logged before the view is attached: the start line goes to the day's file only.
  system_.Log().WriteLog("**************   Запуск программы VelmoConfigurator " + GetVersionText());
  memoView_ = std::make_unique<MemoLogView>(*Memo1);
  system_.Log().AttachView(memoView_.get());
  if (system_.Log().LogFolderMoved())
    system_.Log().WriteLog(LogFolderMovedText + PathText(system_.Log().LogFolder()));
  // The link waits on this thread; the window must keep repainting and answering meanwhile.
  system_.Link().ProcessMessages = [] { QCoreApplication::processEvents(); };

  view_.Create({width(), height()}, Panel1->width());
  LoadRemembered();
  ApplyView();
  lbVersion->setText(QString::fromStdString(GetVersionText()));

  if (QScreen* screen = this->screen()) {
    const QRect desktop = screen->availableGeometry();
    move(desktop.left() + (desktop.width() - width()) / 2, desktop.top() + (desktop.height() - height()) / 2);
  }
}

void TForm1::ApplyView() {
  const ViewState::Size size = view_.Apply(height());
  if (view_.Resizable()) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(size.width, size.height);
    Panel2->show();
  } else {
    // Panel2 would show as a sliver in the few pixels beside Panel1.
    Panel2->hide();
    setFixedSize(size.width, size.height);
  }
}

void TForm1::LayOutControls() {
  Panel1->setGeometry(0, 0, Panel1Width, height());
  for (auto [widget, control] :
       std::initializer_list<std::pair<QWidget*, MainControl>>{{Label1, MainControl::Label1},
                                                               {cbCOM, MainControl::cbCOM},
                                                               {Label2, MainControl::Label2},
                                                               {cbSpeed, MainControl::cbSpeed},
                                                               {Label3, MainControl::Label3},
                                                               {SpinEdit1, MainControl::SpinEdit1},
                                                               {btnStart, MainControl::btnStart},
                                                               {lbStatus, MainControl::lbStatus},
                                                               {pbProgress, MainControl::pbProgress}}) {
    const WindowRect place = PlaceOnPanel1(control, Panel1->height());
    widget->move(place.left, place.top);
  }
  const QRect inside = Panel1->contentsRect();
  const int versionHeight = lbVersion->fontMetrics().height();
  lbVersion->setGeometry(inside.left(), inside.bottom() + 1 - versionHeight, inside.width(), versionHeight);

  Panel2->setGeometry(Panel1Width, 0, std::max(width() - Panel1Width, 0), height());
  const QRect area = Panel2->contentsRect();
  Panel3->setGeometry(area.left(), area.top(), area.width(), Panel3Height);
  Memo1->setGeometry(area.left(), area.top() + Panel3Height, area.width(),
                     std::max(area.height() - Panel3Height, 0));
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOutControls();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

void TForm1::FormShow() {
  if (!FirstShow) return;
  FirstShow = false;
  if (keyDlg_) {
    keyDlg_->show();
    keyDlg_->hide();
  }
}

bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (!IsViewToggleKey(key, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier)))
    return false;
  view_.Toggle(height());
  ApplyView();
  return true;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key->key(), key->modifiers())) return true;
    // Esc during a run does what Stop does; otherwise it is the focused control's.
    if (key->key() == Qt::Key_Escape && control_.Running()) {
      control_.RequestStop();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::cbCOMDropDown() {
  const PortBoxContents box = RefillPortBox(portSource_ ? portSource_() : std::vector<std::string>{});
  cbCOM->clear();
  for (const std::string& port : box.items) cbCOM->addItem(QString::fromStdString(port));
  // A refill clears the choice: the operator picks again from what is present now.
  cbCOM->setCurrentIndex(-1);
  cbCOM->setEditText(QString::fromStdString(box.text));
}

void TForm1::btnStartClick() {
  // During a run the button reads "Стоп": the run ends before its next request. The link is not
  // re-entrant, so a second run never starts inside the first.
  if (control_.Running()) {
    control_.RequestStop();
    return;
  }
  StartRun([this] { return chooseFile_ ? chooseFile_() : QString(); });
}

void TForm1::StartRun(const std::function<QString()>& chooseDocument) {
  if (!control_.Begin()) return;
  btnStart->setText(QString::fromUtf8(control_.StartButtonCaption()));
  try {
    const QString file = chooseDocument();
    if (!file.isEmpty() && !control_.ClosePending() && keyDlg_) {
      documentFolder_ = QFileInfo(file).absolutePath();
      SaveRemembered();
      RunRequest request;
      request.document = ChosenFilePath(file);
      request.portName = cbCOM->currentText().toStdString();
      request.speedText = cbSpeed->currentText().toStdString();
      request.deviceAddress = static_cast<std::uint8_t>(SpinEdit1->value());
      request.plannedRequests = PlannedRequestCount(request.document);
      request.program = std::string("VelmoConfigurator ") + VELMO_VERSION_TEXT;
      WindowFrontEnd frontEnd(*lbStatus, *keyDlg_);
      frontEnd.document = request.document;
      frontEnd.onStopQuestion = [this] { return control_.StopRequested(); };
      frontEnd.onProgress = [this](const RunProgress& progress) { ShowProgress(progress); };
      frontEnd.quiet = [this] { return terminating_; };
      system_.Run().RunKeepingRecord(request, frontEnd, system_.Log().LogFolder());
    }
  } catch (const std::exception& e) {
    if (!terminating_) ShowGeneralError(QString::fromStdString(e.what()));
  }
  control_.End();
  pbProgress->hide();
  btnStart->setText(QString::fromUtf8(control_.StartButtonCaption()));
  // After the run's own "Операция прервана": why it was stopped.
  if (terminating_) LogTermination();
  // A close asked for during the run waited for the run to end.
  if (control_.ClosePending()) close();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!control_.Running() && urls.size() == 1 && urls[0].isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (control_.Running() || urls.size() != 1 || !urls[0].isLocalFile()) return;
  event->acceptProposedAction();
  const QString file = urls[0].toLocalFile();
  // Never a run the operator did not ask for: a drop only offers one.
  const std::string name = QFileInfo(file).fileName().toStdString();
  if (!Confirm(QString::fromStdString(DropQuestion(name)))) return;
  StartRun([file] { return file; });
}

void TForm1::LoadRemembered() {
  const RememberedChoices choices = LoadChoices(SettingsChoiceStore());
  cbCOM->setEditText(QString::fromStdString(choices.port));
  cbSpeed->setEditText(QString::fromStdString(choices.speed));
  SpinEdit1->setValue(choices.address);
  view_.SetExtended(choices.extendedView);
  documentFolder_ = QString::fromStdString(choices.documentFolder);
}

void TForm1::SaveRemembered() {
  RememberedChoices choices;
  choices.port = cbCOM->currentText().toStdString();
  choices.speed = cbSpeed->currentText().toStdString();
  choices.address = SpinEdit1->value();
  choices.extendedView = view_.Extended();
  choices.documentFolder = documentFolder_.toStdString();
  SettingsChoiceStore store;
  SaveChoices(store, choices);
}

void TForm1::ShowStatusWithPath(const std::string& text, const std::filesystem::path& file) {
  const std::string shown = ShortStatusText(text, file);
  lbStatus->setText(QString::fromStdString(shown));
  lbStatus->setToolTip(shown == text ? QString() : QString::fromStdString(text));
}

void TForm1::ShowProgress(const RunProgress& progress) {
  pbProgress->setRange(0, progress.total > 0 ? progress.total : 0);
  if (progress.total > 0) pbProgress->setValue(progress.request);
  pbProgress->setFormat(QString::fromStdString(ProgressLine(progress)));
  pbProgress->show();
}

bool TForm1::Confirm(const QString& question) { return confirm_ && confirm_(question); }

void TForm1::TerminationRequested(int request) {
  if (terminating_) return;
  terminating_ = true;
  terminationRequest_ = request;
  control_.RequestStop();
  control_.RequestClose();
  // A notice or a dialog waiting for the operator would hold the run (or the file choice) open.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  if (!control_.Running()) {
    LogTermination();
    close();
  }
}

void TForm1::LogTermination() {
  if (terminationRequest_ == 0 || terminationLogged_) return;
  terminationLogged_ = true;
  system_.Log().WriteLog(std::string(InterruptedBySignalText) + TerminationName(terminationRequest_));
}

void TForm1::WatchTerminationRequests() {
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    if (const int request = velmo::TerminationRequested(); request != 0) TerminationRequested(request);
  });
  timer->start(100);
}

void TForm1::Button1Click() {
  try {
    // Beside the program, or in the user's data folder when the program's folder cannot be written.
    const std::string file = system_.Log().FilesFolder() + "Schema1.json";
    ExportSchema(PathFromText(file));
    // Where it went: the status line (the file name, the path in its tooltip) and the log.
    const std::string text = SchemaWrittenText + file;
    ShowStatusWithPath(text, PathFromText(file));
    system_.Log().WriteLog(text);
  } catch (const std::exception& e) {
    ShowGeneralError(QString::fromStdString(e.what()));
  }
}

void TForm1::ShowGeneralError(const QString& text) {
  QMessageBox::critical(this, QGuiApplication::applicationDisplayName(), text);
}

void TForm1::closeEvent(QCloseEvent* event) {
  SaveRemembered();
  if (control_.Running()) {
    // The window closes once the run has stopped; the request on the line is finished first.
    if (terminating_ || Confirm(QString::fromUtf8(CloseDuringRunQuestion))) {
      control_.RequestStop();
      control_.RequestClose();
    }
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace velmo
