/*
 * Builds the modal notice at a fixed starting size, then reshapes it on every showing. ShowError
 * and ShowInf store the message and pick a mode, then call MyShowModal. Its exec() raises
 * showEvent, where FormShow measures each message line with textWidth_ and asks LayOutKeyDlg for
 * the window's size and the button's place. FormShow then moves the controls, centres the notice
 * on the main window when it can, and applies the mode's title, colour and picture. Keys pass
 * through eventFilter first, so Enter and Esc close the notice from any control.
 */
#include "app/gui/KeyDlg.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "app/gui/KeyDlgPictures.h"

namespace velmo {

namespace {

QFont Tahoma(int pixels) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(pixels);
  return font;
}

// The label breaks lines at line feeds; the message separates them with CR.
QString DisplayText(const QString& message) { return KeyDlgMessageLines(message).join(QChar(u'\n')); }

struct ModeRow {
  int mode;
  const char16_t* caption;
  QColor messageColour;
  int picture;
};

const ModeRow kModes[] = {
    {TKeyDlg::ErrorMode, u"Ошибка", QColor(255, 0, 0), ErrorPicture},
    {TKeyDlg::InformationMode, u"Информация", QColor(0, 0, 0), InformationPicture},
};

constexpr QPoint kIconPlace{4, 13};
constexpr int kSpacerHeight = 13;
constexpr QRect kDesignedButton{185, 73, 75, 25};

}  // namespace

TKeyDlg::TKeyDlg(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(QStringLiteral("KeyDlg"));
  // A fixed dialog border with no buttons in the title bar: the notice is closed with its
  // button, Enter or Esc.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(Tahoma(11));
  setWindowTitle(QString::fromUtf16(kModes[0].caption));

  // A starting size only; FormShow replaces it from the message on every showing.
  const QSize client = QSize(360, 135) - KeyDlgFrameAllowance;

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(0, 0, KeyDlgIconStripWidth, client.height());
  imgIcon = new QLabel(Panel1);
  imgIcon->setObjectName(QStringLiteral("imgIcon"));
  imgIcon->setGeometry(QRect(kIconPlace, QSize(KeyDlgPictureSize, KeyDlgPictureSize)));
  imgIcon->setScaledContents(true);
  imgIcon->setAttribute(Qt::WA_TranslucentBackground);

  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setGeometry(KeyDlgIconStripWidth, 0, client.width() - KeyDlgIconStripWidth, client.height());
  // The notice's message names files and quotes meters: plain text, never markup.
  Label2 = new QLabel(Panel2);
  Label2->setTextFormat(Qt::PlainText);
  Label2->setObjectName(QStringLiteral("Label2"));
  // Label2 is an empty strip kSpacerHeight high; the message in Label1 starts just below it.
  Label2->setGeometry(0, 0, Panel2->width(), kSpacerHeight);
  Label1 = new QLabel(Panel2);
  Label1->setTextFormat(Qt::PlainText);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setFont(Tahoma(16));
  // Wrapping lets heightForWidth report the wrapped height that the layout rule asks for.
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setGeometry(0, kSpacerHeight, Panel2->width(), 19);

  OKBtn = new QPushButton(QStringLiteral("Закрыть"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setFont(Tahoma(13));
  OKBtn->setGeometry(kDesignedButton);
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });

  setFixedSize(client);

  // The notice sees every key before its controls do.
  installEventFilter(this);
  // Only the children that exist at this point get the filter.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  // The default measure uses the real font; SetTextWidth swaps it for tests.
  textWidth_ = [](const QString& line, const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(line);
  };
  // Makes icon_ before the first showing, so Icon() is never null.
  DrawIcon(BlankPicture);
}

void TKeyDlg::SetMessage(const QString& s) {
  message_ = s;
  Label1->setText(DisplayText(s));
}

int TKeyDlg::ShowError(const QString& s) {
  SetMessage(s);
  dialogMode_ = ErrorMode;
  return MyShowModal();
}

int TKeyDlg::ShowInf(const QString& s, bool aLeft) {
  SetMessage(s);
  dialogMode_ = InformationMode;
  alignLeft_ = aLeft;
  return MyShowModal();
}

int TKeyDlg::MyShowModal() {
  // Hidden first, so that exec() shows it anew and FormShow lays out the new message.
  if (isVisible()) hide();
  return exec();
}

void TKeyDlg::reject() { done(mrCancel); }

void TKeyDlg::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TKeyDlg::DrawIcon(int index) {
  // icon_ is made only once; each later picture is painted over it rather than replacing it.
  if (icon_.isNull()) icon_ = DrawKeyDlgPicture(BlankPicture, palette().color(QPalette::Window));
  QPainter p(&icon_);
  p.drawPixmap(0, 0, DrawKeyDlgPicture(index, palette().color(QPalette::Window)));
  p.end();
  imgIcon->setPixmap(icon_);
}

void TKeyDlg::FormShow() {
  // The opaque blank picture covers the previous notice's sign before the new one is drawn over
  // it.
  DrawIcon(BlankPicture);

  const QStringList lines = KeyDlgMessageLines(message_);
  int widest = 0;
  // Worked example: lines measuring 120 and 180 pixels give a widest of 180.
  for (const QString& line : lines) widest = std::max(widest, textWidth_(line, Label1->font()));

  Label1->setAlignment((alignLeft_ ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop);
  layout_ = LayOutKeyDlg(static_cast<int>(lines.size()), widest,
                         [this](int labelWidth) { return Label1->heightForWidth(labelWidth); });

  // The layout's width and height are outer sizes; taking off the frame allowance gives the client
  // size.
  const QSize client = QSize(layout_.width, layout_.height) - KeyDlgFrameAllowance;
  setFixedSize(client);
  Panel1->setGeometry(0, 0, KeyDlgIconStripWidth, client.height());
  Panel2->setGeometry(KeyDlgIconStripWidth, 0, client.width() - KeyDlgIconStripWidth, client.height());
  Label2->setGeometry(0, 0, Panel2->width(), kSpacerHeight);
  const int labelWidth = layout_.labelWidth();
  // heightForWidth can return -1, so the height is clamped to zero.
  Label1->setGeometry(0, kSpacerHeight, labelWidth, std::max(Label1->heightForWidth(labelWidth), 0));
  OKBtn->move(layout_.buttonLeft, layout_.buttonTop);

  if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr) {
    const QRect mainFrame = main->frameGeometry();
    // Worked example: a main frame at left 100 and width 800, with a notice 361 wide, gives a left
    // of 100 + 439/2 = 319. When the main frame's left is zero or less, the notice stays where it
    // was.
    if (mainFrame.left() > 0) {
      // Integer division truncates toward zero, as the placement rule wants.
      move(mainFrame.left() + (mainFrame.width() - layout_.width) / 2,
           mainFrame.top() + (mainFrame.height() - layout_.height) / 2);
    }
  }

  // Only the row for the current mode sets the title, the message colour, the button and the
  // picture.
  for (const ModeRow& row : kModes) {
    if (row.mode != dialogMode_) continue;
    setWindowTitle(QString::fromUtf16(row.caption));
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, row.messageColour);
    Label1->setPalette(palette);
    OKBtn->setText(QStringLiteral("Закрыть"));
    OKBtn->show();
    DrawIcon(row.picture);
  }
}

// Returns true when the key closed the notice, so the filter consumes it.
bool TKeyDlg::FormKeyDown(int key) {
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      done(mrOk);
      return true;
    case Qt::Key_Escape:
      done(mrCancel);
      return true;
    default:
      return false;
  }
}

bool TKeyDlg::eventFilter(QObject* watched, QEvent* event) {
  // While the notice is hidden, its keys go on to their controls as usual.
  if (event->type() == QEvent::KeyPress && isVisible()) {
    if (FormKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace velmo
