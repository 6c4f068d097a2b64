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

#include "app/ConfigurationRun.h"
#include "app/VelmoSystem.h"
#include "app/cli/DryRun.h"
#include "app/gui/PortComboBox.h"
#include "app/gui/VersionText.h"
#include "app/gui/WindowFrontEnd.h"
#include "dialogs/KeyDlg.h"
#include "document/SchemaExport.h"
#include "platform/PathText.h"
#include "platform/PortList.h"
#include "platform/TerminationSignals.h"

namespace velmo {

namespace {

constexpr QSize kDesignedClient{758, 386};
constexpr int kPanel1Width = 265;
constexpr int kPanel3Height = 41;
constexpr int kPortBoxWidth = 111;
const QColor kStatusBackground{192, 220, 192};

QFont Tahoma(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QPoint place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(Tahoma(16));
  label->move(place);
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

}  // namespace

TForm1::TForm1(VelmoSystem& system, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      system_(system) {
  chooseFile_ = [this] {
    return QFileDialog::getOpenFileName(this, QString(), documentFolder_, QString::fromUtf8(DocumentFilter));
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
  setWindowTitle(QStringLiteral("Велмо - конфигуратор"));
  setFont(Tahoma(11));
  resize(kDesignedClient);

  Panel1 = MakePanel(this, "Panel1");
  Panel1->setGeometry(0, 0, kPanel1Width, kDesignedClient.height());

  Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("COM порт:"), {44, 48});
  // The port box takes a typed device path as well as a pick from the list: a port the system
  // does not list (the virtual meter's pseudo-terminal, a renamed adapter) is still reachable.
  cbCOM = new PortComboBox(Panel1);
  cbCOM->setObjectName(QStringLiteral("cbCOM"));
  cbCOM->setEditable(true);
  cbCOM->setInsertPolicy(QComboBox::NoInsert);
  // Wider than the 81 pixels that fit "COM12": the names here are device paths.
  cbCOM->setGeometry(139, 45, kPortBoxWidth, 27);
  connect(cbCOM, &PortComboBox::dropDown, this, &TForm1::cbCOMDropDown);

  Label2 = MakeLabel(Panel1, "Label2", QStringLiteral("Скорость:"), {50, 112});
  cbSpeed = new QComboBox(Panel1);
  cbSpeed->setObjectName(QStringLiteral("cbSpeed"));
  cbSpeed->setEditable(true);
  cbSpeed->setInsertPolicy(QComboBox::NoInsert);
  cbSpeed->setGeometry(139, 109, 81, 27);
  cbSpeed->addItems({"2400", "4800", "9600", "19200", "38400", "57600", "115200"});
  cbSpeed->setCurrentIndex(3);

  Label3 = MakeLabel(Panel1, "Label3", QStringLiteral("Адрес:"), {74, 174});
  SpinEdit1 = new QSpinBox(Panel1);
  SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
  SpinEdit1->setRange(0, 255);
  SpinEdit1->setValue(1);
  SpinEdit1->setGeometry(139, 171, 65, 29);

  btnStart = new QPushButton(QStringLiteral("Старт"), Panel1);
  btnStart->setObjectName(QStringLiteral("btnStart"));
  btnStart->setFont(Tahoma(16));
  btnStart->setGeometry(88, 230, 108, 39);
  // Enter on the focused button starts, as Space does.
  btnStart->setAutoDefault(true);
  connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);

  lbStatus = new QLabel(QStringLiteral("Состояние операции"), Panel1);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setFont(Tahoma(16, true));
  lbStatus->setAlignment(Qt::AlignCenter);
  lbStatus->setWordWrap(true);
  lbStatus->setGeometry(1, 300, 259, 58);
  lbStatus->setAutoFillBackground(true);
  QPalette statusPalette = lbStatus->palette();
  statusPalette.setColor(QPalette::Window, kStatusBackground);
  lbStatus->setPalette(statusPalette);

  // In the strip between the status line and the version, shown only while a run is under way.
  pbProgress = new QProgressBar(Panel1);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setGeometry(1, 359, 259, 13);
  pbProgress->setTextVisible(true);
  pbProgress->setAlignment(Qt::AlignCenter);
  pbProgress->hide();

  lbVersion = new QLabel(Panel1);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  lbVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  for (QWidget* w : std::initializer_list<QWidget*>{Label1, cbCOM, Label2, cbSpeed, Label3, SpinEdit1,
                                                    btnStart, lbStatus, pbProgress})
    bottomAnchored_.emplace_back(w, w->geometry());

  Panel2 = MakePanel(this, "Panel2");
  Panel3 = MakePanel(Panel2, "Panel3");
  Button1 = new QPushButton(QStringLiteral("Схема"), Panel3);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(41, 10, 75, 25);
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
  // The link waits on this thread; the window must keep repainting and answering meanwhile.
  system_.Link().ProcessMessages = [] { QCoreApplication::processEvents(); };

  FullWidth = width();
  CompactWidth = Panel1->width() + 5;
  SavedHeight = height();
  LoadChoices();
  ApplyView();
  lbVersion->setText(QString::fromStdString(GetVersionText()));

  if (QScreen* screen = this->screen()) {
    const QRect desktop = screen->availableGeometry();
    move(desktop.left() + (desktop.width() - width()) / 2, desktop.top() + (desktop.height() - height()) / 2);
  }
}

void TForm1::ApplyView() {
  if (ExtendedView) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(FullWidth, height());
    Panel2->show();
  } else {
    // Panel2 would show as a sliver in the few pixels beside Panel1.
    Panel2->hide();
    setFixedSize(CompactWidth, SavedHeight);
  }
}

void TForm1::LayOutControls() {
  Panel1->setGeometry(0, 0, kPanel1Width, height());
  const int dy = Panel1->height() - kDesignedClient.height();
  for (auto& [control, designed] : bottomAnchored_) control->move(designed.left(), designed.top() + dy);
  const QRect inside = Panel1->contentsRect();
  const int versionHeight = lbVersion->fontMetrics().height();
  lbVersion->setGeometry(inside.left(), inside.bottom() + 1 - versionHeight, inside.width(), versionHeight);

  Panel2->setGeometry(kPanel1Width, 0, std::max(width() - kPanel1Width, 0), height());
  const QRect area = Panel2->contentsRect();
  Panel3->setGeometry(area.left(), area.top(), area.width(), kPanel3Height);
  Memo1->setGeometry(area.left(), area.top() + kPanel3Height, area.width(),
                     std::max(area.height() - kPanel3Height, 0));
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
  const bool ctrlAlt = modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::AltModifier);
  if (!ctrlAlt || key != Qt::Key_L) return false;
  ExtendedView = !ExtendedView;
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
  std::vector<std::string> ports = portSource_ ? portSource_() : std::vector<std::string>{};
  std::sort(ports.begin(), ports.end());
  cbCOM->clear();
  for (const std::string& port : ports) cbCOM->addItem(QString::fromStdString(port));
  // A refill clears the choice: the operator picks again from what is present now.
  cbCOM->setCurrentIndex(-1);
  cbCOM->clearEditText();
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
      SaveChoices();
      RunRequest request;
      request.document = ChosenFilePath(file);
      request.portName = cbCOM->currentText().toStdString();
      request.speedText = cbSpeed->currentText().toStdString();
      request.deviceAddress = static_cast<std::uint8_t>(SpinEdit1->value());
      request.plannedRequests = PlannedRequestCount(request.document);
      WindowFrontEnd frontEnd(*lbStatus, *keyDlg_);
      frontEnd.document = request.document;
      frontEnd.onStopQuestion = [this] { return control_.StopRequested(); };
      frontEnd.onProgress = [this](const RunProgress& progress) { ShowProgress(progress); };
      frontEnd.quiet = [this] { return terminating_; };
      try {
        system_.Run().Run(request, frontEnd);
      } catch (...) {
        WriteRecord();
        throw;
      }
      WriteRecord();
    }
  } catch (const std::exception& e) {
    if (!terminating_) ShowGeneralError(QString::fromStdString(e.what()));
  }
  control_.End();
  pbProgress->hide();
  btnStart->setText(QString::fromUtf8(control_.StartButtonCaption()));
  // A close asked for during the run waited for the run to end.
  if (control_.ClosePending()) close();
}

void TForm1::WriteRecord() {
  // Beside the day's log; a folder that cannot be written loses the record as it loses the log.
  const std::filesystem::path folder = system_.Log().LogFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  WriteRecordFile(system_.Run().LastRecord(), RecordFileBeside(system_.Run().LastRecord(), folder));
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

void TForm1::LoadChoices() {
  QSettings settings(QStringLiteral("Velmo"), QStringLiteral("VelmoConfigurator"));
  RememberedChoices stored;
  stored.port = settings.value(QStringLiteral("port")).toString().toStdString();
  stored.speed =
      settings.value(QStringLiteral("speed"), QString::fromStdString(stored.speed)).toString().toStdString();
  stored.address = settings.value(QStringLiteral("address"), stored.address).toInt();
  stored.extendedView = settings.value(QStringLiteral("extendedView"), false).toBool();
  stored.documentFolder = settings.value(QStringLiteral("documentFolder")).toString().toStdString();
  const RememberedChoices choices = stored.Sanitized();
  cbCOM->setEditText(QString::fromStdString(choices.port));
  cbSpeed->setEditText(QString::fromStdString(choices.speed));
  SpinEdit1->setValue(choices.address);
  ExtendedView = choices.extendedView;
  documentFolder_ = QString::fromStdString(choices.documentFolder);
}

void TForm1::SaveChoices() {
  QSettings settings(QStringLiteral("Velmo"), QStringLiteral("VelmoConfigurator"));
  settings.setValue(QStringLiteral("port"), cbCOM->currentText());
  settings.setValue(QStringLiteral("speed"), cbSpeed->currentText());
  settings.setValue(QStringLiteral("address"), SpinEdit1->value());
  settings.setValue(QStringLiteral("extendedView"), ExtendedView);
  settings.setValue(QStringLiteral("documentFolder"), documentFolder_);
}

void TForm1::ShowStatusWithPath(const std::string& text, const std::filesystem::path& file) {
  const std::string shown = ShortStatusText(text, file);
  lbStatus->setText(QString::fromStdString(shown));
  lbStatus->setToolTip(shown == text ? QString() : QString::fromStdString(text));
}

void TForm1::ShowProgress(const RunProgress& progress) {
  pbProgress->setRange(0, progress.total > 0 ? progress.total : 0);
  if (progress.total > 0) pbProgress->setValue(progress.request);
  std::string text = ProgressText(progress);
  const std::string attempt = AttemptText(progress);
  if (!attempt.empty()) text += ", " + attempt;
  pbProgress->setFormat(QString::fromStdString(text));
  pbProgress->show();
}

bool TForm1::Confirm(const QString& question) { return confirm_ && confirm_(question); }

void TForm1::TerminationRequested() {
  if (terminating_) return;
  terminating_ = true;
  control_.RequestStop();
  control_.RequestClose();
  // A notice or a dialog waiting for the operator would hold the run (or the file choice) open.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  if (!control_.Running()) close();
}

void TForm1::WatchTerminationRequests() {
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    if (velmo::TerminationRequested() != 0) TerminationRequested();
  });
  timer->start(100);
}

void TForm1::Button1Click() {
  try {
    const std::string file = programFolder_ + "Schema1.json";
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
  SaveChoices();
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
