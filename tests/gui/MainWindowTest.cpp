// The operator's window: start-up, its controls, the two views and their key, the port box, the
// log view and the schema command; and pictures of the window and the notices for review.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include "app/gui/PortComboBox.h"
#include "app/gui/WindowFonts.h"
#include "app/window/RunOutcomeTexts.h"
#include "app/window/VersionText.h"
#include "app/window/WindowTexts.h"
#include "platform/PathText.h"
#include "run/RunRecord.h"
#include "tests/gui/WindowFixture.h"

using velmo::TForm1;
using velmo::TKeyDlg;
using velmo::testing::WindowFixture;

namespace {

void PressKey(QWidget* focused, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(focused, key, modifiers);
}

QStringList MemoLines(const TForm1& form) {
  QStringList lines = form.Memo1->toPlainText().split(QChar(u'\n'));
  if (lines == QStringList{QString()}) return {};
  return lines;
}

// A picture counts as drawn when it has a real size and more than a few colours.
bool Drawn(const QImage& image) {
  if (image.width() < 50 || image.height() < 50) return false;
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
  return colours.size() > 5;
}

QString ScreenshotFolder() {
  const QString folder = QStringLiteral(VELMO_BIN_DIR "/../screenshots");
  QDir().mkpath(folder);
  return QDir(folder).absolutePath();
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { velmo::EnsureTahoma(); }

  // A document's name or a meter's text that looks like markup is drawn as the text it is: the
  // status line paints no red, large or struck-through line of a forger's making, and no label of
  // the window or the notice takes its text for markup.
  void outsideTextIsDrawnAsPlainText() {
    WindowFixture w;
    const QString forged = QStringLiteral("<font color=red size=6>FORGED No 99999999<s>.json");
    const QString document = w.dir.filePath(forged);
    {
      QFile file(document);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("no JSON");  // the run stops at reading it, the name on the status line
    }
    w.form->SetFileChooser([&] { return document; });
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->cbCOM->setEditText(QStringLiteral("/dev/null"));
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
      if (w.keyDlg->isVisible()) w.keyDlg->done(TKeyDlg::mrOk);
    });
    closer.start(20);
    QTest::mouseClick(w.form->btnStart, Qt::LeftButton);
    // The name as it stands, markup characters and all (shortened in the middle when the line is
    // too narrow for it).
    const QString status = w.form->lbStatus->text();
    QVERIFY2(status.startsWith(QStringLiteral("Ошибка на шаге: Чтение файла ")), qPrintable(status));
    QVERIFY2(status.endsWith(QStringLiteral("<s>.json")), qPrintable(status));
    QImage picture(w.form->lbStatus->size(), QImage::Format_ARGB32);
    w.form->lbStatus->render(&picture);
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
      }
    QCOMPARE(red, 0);
    for (QWidget* top : {static_cast<QWidget*>(w.form.get()), static_cast<QWidget*>(w.keyDlg)})
      for (QLabel* label : top->findChildren<QLabel*>())
        if (label->objectName() != QStringLiteral("imgIcon"))
          QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
  }

  void startLineGoesToTheFileOnly() {
    WindowFixture w;
    QCOMPARE(velmo::GetVersionText(), std::string("Версия: " VELMO_VERSION_TEXT));
    const std::string file = w.LogFileText();
    QVERIFY2(file.find(": **************   Запуск программы VelmoConfigurator " + velmo::GetVersionText()) !=
                 std::string::npos,
             file.c_str());
    QCOMPARE(w.form->Memo1->toPlainText(), QString());
    QCOMPARE(w.form->ProgramFolder(), w.system.Log().ProgramFolder());
    QCOMPARE(w.form->lbVersion->text(), QString::fromStdString(velmo::GetVersionText()));

    // From here on the log mirrors into the view.
    w.system.Log().WriteLog("открытие порта");
    QCOMPARE(MemoLines(*w.form).size(), 1);
    QVERIFY(MemoLines(*w.form).front().endsWith(QStringLiteral(": открытие порта")));
  }

  void logViewKeepsTheNewest301Lines() {
    WindowFixture w;
    // An empty message is a line of its own, even as the very first one.
    w.system.Log().WriteLog("");
    w.system.Log().WriteLog("=== раздел");
    QCOMPARE(MemoLines(*w.form), (QStringList{QString(), QStringLiteral("=== раздел")}));
    for (int i = 0; i < 300; ++i) w.system.Log().WriteLog("===" + std::to_string(i));
    QStringList lines = MemoLines(*w.form);
    QCOMPARE(lines.size(), 301);
    QCOMPARE(lines.front(), QStringLiteral("=== раздел"));
    w.system.Log().WriteLog("===last");
    lines = MemoLines(*w.form);
    QCOMPARE(lines.size(), 301);
    QCOMPARE(lines.front(), QStringLiteral("===0"));
    QCOMPARE(lines.back(), QStringLiteral("===last"));
  }

  void controlsAsDesigned() {
    WindowFixture w;
    TForm1& f = *w.form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Велмо - конфигуратор"));
    const Qt::WindowFlags flags = f.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(f.font().pixelSize(), 11);
    QCOMPARE(f.font().family(), QStringLiteral("Tahoma"));

    struct Place {
      const char* name;
      QRect rect;  // an empty size: only the position is designed
      QString text;
      int fontPixels;
    };
    const Place places[] = {
        {"Label1", {44, 48, 0, 0}, QStringLiteral("COM порт:"), 16},
        {"cbCOM", {139, 45, 111, 27}, QString(), 11},
        {"Label2", {50, 112, 0, 0}, QStringLiteral("Скорость:"), 16},
        {"cbSpeed", {139, 109, 81, 27}, QStringLiteral("19200"), 11},
        {"Label3", {74, 174, 0, 0}, QStringLiteral("Адрес:"), 16},
        {"SpinEdit1", {139, 171, 65, 29}, QStringLiteral("1"), 11},
        {"btnStart", {88, 230, 108, 39}, QStringLiteral("Старт"), 16},
        {"lbStatus", {1, 300, 259, 58}, QStringLiteral("Состояние операции"), 16},
        {"Button1", {41, 10, 75, 25}, QStringLiteral("Схема"), 11},
    };
    for (const Place& p : places) {
      auto* control = f.findChild<QWidget*>(QString::fromLatin1(p.name));
      QVERIFY2(control, p.name);
      QCOMPARE(control->pos(), p.rect.topLeft());
      if (!p.rect.size().isEmpty()) QCOMPARE(control->size(), p.rect.size());
      QString text;
      if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
      if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
      if (auto* box = qobject_cast<QComboBox*>(control)) text = box->currentText();
      if (auto* spin = qobject_cast<QSpinBox*>(control)) text = spin->text();
      QCOMPARE(text, p.text);
      QCOMPARE(control->font().pixelSize(), p.fontPixels);
    }
    QCOMPARE(f.Panel1->width(), 265);
    QCOMPARE(f.cbSpeed->count(), 7);
    QCOMPARE(f.cbSpeed->itemText(0), QStringLiteral("2400"));
    QCOMPARE(f.cbSpeed->itemText(6), QStringLiteral("115200"));
    QCOMPARE(f.cbSpeed->currentIndex(), 3);
    QVERIFY(f.cbSpeed->isEditable());
    QCOMPARE(f.SpinEdit1->minimum(), 0);
    QCOMPARE(f.SpinEdit1->maximum(), 255);
    QCOMPARE(f.cbCOM->count(), 0);
    QVERIFY(f.lbStatus->font().bold());
    QVERIFY(f.lbStatus->wordWrap());
    QVERIFY(f.lbStatus->alignment() & Qt::AlignHCenter);
    QVERIFY(f.lbStatus->autoFillBackground());
    QCOMPARE(f.lbStatus->palette().color(QPalette::Window), QColor(192, 220, 192));
    QVERIFY(f.lbVersion->alignment() & Qt::AlignRight);
    QCOMPARE(f.lbVersion->geometry().bottom(), f.Panel1->contentsRect().bottom());
  }

  // What the model shortened fits the status line as Qt draws it: no word wider than the line, no
  // more rows than it has; the series strip covers neither the bar nor the status line nor Start.
  void longTextsFitTheStatusLineAndTheSeriesHasAPlaceOfItsOwn() {
    using namespace velmo;
    WindowFixture w;
    TForm1& f = *w.form;
    RunRecord record;
    record.meterName = "ВЕЛМО-307";
    record.meterSerial = "12345678";
    std::string name;
    for (int i = 0; i < 345; ++i) name += i % 10 == 9 ? "_" : "Щ";
    const std::filesystem::path scheme = PathFromText("/home/operator/" + name + ".json");
    const std::filesystem::path support = PathFromText("/var/log/velmo/support_2026-12-18_023342.json");
    const QFontMetrics metrics(f.lbStatus->font());
    // What the window tells the model a text's width is.
    const StatusTextWidth measured = [&metrics](const std::string& text) {
      return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    const StatusLine lines[] = {
        DoneStatus(record, scheme, measured),
        DoneStatus(record, PathFromText("/home/operator/substation.json"), measured),
        FailedStatus("Чтение файла " + PathText(scheme), scheme, measured),
        {ShortStatusText(SupportWrittenText + PathText(support), support, measured), {}, RunEnding::None},
        {ShortStatusText("Чтение файла " + PathText(scheme), scheme, measured), {}, RunEnding::None},
    };
    const int width = f.lbStatus->contentsRect().width();
    for (const StatusLine& line : lines) {
      const QString shown = QString::fromStdString(line.shown);
      f.lbStatus->setText(shown);
      QVERIFY2(f.lbStatus->heightForWidth(f.lbStatus->width()) <= f.lbStatus->height(), qPrintable(shown));
      for (const QString& word : shown.split(QLatin1Char(' ')))
        QVERIFY2(metrics.horizontalAdvance(word) <= width, qPrintable(word));
    }
    QVERIFY(!f.lbSeries->geometry().intersects(f.pbProgress->geometry()));
    QVERIFY(!f.lbSeries->geometry().intersects(f.lbStatus->geometry()));
    QVERIFY(!f.lbSeries->geometry().intersects(f.btnStart->geometry()));
  }

  void firstShowingShowsAndHidesTheNotice() {
    WindowFixture w;
    int noticeShows = 0;
    struct ShowCounter : QObject {
      int& shows;
      explicit ShowCounter(int& s) : shows(s) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shows;
        return false;
      }
    } filter(noticeShows);
    w.keyDlg->installEventFilter(&filter);
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    QCOMPARE(noticeShows, 1);
    QVERIFY(!w.keyDlg->isVisible());
    w.form->hide();
    w.form->show();
    QCOMPARE(noticeShows, 1);
  }

  // Compact at start; the extended view keeps the height the operator gave it, and two toggles
  // from an enlarged extended view come back to the designed height.
  void viewsAndTheirSizes() {
    WindowFixture w;
    TForm1& f = *w.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.FullWidth(), 758);
    QCOMPARE(f.CompactWidth(), 270);
    QCOMPARE(f.SavedHeight(), 386);
    auto isCompact = [&] {
      return !f.ExtendedView() && f.size() == QSize(270, 386) && f.minimumSize() == f.maximumSize() &&
             !f.Panel2->isVisible();
    };
    QVERIFY(isCompact());

    f.cbSpeed->setFocus();
    PressKey(f.cbSpeed, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(f.ExtendedView());
    QCOMPARE(f.size(), QSize(758, 386));
    QVERIFY(f.maximumHeight() > 386 && f.minimumHeight() < 386);
    QVERIFY(f.Panel2->isVisible());
    QCOMPARE(f.Memo1->geometry().bottom(), f.Panel2->contentsRect().bottom());
    QCOMPARE(f.cbSpeed->currentText(), QStringLiteral("19200"));  // the key did not reach the box

    // The operator enlarges the window: Panel1's controls keep their distance to its bottom.
    f.resize(900, 600);
    QCOMPARE(f.Panel1->height(), 600);
    QCOMPARE(f.btnStart->pos(), QPoint(88, 230 + 214));
    QCOMPARE(f.lbStatus->pos(), QPoint(1, 300 + 214));
    QCOMPARE(f.Label1->pos(), QPoint(44, 48 + 214));
    QCOMPARE(f.cbCOM->pos(), QPoint(139, 45 + 214));
    QCOMPARE(f.lbVersion->geometry().bottom(), f.Panel1->contentsRect().bottom());
    QCOMPARE(f.Panel2->geometry(), QRect(265, 0, 900 - 265, 600));

    PressKey(f.Memo1, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(isCompact());
    QCOMPARE(f.btnStart->pos(), QPoint(88, 230));
    PressKey(f.cbSpeed, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(f.ExtendedView());
    QCOMPARE(f.size(), QSize(758, 386));
  }

  void onlyCtrlAltLTogglesTheView_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("Ctrl+Alt+L") << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::AltModifier) << true;
    QTest::newRow("Ctrl+Shift+Alt+L")
        << int(Qt::Key_L) << int(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+L") << int(Qt::Key_L) << int(Qt::AltModifier) << false;
    QTest::newRow("L") << int(Qt::Key_L) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+Alt+K") << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::AltModifier) << false;
  }
  void onlyCtrlAltLTogglesTheView() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, toggles);
    WindowFixture w;
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    // Whichever control has the focus, the window sees the key first.
    for (QWidget* focused :
         {static_cast<QWidget*>(w.form->SpinEdit1), static_cast<QWidget*>(w.form->btnStart)}) {
      const bool before = w.form->ExtendedView();
      focused->setFocus();
      PressKey(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
      QCOMPARE(w.form->ExtendedView(), toggles ? !before : before);
    }
  }

  // The list shows what is behind each port (its line, a tooltip) and is as wide as its longest
  // line; the box keeps its width and a pick puts the bare port name into it.
  void portListNamesTheAdapters() {
    WindowFixture w;
    TForm1& f = *w.form;
    f.SetPortDescriber([] {
      return std::vector<velmo::PortEntry>{{"/dev/ttyUSB0", {"FT232R USB UART", "FTDI", "0403:6001", ""}},
                                           {"/dev/ttyS0", {}}};
    });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const int boxWidth = f.cbCOM->width();
    f.cbCOM->showPopup();
    QCOMPARE(f.cbCOM->count(), 2);
    QCOMPARE(f.cbCOM->itemText(0), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(f.cbCOM->itemText(1), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(f.cbCOM->itemData(1, velmo::PortComboBox::ListLineRole).toString(),
             QStringLiteral("/dev/ttyUSB0 — FT232R USB UART, FTDI, USB 0403:6001"));
    // The adapter's names come from the device: the tooltip shows them as text, never as markup.
    QCOMPARE(f.cbCOM->itemData(1, Qt::ToolTipRole).toString(),
             Qt::convertFromPlainText(QStringLiteral("FT232R USB UART, FTDI, USB 0403:6001"),
                                      Qt::WhiteSpaceNoWrap));
    QVERIFY(!f.cbCOM->itemData(0, Qt::ToolTipRole).isValid());
    QAbstractItemView* list = f.cbCOM->view();
    const int lineWidth = list->fontMetrics().horizontalAdvance(
        QStringLiteral("/dev/ttyUSB0 — FT232R USB UART, FTDI, USB 0403:6001"));
    QVERIFY2(list->width() >= lineWidth, qPrintable(QString::number(list->width())));
    QCOMPARE(f.cbCOM->width(), boxWidth);
    f.cbCOM->hidePopup();
    f.cbCOM->setCurrentIndex(1);
    QCOMPARE(f.cbCOM->currentText(), QStringLiteral("/dev/ttyUSB0"));
  }

  // Every drop-down refills the box from the system's list in natural order (COM2 before COM10),
  // without duplicates, with no choice.
  void portBoxRefillsOnEveryDropDown() {
    WindowFixture w;
    TForm1& f = *w.form;
    std::vector<std::string> present = {"COM3", "COM10", "COM2", "COM3"};
    int asked = 0;
    f.SetPortSource([&] {
      ++asked;
      return present;
    });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    f.cbCOM->showPopup();
    QCOMPARE(asked, 1);
    QStringList items;
    for (int i = 0; i < f.cbCOM->count(); ++i) items << f.cbCOM->itemText(i);
    QCOMPARE(items, (QStringList{"COM2", "COM3", "COM10"}));
    QCOMPARE(f.cbCOM->currentIndex(), -1);
    QCOMPARE(f.cbCOM->currentText(), QString());
    f.cbCOM->hidePopup();

    f.cbCOM->setCurrentIndex(1);
    QCOMPARE(f.cbCOM->currentText(), QStringLiteral("COM3"));
    present = {"COM3"};
    f.cbCOM->showPopup();
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : f.cbCOM,
                    Qt::Key_Escape);
    f.cbCOM->hidePopup();
    QCOMPARE(asked, 2);
    QCOMPARE(f.cbCOM->count(), 1);
    // Left with Esc: the port chosen stays.
    QCOMPARE(f.cbCOM->currentText(), QStringLiteral("COM3"));

    // A typed device path (the virtual meter's terminal) stays as typed and is not added to the list.
    f.cbCOM->lineEdit()->setFocus();
    f.cbCOM->lineEdit()->clear();
    QTest::keyClicks(f.cbCOM->lineEdit(), QStringLiteral("/dev/pts/7"));
    QTest::keyClick(f.cbCOM->lineEdit(), Qt::Key_Return);
    QCOMPARE(f.cbCOM->currentText(), QStringLiteral("/dev/pts/7"));
    QCOMPARE(f.cbCOM->count(), 1);
  }

  // An installed window cannot write beside itself (here a plain file stands where its folder
  // would be, which holds even for root): the log, the records and the schema go to the user's
  // data folder, and the log view's first line names it.
  void anInstalledWindowKeepsItsFilesInTheUsersDataFolder() {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    QFile plain(dir.filePath(QStringLiteral("bin")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    {
      velmo::VelmoSystem system;
      system.Log().SetProgramFile(
          QFile::encodeName(dir.filePath(QStringLiteral("bin/VelmoConfigurator"))).toStdString());
      velmo::TForm1 form(system);
      const QString folder = dir.filePath(QStringLiteral("data/VelmoConfigurator"));
      QCOMPARE(MemoLines(form).size(), 1);
      QVERIFY2(MemoLines(form).front().endsWith(QStringLiteral(": Журнал и записи ведутся в папке ") +
                                                folder + QStringLiteral("/Protocols")),
               qPrintable(MemoLines(form).front()));
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      QVERIFY(QFile::exists(folder + QStringLiteral("/Schema1.json")));
      QVERIFY(MemoLines(form).back().endsWith(folder + QStringLiteral("/Schema1.json")));
      // The start line and both of these reached the day's file there.
      QCOMPARE(QDir(folder + QStringLiteral("/Protocols")).entryList(QDir::Files).size(), 1);
    }
    if (hadDataHome)
      qputenv("XDG_DATA_HOME", oldDataHome);
    else
      qunsetenv("XDG_DATA_HOME");
  }

  void schemaCommandWritesBesideTheProgram() {
    WindowFixture w;
    const QString schema = w.dir.filePath(QStringLiteral("Schema1.json"));
    QFile::remove(schema);
    bool boxShown = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        boxShown = true;
        box->done(0);
      }
    });
    watch.start(20);
    QTest::mouseClick(w.form->Button1, Qt::LeftButton);
    QVERIFY(!boxShown);  // nothing is reported on success
    QFile file(schema);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(2);
    QCOMPARE(head, QByteArray("{\0", 2));  // UTF-16LE, no byte-order mark
    file.close();
    // It says where the file went: the name in the status line, the path in its tooltip and log.
    const QString written = QStringLiteral("Схема записана: ") + QFileInfo(schema).absoluteFilePath();
    QCOMPARE(w.form->lbStatus->text(), QStringLiteral("Схема записана: Schema1.json"));
    QCOMPARE(w.form->lbStatus->toolTip(), Qt::convertFromPlainText(written, Qt::WhiteSpaceNoWrap));
    QVERIFY(MemoLines(*w.form).back().endsWith(written));

    // Twice gives the same file.
    const QByteArray first = [&] {
      QFile f(schema);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    w.form->Button1Click();
    QFile again(schema);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), first);
  }

  void schemaFailureReachesTheGeneralErrorHandler() {
    WindowFixture w;
    // A folder where the file should go: it cannot be written.
    QVERIFY(QDir(w.dir.path()).mkpath(QStringLiteral("Schema1.json")));
    QString shownText, buttonText;
    QTimer::singleShot(0, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shownText = box->text();
        if (QAbstractButton* button = box->button(QMessageBox::Ok)) buttonText = button->text();
        box->done(0);
      }
    });
    w.form->Button1Click();
    QVERIFY2(shownText.contains(QStringLiteral("Schema1.json")), qPrintable(shownText));
    // Russian as the rest of the window, not Qt's "OK".
    QCOMPARE(buttonText, QStringLiteral("Закрыть"));
    // The general error handler writes no log line.
    QVERIFY(MemoLines(*w.form).isEmpty());
  }

  // Port, speed, address and the view are there again at the next start; a stored value out of
  // range gives way to the start value.
  void choicesSurviveARestart() {
    WindowFixture w;
    w.form->cbCOM->setEditText(QStringLiteral("/dev/ttyUSB7"));
    w.form->cbSpeed->setEditText(QStringLiteral("57600"));
    w.form->SpinEdit1->setValue(12);
    w.form->FormKeyDown(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(w.form->close());

    TForm1 again(w.system);
    QCOMPARE(again.cbCOM->currentText(), QStringLiteral("/dev/ttyUSB7"));
    QCOMPARE(again.cbSpeed->currentText(), QStringLiteral("57600"));
    QCOMPARE(again.SpinEdit1->value(), 12);
    QVERIFY(again.ExtendedView());
    QVERIFY(again.Panel2->isVisibleTo(&again));

    QSettings(QStringLiteral("Velmo"), QStringLiteral("VelmoConfigurator"))
        .setValue(QStringLiteral("address"), 999);
    TForm1 third(w.system);
    QCOMPARE(third.SpinEdit1->value(), 1);
  }

  // Enter on the focused Start starts a run, as a click does; the file dialog opens under
  // "Старт": "Стоп" is for a run that has started.
  // The log view follows new lines whenever it was left at the bottom, also after the window
  // was resized (which moves the bottom); scrolled back to read, it stays where it is.
  void logViewFollowsNewLinesAfterAResize() {
    WindowFixture w;
    TForm1& f = *w.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(f.FormKeyDown(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier));
    f.resize(900, 600);
    for (int i = 0; i < 100; ++i) w.system.Log().WriteLog("строка " + std::to_string(i));
    QScrollBar* bar = f.Memo1->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    f.resize(758, 386);
    QApplication::processEvents();
    w.system.Log().WriteLog("после уменьшения");
    QApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());
    f.resize(900, 600);
    QApplication::processEvents();
    f.resize(758, 400);
    QApplication::processEvents();
    QCOMPARE(bar->value(), bar->maximum());

    bar->setValue(bar->maximum() / 2);
    const int reading = bar->value();
    w.system.Log().WriteLog("пока читают");
    f.resize(758, 386);
    QApplication::processEvents();
    QCOMPARE(bar->value(), reading);
  }

  void enterOnStartStarts() {
    WindowFixture w;
    int asked = 0;
    QString captionInDialog;
    w.form->SetFileChooser([&] {
      ++asked;
      captionInDialog = w.form->btnStart->text();
      return QString();
    });
    w.form->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
    w.form->cbCOM->setEditText(QStringLiteral("/dev/null"));
    w.form->btnStart->setFocus();
    QTest::keyClick(w.form->btnStart, Qt::Key_Return);
    QCOMPARE(asked, 1);
    QCOMPARE(captionInDialog, QStringLiteral("Старт"));
  }

  // A window made on its own has its notice: a run is never skipped for want of one.
  void aWindowAloneRunsAndShowsItsNotice() {
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    velmo::VelmoSystem system;
    system.Log().SetProgramFile(
        QFile::encodeName(dir.filePath(QStringLiteral("VelmoConfigurator"))).toStdString());
    TForm1 form(system);
    form.SetFileChooser([] { return QStringLiteral(VELMO_SOURCE_DIR "/examples/minimal.json"); });
    QVERIFY(form.KeyDlg());
    QStringList notices;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
      if (!form.KeyDlg()->isVisible()) return;
      notices << form.KeyDlg()->Message();
      form.KeyDlg()->done(TKeyDlg::mrOk);
    });
    closer.start(20);
    QTest::mouseClick(form.btnStart, Qt::LeftButton);  // no port chosen
    QCOMPARE(notices, QStringList{QStringLiteral("Не выбран COM порт\rВыберите порт из списка.")});
  }

  // The protocol header's fields from the context menu: the question, the three fields filled
  // with the last ones, the buttons in Russian; what the operator typed is kept as typed (plain
  // text, never markup); Отмена changes nothing. A picture of the dialog for a reviewer.
  void protocolPartyDialogAsksTheThreeFields() {
    WindowFixture w;
    QStringList labels, buttons, filled;
    // Answers the next dialog: reads it, then types a customer and takes it, or cancels.
    const auto answer = [&](bool accept) {
      QTimer::singleShot(0, [&, accept] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != QStringLiteral("ProtocolPartyDialog")) {
          if (dialog) dialog->close();
          return;
        }
        labels.clear();
        buttons.clear();
        filled.clear();
        for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) buttons << button->text();
        for (int i = 0; i < 3; ++i)
          if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("ProtocolPartyField%1").arg(i)))
            filled << field->text();
        if (!accept) {
          dialog->close();
          return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("ProtocolPartyField0"))
            ->setText(QStringLiteral("ООО <b>Тепло</b>"));
        dialog->grab().save(ScreenshotFolder() + QStringLiteral("/protocol-party.png"));
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
          if (button->isDefault()) button->click();
      });
    };
    answer(true);
    w.form->CommandChosen(velmo::WindowCommand::ProtocolParty);
    QCOMPARE(filled, (QStringList{QString(), QString(), QString()}));
    for (const char* text : {velmo::ProtocolPartyQuestion, velmo::ProtocolCustomerLabel,
                             velmo::ProtocolSiteLabel, velmo::ProtocolPlaceLabel})
      QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Готово"), QStringLiteral("Отмена")}));
    QCOMPARE(QString::fromStdString(w.form->Model().Remembered().party.customer),
             QStringLiteral("ООО <b>Тепло</b>"));

    answer(false);
    w.form->CommandChosen(velmo::WindowCommand::ProtocolParty);
    QCOMPARE(filled, (QStringList{QStringLiteral("ООО <b>Тепло</b>"), QString(), QString()}));
    QCOMPARE(QString::fromStdString(w.form->Model().Remembered().party.customer),
             QStringLiteral("ООО <b>Тепло</b>"));
  }

  // The menu key in a box the run reads opens the window's commands, as anywhere on the window;
  // the right mouse button there keeps the box's own menu (cut, copy, paste).
  void theMenuKeyInABoxOpensTheWindowsCommands() {
    WindowFixture w;
    TForm1& f = *w.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    auto menuFor = [](QWidget* edit, QContextMenuEvent::Reason reason) {
      QString seen;
      QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        seen = menu->objectName();
        if (!menu->actions().isEmpty()) seen += QChar(u'|') + menu->actions().first()->text();
        menu->close();
      });
      edit->setFocus();
      const QPoint inside = edit->rect().center();
      QContextMenuEvent event(reason, inside, edit->mapToGlobal(inside));
      QApplication::sendEvent(edit, &event);
      QTest::qWait(200);
      return seen;
    };
    for (QWidget* edit :
         {static_cast<QWidget*>(f.cbCOM->lineEdit()), static_cast<QWidget*>(f.cbSpeed->lineEdit()),
          static_cast<QWidget*>(f.SpinEdit1->findChild<QLineEdit*>())}) {
      QVERIFY(edit);
      QCOMPARE(menuFor(edit, QContextMenuEvent::Keyboard),
               QStringLiteral("ContextMenu|Найти прибор\tCtrl+F"));
      const QString own = menuFor(edit, QContextMenuEvent::Mouse);
      QVERIFY2(!own.isEmpty() && !own.startsWith(QStringLiteral("ContextMenu|")), qPrintable(own));
    }
  }

  // Pictures of both views and both notices, for a reviewer to look at.
  void screenshots() {
    WindowFixture w;
    TForm1& f = *w.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QString folder = ScreenshotFolder();
    QStringList written;
    auto save = [&](QWidget& widget, const QString& name) {
      const QString path = folder + QChar(u'/') + name;
      QVERIFY(widget.grab().save(path));
      written << path;
    };

    f.lbStatus->setText(QStringLiteral("Запись каналов температуры"));
    save(f, QStringLiteral("window-compact.png"));

    f.cbCOM->setEditText(QStringLiteral("/dev/ttyUSB0"));
    for (const char* line : {"открытие порта /dev/ttyUSB0 : 19200 : 1 --> успешно", "Идентификация прибора",
                             "Прибор ВЕЛМО-307, версия интерфейса 2.1", "Запись отопительного сезона",
                             "Запись каналов температуры"})
      w.system.Log().WriteLog(line);
    QVERIFY(f.FormKeyDown(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier));
    save(f, QStringLiteral("window-extended.png"));

    auto grabNotice = [&](const QString& name, const std::function<void()>& show) {
      QTimer::singleShot(0, [&, name] {
        save(*w.keyDlg, name);
        w.keyDlg->done(TKeyDlg::mrOk);
      });
      show();
    };
    grabNotice(QStringLiteral("notice-error.png"),
               [&] { w.keyDlg->ShowError(QStringLiteral("Неверный параметр\r\"rustest\": \"\"")); });
    grabNotice(QStringLiteral("notice-information.png"),
               [&] { w.keyDlg->ShowInf(QStringLiteral("Операция завершена"), false); });

    QCOMPARE(written.size(), 4);
    for (const QString& path : written) {
      QImage image(path);
      QVERIFY2(Drawn(image), qPrintable(path));
    }
    qInfo("pictures in %s", qPrintable(folder));
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
