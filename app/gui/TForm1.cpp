#include "app/gui/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/gui/DisplayLoss.h"
#include "app/gui/KeyDlg.h"
#include "app/gui/PortComboBox.h"
#include "app/window/NoticeLayout.h"
#include "app/window/RunOutcomeTexts.h"
#include "app/window/WindowTexts.h"
#include "plan/DryRun.h"
#include "platform/PathText.h"
#include "platform/TerminationSignals.h"
#include "run/ConfigurationRun.h"
#include "run/VelmoSystem.h"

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
  label->setTextFormat(Qt::PlainText);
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

// A tooltip takes any text that might be markup for markup: one from outside is given as the
// markup that shows it as it is.
QString PlainToolTip(const std::string& text) {
  return Qt::convertFromPlainText(QString::fromStdString(text), Qt::WhiteSpaceNoWrap);
}

std::filesystem::path ChosenFilePath(const QString& file) { return PathFromText(file.toStdString()); }

QString DocumentFilter() {
  return QString::fromUtf8(DocumentFilterName) + QStringLiteral(" (") + QString::fromUtf8(DocumentPattern) +
         QStringLiteral(");;") + QString::fromUtf8(AllFilesFilterName) + QStringLiteral(" (*)");
}

}  // namespace

TForm1::TForm1(VelmoSystem& system, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      programFolder_(system.Log().ProgramFolder()) {
  confirm_ = [this](const QString& question) {
    // A question names a file or a meter's serial: shown as the text it is, never as markup.
    QMessageBox box(QMessageBox::Question, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  };
  CreateControls();
  keyDlg_ = new TKeyDlg(this);
  MainWindowView& view = *this;
  model_ = std::make_unique<MainWindowModel>(system, view, store_, PlanRequest);
  model_->Create();
  CentreOnScreen();
  setAcceptDrops(true);
  // The window sees every key before the focused control does.
  qApp->installEventFilter(this);
}

TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  // The model lets go of the log's view and the link's message processing first.
  model_.reset();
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

  btnStart = new QPushButton(QString::fromUtf8(StartCaption), Panel1);
  btnStart->setObjectName(QStringLiteral("btnStart"));
  btnStart->setFont(Tahoma(LabelFontPixels));
  btnStart->setGeometry(DesignedRect(MainControl::btnStart));
  // Enter on the focused button starts, as Space does.
  btnStart->setAutoDefault(true);
  connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);

  // Labels show file names and meter texts: Qt would take a text that looks like markup for
  // markup (a document named "<font color=red>..." would paint a line of its own making).
  lbStatus = new QLabel(DesignedText(MainControl::lbStatus), Panel1);
  lbStatus->setTextFormat(Qt::PlainText);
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
  lbSeries = new QLabel(Panel1);
  lbSeries->setTextFormat(Qt::PlainText);
  lbSeries->setObjectName(QStringLiteral("lbSeries"));
  lbSeries->setGeometry(DesignedRect(MainControl::lbSeries));
  lbSeries->setAlignment(Qt::AlignCenter);
  lbSeries->hide();

  lbVersion = new QLabel(Panel1);
  lbVersion->setTextFormat(Qt::PlainText);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  lbVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  Panel2 = MakePanel(this, "Panel2");
  Panel3 = MakePanel(Panel2, "Panel3");
  // Before the schema button in the tab order: Shift+Tab from the log view reaches the schema.
  SupportButton = new QPushButton(QString::fromUtf8(SupportButtonCaption), Panel3);
  SupportButton->setObjectName(QStringLiteral("SupportButton"));
  const QRect schemaPlace = DesignedRect(MainControl::Button1);
  SupportButton->setGeometry(SupportButtonLeft, schemaPlace.top(), SupportButtonWidth, schemaPlace.height());
  connect(SupportButton, &QPushButton::clicked, this, [this] { model_->SupportClicked(); });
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

  memoView_ = std::make_unique<MemoLogView>(*Memo1);
  LayOutControls();
}

void TForm1::CentreOnScreen() {
  if (QScreen* screen = this->screen()) {
    const QRect desktop = screen->availableGeometry();
    move(desktop.left() + (desktop.width() - width()) / 2, desktop.top() + (desktop.height() - height()) / 2);
  }
}

void TForm1::ShowView(const ViewState::Size& size, bool extended) {
  if (extended) {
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
                                                               {pbProgress, MainControl::pbProgress},
                                                               {lbSeries, MainControl::lbSeries}}) {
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
  if (!event->spontaneous()) model_->Shown();
}

void TForm1::PrepareNotice() {
  keyDlg_->show();
  keyDlg_->hide();
}

bool TForm1::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  // The model speaks in Windows' key codes: Esc and Enter (both Enter keys) are theirs.
  const int code = key == Qt::Key_Escape                           ? EscapeKey
                   : key == Qt::Key_Return || key == Qt::Key_Enter ? EnterKey
                                                                   : key;
  return model_->KeyDown(
      {code, modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::AltModifier)});
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (FormKeyDown(key->key(), key->modifiers())) return true;
  }
  // The menu key in a box the run reads opens the window's commands, as on the rest of the
  // window; the right mouse button there keeps the box's own menu (cut, copy, paste).
  if (event->type() == QEvent::ContextMenu && watched->isWidgetType() &&
      static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    auto* widget = static_cast<QWidget*>(watched);
    for (QWidget* box :
         {static_cast<QWidget*>(cbCOM), static_cast<QWidget*>(cbSpeed), static_cast<QWidget*>(SpinEdit1)})
      if (widget == box || box->isAncestorOf(widget)) {
        const QPoint middle = lbStatus->rect().center();
        QContextMenuEvent windowMenu(QContextMenuEvent::Keyboard, lbStatus->mapTo(this, middle),
                                     lbStatus->mapToGlobal(middle));
        contextMenuEvent(&windowMenu);
        return true;
      }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::cbCOMDropDown() { model_->PortListOpening(); }

void TForm1::ShowPorts(const PortBoxContents& box) {
  cbCOM->clear();
  for (std::size_t i = 0; i < box.items.size(); ++i) {
    cbCOM->addItem(QString::fromStdString(box.items[i]));
    const int item = cbCOM->count() - 1;
    if (i < box.lines.size())
      cbCOM->setItemData(item, QString::fromStdString(box.lines[i]), PortComboBox::ListLineRole);
    if (i < box.adapters.size() && !box.adapters[i].empty())
      cbCOM->setItemData(item, PlainToolTip(box.adapters[i]), Qt::ToolTipRole);
  }
  cbCOM->setCurrentIndex(-1);
  cbCOM->setEditText(QString::fromStdString(box.text));
}

LineChoices TForm1::Choices() const {
  return {cbCOM->currentText().toStdString(), cbSpeed->currentText().toStdString(), SpinEdit1->value()};
}

void TForm1::ShowChoices(const LineChoices& choices) {
  cbCOM->setEditText(QString::fromStdString(choices.port));
  cbSpeed->setEditText(QString::fromStdString(choices.speed));
  SpinEdit1->setValue(choices.address);
}

void TForm1::FocusControl(MainControl control) {
  switch (control) {
    case MainControl::cbCOM:
      cbCOM->setFocus();
      cbCOM->lineEdit()->selectAll();
      break;
    case MainControl::cbSpeed:
      cbSpeed->setFocus();
      cbSpeed->lineEdit()->selectAll();
      break;
    case MainControl::SpinEdit1:
      SpinEdit1->setFocus();
      SpinEdit1->selectAll();
      break;
    case MainControl::btnStart:
      btnStart->setFocus();
      break;
    case MainControl::lbStatus:
      // The status line takes no keys of its own: they reach the window, and Enter clicks nothing.
      lbStatus->setFocus();
      break;
    default:
      break;
  }
}

void TForm1::btnStartClick() { model_->StartClicked(); }

void TForm1::Button1Click() { model_->SchemaClicked(); }

std::optional<std::filesystem::path> TForm1::ChooseDocument(const DocumentDialogStart& start) {
  // A directory with a file name in it opens the dialog there with that file chosen.
  dialogStart_ = QString::fromStdString(start.folder);
  if (!start.file.empty()) dialogStart_ = QDir(dialogStart_).filePath(QString::fromStdString(start.file));
  const QString file = chooseFile_
                           ? chooseFile_()
                           : QFileDialog::getOpenFileName(this, QString(), dialogStart_, DocumentFilter());
  if (file.isEmpty()) return std::nullopt;
  return ChosenFilePath(file);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (model_->AcceptsDrop(urls.size()) && urls[0].isLocalFile()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (!model_->AcceptsDrop(urls.size()) || !urls[0].isLocalFile()) return;
  event->acceptProposedAction();
  model_->DocumentsDropped({ChosenFilePath(urls[0].toLocalFile())});
}

void TForm1::ShowStartCaption(const std::string& caption) {
  btnStart->setText(QString::fromStdString(caption));
}

void TForm1::ShowStatus(const StatusLine& status) {
  QPalette palette = lbStatus->palette();
  const WindowColour colour = StatusColour(status.ending);
  palette.setColor(QPalette::Window, QColor(colour.red, colour.green, colour.blue));
  lbStatus->setPalette(palette);
  lbStatus->setText(QString::fromStdString(status.shown));
  lbStatus->setToolTip(status.Shortened() ? PlainToolTip(status.whole) : QString());
}

int TForm1::StatusTextWidth(const std::string& text) const {
  return lbStatus->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

void TForm1::ShowProgress(const ProgressBar& progress) {
  pbProgress->setRange(0, progress.total);
  if (progress.total > 0) pbProgress->setValue(progress.done);
  pbProgress->setFormat(QString::fromStdString(progress.text));
  // The filled part in the colour of how the run ended; the style's own while it runs.
  QPalette palette = pbProgress->style()->standardPalette();
  if (progress.ending != RunEnding::None) {
    const WindowColour colour = ProgressColour(progress.ending);
    palette.setColor(QPalette::Highlight, QColor(colour.red, colour.green, colour.blue));
  }
  pbProgress->setPalette(palette);
  pbProgress->show();
}

void TForm1::HideProgress() { pbProgress->hide(); }

void TForm1::ShowSeries(const std::string& text) {
  lbSeries->setText(QString::fromStdString(text));
  lbSeries->setVisible(!text.empty());
}

int TForm1::SeriesTextWidth(const std::string& text) const {
  return lbSeries->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

void TForm1::ShowVersion(const std::string& text) { lbVersion->setText(QString::fromStdString(text)); }

bool TForm1::Ask(const std::string& question) {
  return confirm_ && confirm_(QString::fromStdString(question));
}

std::optional<std::size_t> TForm1::ChooseItem(const std::string& question,
                                              const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& item : items) list.append(QString::fromStdString(item));
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ChoiceDialog"));
  dialog.setWindowTitle(windowTitle());
  dialog.setLabelText(QString::fromStdString(question));
  for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  dialog.setComboBoxItems(list);
  dialog.setComboBoxEditable(false);
  dialog.setOkButtonText(QString::fromUtf8(ChoiceAcceptCaption));
  dialog.setCancelButtonText(QString::fromUtf8(ChoiceCancelCaption));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const qsizetype index = list.indexOf(dialog.textValue());
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("ContextMenu"));
  const std::vector<MenuItem> items = model_->ContextMenu();
  for (const MenuItem& item : items) {
    // A tab puts the key in the menu's column of shortcuts; the model handles the key itself.
    QString text = QString::fromStdString(item.text);
    if (!item.shortcut.empty()) text += QLatin1Char('\t') + QString::fromStdString(item.shortcut);
    QAction* action = menu.addAction(text);
    action->setEnabled(item.enabled);
    action->setData(static_cast<int>(&item - items.data()));
  }
  event->accept();
  if (QAction* chosen = menu.exec(event->globalPos()))
    model_->CommandChosen(items.at(static_cast<std::size_t>(chosen->data().toInt())).command);
}

void TForm1::ShowNotice(const Notice& notice) {
  const QString text = QString::fromStdString(NoticeDisplayText(notice));
  if (notice.kind == NoticeKind::Error)
    keyDlg_->ShowError(text);
  else
    keyDlg_->ShowInf(text, notice.alignLeft);
}

void TForm1::ShowGeneralError(const std::string& text) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(GeneralErrorCaption), QString::fromStdString(text),
                  QMessageBox::Ok, this);
  // The button speaks as the notice's does, whatever translations Qt found.
  box.button(QMessageBox::Ok)->setText(QString::fromUtf8(KeyDlgModeOf(KeyDlgErrorMode).button));
  box.exec();
}

std::optional<ProtocolParty> TForm1::AskProtocolParty(const ProtocolParty& filled) {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ProtocolPartyDialog"));
  dialog.setWindowTitle(windowTitle());
  auto* form = new QFormLayout(&dialog);
  auto* question = new QLabel(QString::fromUtf8(ProtocolPartyQuestion), &dialog);
  question->setTextFormat(Qt::PlainText);
  question->setWordWrap(true);
  form->addRow(question);
  // The fields hold outside text: plain, whatever it looks like.
  QLineEdit* fields[3];
  const std::pair<const char*, const std::string*> rows[] = {{ProtocolCustomerLabel, &filled.customer},
                                                             {ProtocolSiteLabel, &filled.site},
                                                             {ProtocolPlaceLabel, &filled.place}};
  for (std::size_t i = 0; i < 3; ++i) {
    fields[i] = new QLineEdit(QString::fromStdString(*rows[i].second), &dialog);
    fields[i]->setObjectName(QStringLiteral("ProtocolPartyField%1").arg(i));
    fields[i]->setMinimumWidth(320);
    fields[i]->setMaxLength(ProtocolPartyFieldLimit);
    auto* label = new QLabel(QString::fromUtf8(rows[i].first), &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(fields[i]);
    form->addRow(label, fields[i]);
  }
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QString::fromUtf8(ProtocolPartyAcceptCaption), QDialogButtonBox::AcceptRole)
      ->setDefault(true);
  buttons->addButton(QString::fromUtf8(ChoiceCancelCaption), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return ProtocolParty{fields[0]->text().toStdString(), fields[1]->text().toStdString(),
                       fields[2]->text().toStdString()};
}

bool TForm1::OpenInBrowser(const std::filesystem::path& file) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(PathText(file)));
  return openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
}

bool TForm1::OpenFolder(const std::filesystem::path& file) {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(PathText(file.parent_path())));
  return openUrl_ ? openUrl_(url) : QDesktopServices::openUrl(url);
}

void TForm1::ProcessMessages() {
  // Asked before Qt is let in: Qt would end the program over a lost display at once.
  if (DisplayGone()) return;
  QCoreApplication::processEvents();
}

bool TForm1::DisplayGone() {
  if (!displayLost_ && DisplayLost()) {
    displayLost_ = true;
    model_->TerminationRequested(DisplayLostText);
  }
  return displayLost_;
}

void TForm1::CloseWindow() {
  // The run has stopped and its trace is kept; with no display there is no window to close.
  if (displayLost_) EndAfterDisplayLoss();
  close();
}

void TForm1::RepaintNow() {
  // What the closed dialog uncovered, and the controls' new texts: painted and flushed to the
  // screen before the run's first wait. Input waits for the run's own message passes.
  if (DisplayGone()) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
}

void TForm1::CloseModalWindows() {
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

void TForm1::TerminationRequested(int request) {
  model_->TerminationRequested(std::string(InterruptedBySignalText) + TerminationName(request));
}

void TForm1::WatchTerminationRequests() {
  // Qt found the display gone first: it ends the program as soon as this returns. Idle, the
  // window ends here, its series' summary written; during a run (a question was open) the run's
  // record is written as far as it got.
  WhenTheToolkitEndsOverDisplayLoss([this] {
    displayLost_ = true;
    model_->TerminationRequested(DisplayLostText);
    model_->EndingNow();
  });
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] {
    if (const int request = velmo::TerminationRequested(); request != 0) TerminationRequested(request);
  });
  timer->start(100);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!model_->CloseRequested()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace velmo
