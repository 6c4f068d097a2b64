// The Start button end to end: a whole run against the virtual meter on a pseudo-terminal, the
// window answering throughout, and the handler's other endings.
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>

#include "app/gui/PortComboBox.h"
#include "app/gui/WindowFonts.h"
#include "app/window/MainWindowModel.h"
#include "app/window/RunOutcomeTexts.h"
#include "common/CodePage.h"
#include "platform/PathText.h"
#include "platform/SerialPort.h"
#include "run/RunRecord.h"
#include "tests/gui/WindowFixture.h"

using velmo::TForm1;
using velmo::TKeyDlg;
using velmo::testing::WindowFixture;

namespace {

const QString kExamples = QStringLiteral(VELMO_SOURCE_DIR "/examples/");

// The virtual meter as a child process: the first line it prints is its terminal's path.
class MeterSim {
 public:
  explicit MeterSim(const QStringList& arguments) {
    process_.setProgram(QStringLiteral(VELMO_BIN_DIR "/velmo-meter-sim"));
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) return;
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
  }
  ~MeterSim() { Stop(); }

  const QString& Path() const { return path_; }
  // SIGTERM: the simulator writes its dump on the way out.
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
  }

 private:
  QProcess process_;
  QString path_;
};

QString ScreenshotFolder() {
  const QString folder = QStringLiteral(VELMO_BIN_DIR "/../screenshots");
  QDir().mkpath(folder);
  return QDir(folder).absolutePath();
}

// The simulator's record: one JSON object a received frame.
QList<QJsonObject> RecordedFrames(const QString& file) {
  QList<QJsonObject> out;
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : in.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) out.append(QJsonDocument::fromJson(line).object());
  return out;
}

struct Notice {
  QString kind;  // "error", "information" or "message box"
  QString text;
};

// Closes every notice as soon as it shows, and keeps what it said.
class NoticeCloser : public QObject {
 public:
  // screenshot: where to keep a picture of the first notice, if anywhere.
  explicit NoticeCloser(TKeyDlg& keyDlg, QString screenshot = QString())
      : keyDlg_(keyDlg), screenshot_(std::move(screenshot)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(30);
  }
  QList<Notice> notices;

 private:
  void Poll() {
    if (keyDlg_.isVisible()) {
      if (!screenshot_.isEmpty() && notices.isEmpty()) keyDlg_.grab().save(screenshot_);
      notices.append({keyDlg_.DialogMode() == TKeyDlg::ErrorMode ? QStringLiteral("error")
                                                                 : QStringLiteral("information"),
                      keyDlg_.Message()});
      keyDlg_.done(TKeyDlg::mrOk);
    } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      notices.append({QStringLiteral("message box"), box->text()});
      box->done(0);
    }
  }
  TKeyDlg& keyDlg_;
  QString screenshot_;
  QTimer timer_;
};

// A label's text within its place: a single-row label's whole width, a wrapped one's rows (no
// word wider than the label, no row below its bottom). Empty when it fits; what overflows if not.
QString Overflow(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  const QRect inside = label.contentsRect();
  const QRect used =
      label.wordWrap() ? metrics.boundingRect(inside, int(label.alignment()) | Qt::TextWordWrap, label.text())
                       : QRect(0, 0, metrics.horizontalAdvance(label.text()), metrics.height());
  if (used.width() <= inside.width() && used.height() <= inside.height()) return {};
  return QStringLiteral("%1: \"%2\" takes %3x%4 of %5x%6")
      .arg(label.objectName(), label.text())
      .arg(used.width())
      .arg(used.height())
      .arg(inside.width())
      .arg(inside.height());
}

// The status line's text as the model fits it for this label's font.
velmo::StatusTextWidth LabelWidth(const QLabel& label) {
  return [&label](const std::string& text) {
    return label.fontMetrics().horizontalAdvance(QString::fromStdString(text));
  };
}

}  // namespace

class GuiRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { velmo::EnsureTahoma(); }

  // Start, pick the example substation, watch the window keep working while the meter is
  // written, end with the completion notice.
  void wholeRunAgainstTheVirtualMeter() {
    QTemporaryDir simDir;
    const QString dump = simDir.filePath(QStringLiteral("dump.json"));
    // A meter at address 7: it answers only when the address field reaches the link.
    MeterSim sim({QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--dump"), dump});
    QVERIFY2(sim.Path().startsWith(QStringLiteral("/dev/")), qPrintable(sim.Path()));

    WindowFixture w;
    TForm1& f = *w.form;
    int chooserCalls = 0;
    const QString document = kExamples + QStringLiteral("substation.json");
    f.SetFileChooser([&] {
      ++chooserCalls;
      return document;
    });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTest::keyClicks(f.cbCOM->lineEdit(), sim.Path());
    f.SpinEdit1->setValue(7);

    NoticeCloser closer(*w.keyDlg);
    int ticksInWaits = 0;
    bool startReadStop = false;
    bool stayedOpenAfterClose = false;
    QStringList questions;
    f.SetConfirmer([&](const QString& question) {
      questions << question;
      return false;  // the operator lets the run go on
    });
    int progressValue = 0;
    connect(f.pbProgress, &QProgressBar::valueChanged, [&](int value) { progressValue = value; });
    QStringList statuses;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
      if (!f.Running() || w.keyDlg->isVisible()) return;
      ++ticksInWaits;
      if (statuses.isEmpty() || statuses.back() != f.lbStatus->text()) statuses << f.lbStatus->text();
      if (ticksInWaits == 5) {
        // The button offers to stop the run; its place and size stay.
        startReadStop = f.btnStart->isEnabled() && f.btnStart->text() == QStringLiteral("Стоп") &&
                        f.btnStart->geometry().size() == QSize(108, 39);
        f.FormKeyDown(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);  // the view toggles meanwhile
        f.close();                                                        // asks; the operator says no
        stayedOpenAfterClose = f.isVisible();
      }
    });
    ticker.start(10);

    QTest::mouseClick(f.btnStart, Qt::LeftButton);  // returns when the run has ended
    ticker.stop();

    QCOMPARE(chooserCalls, 1);
    QVERIFY(startReadStop);
    QVERIFY(stayedOpenAfterClose);
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].contains(QStringLiteral("Остановить после текущего запроса")));
    QVERIFY(f.ExtendedView());
    QVERIFY2(ticksInWaits >= 10, qPrintable(QString::number(ticksInWaits)));
    QVERIFY2(statuses.size() >= 5, qPrintable(statuses.join(QStringLiteral(" | "))));
    QCOMPARE(closer.notices.size(), 1);
    QCOMPARE(closer.notices[0].kind, QStringLiteral("information"));
    // The run's own text, and under it the meter and the scheme it was about.
    QCOMPARE(closer.notices[0].text, QStringLiteral("Операция завершена\rВЕЛМО-307 № 12345678, схема ") +
                                         QFileInfo(document).fileName());
    QCOMPARE(w.keyDlg->Label1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(!f.Running());
    QCOMPARE(f.btnStart->text(), QStringLiteral("Старт"));
    QVERIFY(f.isVisible());  // the close was declined
    // Progress reached the whole plan: the example sends 102 requests.
    QCOMPARE(f.pbProgress->maximum(), 102);
    QCOMPARE(progressValue, 102);
    // Until the next Start the bar stays full and the status line says how the run ended, in the
    // colour of a run that is done.
    QVERIFY(f.pbProgress->isVisible());
    QCOMPARE(f.pbProgress->value(), 102);
    QCOMPARE(f.lbStatus->text(),
             QStringLiteral("Готово: ВЕЛМО-307 №\u00A012345678, ") + QFileInfo(document).fileName());
    const velmo::WindowColour done = velmo::StatusColour(velmo::RunEnding::Done);
    QCOMPARE(f.lbStatus->palette().color(QPalette::Window), QColor(done.red, done.green, done.blue));
    // The log has every step, the reading first and the configuration code last.
    const QString log = QString::fromStdString(w.LogFileText());
    QVERIFY(log.contains(QStringLiteral("Чтение файла ") + document));
    QVERIFY2(f.Memo1->toPlainText().trimmed().contains(QStringLiteral("Запись кода конфигурации: ")),
             qPrintable(f.Memo1->toPlainText().right(200)));
    // The commissioning record lies beside the day's log.
    const QStringList records =
        QDir(w.dir.filePath(QStringLiteral("Protocols"))).entryList({QStringLiteral("*_12345678.json")});
    QCOMPARE(records.size(), 1);

    // Ctrl+P: the protocol's page beside that record, handed to the browser as a local file.
    QList<QUrl> opened;
    f.SetUrlOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    // The first page of a launch asks the header's customer, site and place: taken as they are.
    bool partyAsked = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      partyAsked = dialog && dialog->objectName() == QStringLiteral("ProtocolPartyDialog");
      if (auto* asked = qobject_cast<QDialog*>(dialog)) asked->accept();
    });
    QTest::keyClick(&f, Qt::Key_P, Qt::ControlModifier);
    QVERIFY(partyAsked);
    QCOMPARE(opened.size(), 1);
    // Whatever the browser does then, the page's place stays on the status line.
    QVERIFY2(f.lbStatus->text().startsWith(QStringLiteral("Протокол записан: ")),
             qPrintable(f.lbStatus->text()));
    const QString page = QDir(w.dir.filePath(QStringLiteral("Protocols")))
                             .filePath(QFileInfo(records[0]).completeBaseName() + QStringLiteral(".html"));
    QCOMPARE(opened[0], QUrl::fromLocalFile(page));
    QFile pageFile(page);
    QVERIFY(pageFile.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(pageFile.readAll()).contains(QStringLiteral("12345678")));
    QCOMPARE(closer.notices.size(), 1);

    // The support file from the extended view's button: in the log folder, the status line says so.
    QVERIFY(f.SupportButton->isVisible());
    QCOMPARE(f.SupportButton->text(), QStringLiteral("Файл для поддержки"));
    QTest::mouseClick(f.SupportButton, Qt::LeftButton);
    QVERIFY2(f.lbStatus->text().startsWith(QStringLiteral("Файл для поддержки записан: support_")),
             qPrintable(f.lbStatus->text()));
    QCOMPARE(QDir(w.dir.filePath(QStringLiteral("Protocols")))
                 .entryList({QStringLiteral("support_*.json")})
                 .size(),
             1);
    // Its folder is offered; yes hands the folder to the system as a local folder's URL.
    QCOMPARE(questions.last(), QString::fromUtf8(velmo::OpenSupportFolderQuestion));
    QCOMPARE(opened.size(), 1);
    f.SetConfirmer([](const QString&) { return true; });
    QTest::mouseClick(f.SupportButton, Qt::LeftButton);
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened[1], QUrl::fromLocalFile(w.dir.filePath(QStringLiteral("Protocols"))));

    sim.Stop();
    QFile dumpFile(dump);
    QVERIFY(dumpFile.open(QIODevice::ReadOnly));
    const QJsonObject blocks = QJsonDocument::fromJson(dumpFile.readAll()).object();
    for (const char* reg : {"258", "259", "262", "98", "788"})
      QVERIFY2(blocks.contains(QLatin1String(reg)), reg);
  }

  // The longest scheme name a file system takes and a series of three meters: every answer stays
  // readable on the status line and the series strip, which keeps off the bar; and a 350-character
  // name, which no file system keeps, as the model fits it to this status line. Pictures of each.
  void aLongSchemeNameAndASeriesOfThreeStayReadable() {
    MeterSim sim({QStringLiteral("--replug-ms"), QStringLiteral("300")});
    QVERIFY2(sim.Path().startsWith(QStringLiteral("/dev/")), qPrintable(sim.Path()));
    WindowFixture w;
    TForm1& f = *w.form;
    // 255 bytes: 125 Cyrillic letters and ".json".
    QString name;
    while (name.size() < 125) name += QStringLiteral("Котельная_Заречная_").left(125 - name.size());
    const QString document = w.dir.filePath(name + QStringLiteral(".json"));
    QVERIFY(QFile::copy(kExamples + QStringLiteral("minimal.json"), document));
    f.SetFileChooser([&] { return document; });
    f.SetConfirmer([](const QString&) { return false; });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTest::keyClicks(f.cbCOM->lineEdit(), sim.Path());
    NoticeCloser closer(*w.keyDlg);
    const QString folder = ScreenshotFolder();
    auto picture = [&](const QString& file) { QVERIFY(f.grab().save(folder + QChar(u'/') + file)); };

    velmo::RunRecord record;
    record.meterName = "ВЕЛМО-307";
    record.meterSerial = "12345678";
    QTest::mouseClick(f.btnStart, Qt::LeftButton);
    QCOMPARE(closer.notices.size(), 1);
    QCOMPARE(closer.notices[0].kind, QStringLiteral("information"));
    const velmo::StatusLine done =
        velmo::DoneStatus(record, velmo::PathFromText(document.toStdString()), LabelWidth(*f.lbStatus));
    QCOMPARE(f.lbStatus->text(), QString::fromStdString(done.shown));
    QVERIFY2(f.lbStatus->text().startsWith(QStringLiteral("Готово: ВЕЛМО-307 №\u00A012345678, ")),
             qPrintable(f.lbStatus->text()));
    QVERIFY2(f.lbStatus->text().endsWith(QStringLiteral(".json")), qPrintable(f.lbStatus->text()));
    QVERIFY2(Overflow(*f.lbStatus).isEmpty(), qPrintable(Overflow(*f.lbStatus)));
    QVERIFY(f.lbStatus->toolTip().contains(name));
    picture(QStringLiteral("long-name-done.png"));

    // The next two meters of the series by Start, each plugged in a moment after the one before
    // was done; the bar and the status line during the third.
    QTest::qWait(500);
    QTest::mouseClick(f.btnStart, Qt::LeftButton);
    QTest::qWait(500);
    bool grabbed = false;
    QString during;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
      if (grabbed || !f.Running() || !f.pbProgress->isVisible() || f.pbProgress->value() < 2) return;
      grabbed = true;
      picture(QStringLiteral("series-third-meter-running.png"));
      during = Overflow(*f.lbStatus);
      if (f.lbSeries->isVisible()) during += QStringLiteral(" the series strip shows during the run");
    });
    watcher.start(5);
    QTest::mouseClick(f.btnStart, Qt::LeftButton);
    watcher.stop();
    QVERIFY(grabbed);
    QVERIFY2(during.isEmpty(), qPrintable(during));
    QCOMPARE(closer.notices.size(), 3);

    record.meterSerial = "12345680";
    QCOMPARE(f.lbStatus->text(),
             QString::fromStdString(velmo::DoneStatus(record, velmo::PathFromText(document.toStdString()),
                                                      LabelWidth(*f.lbStatus))
                                        .shown));
    QVERIFY2(Overflow(*f.lbStatus).isEmpty(), qPrintable(Overflow(*f.lbStatus)));
    QVERIFY(f.lbSeries->isVisible());
    QVERIFY(f.pbProgress->isVisible());
    QVERIFY2(f.lbSeries->text().endsWith(QStringLiteral("12345680")), qPrintable(f.lbSeries->text()));
    QVERIFY2(f.lbSeries->text().contains(QStringLiteral("3")), qPrintable(f.lbSeries->text()));
    QVERIFY2(Overflow(*f.lbSeries).isEmpty(), qPrintable(Overflow(*f.lbSeries)));
    for (QWidget* other : {static_cast<QWidget*>(f.pbProgress), static_cast<QWidget*>(f.lbStatus),
                           static_cast<QWidget*>(f.btnStart)})
      QVERIFY2(!f.lbSeries->geometry().intersects(other->geometry()), qPrintable(other->objectName()));
    picture(QStringLiteral("series-of-three.png"));

    // Where the support file went, in the extended view.
    QVERIFY(f.FormKeyDown(Qt::Key_L, Qt::ControlModifier | Qt::AltModifier));
    QTest::mouseClick(f.SupportButton, Qt::LeftButton);
    QVERIFY2(f.lbStatus->text().startsWith(QStringLiteral("Файл для поддержки записан: support_")),
             qPrintable(f.lbStatus->text()));
    QVERIFY2(f.lbStatus->text().endsWith(QStringLiteral(".json")), qPrintable(f.lbStatus->text()));
    QVERIFY2(Overflow(*f.lbStatus).isEmpty(), qPrintable(Overflow(*f.lbStatus)));
    picture(QStringLiteral("support-written.png"));

    // 350 characters: longer than any file system keeps a name, so the model's own text for it,
    // measured in this line's font, is what the line shows.
    QString longest;
    while (longest.size() < 345) longest += QStringLiteral("Котельная_Заречная_").left(345 - longest.size());
    const velmo::StatusLine fitted = velmo::DoneStatus(
        record,
        velmo::PathFromText((w.dir.path() + QChar(u'/') + longest + QStringLiteral(".json")).toStdString()),
        LabelWidth(*f.lbStatus));
    QVERIFY(fitted.Shortened());
    f.lbStatus->setText(QString::fromStdString(fitted.shown));
    QVERIFY2(f.lbStatus->text().startsWith(QStringLiteral("Готово: ВЕЛМО-307 №\u00A012345680, ")),
             qPrintable(f.lbStatus->text()));
    QVERIFY2(Overflow(*f.lbStatus).isEmpty(), qPrintable(Overflow(*f.lbStatus)));
    picture(QStringLiteral("name-of-350-characters.png"));
  }

  // "Найти прибор" from the window's context menu, then by its key, against the virtual meter
  // left at 9600 baud and address 3 while the window says 19200: the speed box takes what answered.
  void searchFromTheContextMenuAndByKey() {
    MeterSim sim({QStringLiteral("--speed"), QStringLiteral("9600"), QStringLiteral("--address"),
                  QStringLiteral("3")});
    QVERIFY2(sim.Path().startsWith(QStringLiteral("/dev/")), qPrintable(sim.Path()));
    WindowFixture w;
    TForm1& f = *w.form;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTest::keyClicks(f.cbCOM->lineEdit(), sim.Path());
    f.cbSpeed->setEditText(QStringLiteral("19200"));
    f.SpinEdit1->setValue(3);
    NoticeCloser closer(*w.keyDlg);

    // The menu opens over the status line; Down and Enter choose its first item.
    QStringList menuItems;
    bool stopOffered = false;
    QTimer::singleShot(200, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions()) menuItems << action->text();
      QTest::keyClick(menu, Qt::Key_Down);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
      if (f.Model().Searching()) stopOffered = stopOffered || f.btnStart->text() == QStringLiteral("Стоп");
    });
    watcher.start(20);
    QElapsedTimer clock;
    clock.start();
    const QPoint inside = f.lbStatus->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, f.lbStatus->mapToGlobal(inside));
    QApplication::sendEvent(f.lbStatus, &event);  // returns when the search has ended
    const qint64 ms = clock.elapsed();
    qInfo("search from the menu: %lld ms", static_cast<long long>(ms));
    QCOMPARE(menuItems,
             (QStringList{QStringLiteral("Найти прибор\tCtrl+F"),
                          QStringLiteral("Протокол в браузере\tCtrl+P"), QStringLiteral("Файл для поддержки"),
                          QStringLiteral("Заказчик и объект для протокола…")}));
    QVERIFY(stopOffered);
    QCOMPARE(f.cbSpeed->currentText(), QStringLiteral("9600"));
    QCOMPARE(f.SpinEdit1->value(), 3);
    QCOMPARE(f.lbStatus->text(), QStringLiteral("Найден ВЕЛМО-307 №\u00A012345678, 9600 бод, адрес 3"));
    QCOMPARE(f.btnStart->text(), QStringLiteral("Старт"));
    QVERIFY(closer.notices.isEmpty());
    const QString log = QString::fromStdString(w.LogFileText());
    QVERIFY2(log.contains(QStringLiteral(" : 19200 : адрес 3 --> Нет ответа")), qPrintable(log.right(600)));
    QVERIFY(log.contains(QStringLiteral(" : 9600 : адрес 3 --> ВЕЛМО-307")));
    QCOMPARE(
        QDir(w.dir.filePath(QStringLiteral("Protocols"))).entryList({QStringLiteral("*_search.json")}).size(),
        1);

    // Ctrl+F from a box does the same; the choice is remembered for the next start.
    f.cbSpeed->setEditText(QStringLiteral("115200"));
    QTest::keyClick(f.cbSpeed, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(f.cbSpeed->currentText(), QStringLiteral("9600"));
    QCOMPARE(f.Model().Remembered().speed, std::string("9600"));
    QCOMPARE(f.Model().Remembered().address, 3);
  }

  // Stop, Esc or a confirmed close while the temperature channels are written: the run ends
  // before its next request with "Операция прервана", the meter has whole requests only, and the
  // notice says what was done last.
  void stopDuringARun_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << QStringLiteral("button");
    QTest::newRow("escape") << QStringLiteral("escape");
    QTest::newRow("close") << QStringLiteral("close");
  }
  void stopDuringARun() {
    QFETCH(QString, how);
    QTemporaryDir simDir;
    const QString record = simDir.filePath(QStringLiteral("record.jsonl"));
    MeterSim sim({QStringLiteral("--record"), record});
    QVERIFY(!sim.Path().isEmpty());

    WindowFixture w;
    TForm1& f = *w.form;
    f.SetFileChooser([] { return kExamples + QStringLiteral("substation.json"); });
    f.SetConfirmer([](const QString&) { return true; });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.cbCOM->setEditText(sim.Path());
    const bool pictures = how == QStringLiteral("button");
    NoticeCloser closer(*w.keyDlg,
                        pictures ? ScreenshotFolder() + QStringLiteral("/stop-notice.png") : QString());
    bool asked = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
      if (asked || !f.Running() || f.lbStatus->text() != QStringLiteral("Запись параметров температур"))
        return;
      asked = true;
      if (pictures) f.grab().save(ScreenshotFolder() + QStringLiteral("/progress-mid-run.png"));
      if (how == QStringLiteral("button")) QTest::mouseClick(f.btnStart, Qt::LeftButton);
      if (how == QStringLiteral("escape")) QTest::keyClick(f.btnStart, Qt::Key_Escape);
      if (how == QStringLiteral("close")) f.close();
    });
    ticker.start(10);
    QTest::mouseClick(f.btnStart, Qt::LeftButton);
    ticker.stop();

    QVERIFY(asked);
    QCOMPARE(closer.notices.size(), 1);
    // The operator's own stop is told as information: at which step, and that the meter holds
    // part of the scheme.
    QCOMPARE(closer.notices[0].kind, QStringLiteral("information"));
    QCOMPARE(closer.notices[0].text,
             QStringLiteral("Операция прервана\rПоследний выполненный шаг: Запись параметров объёмов\r") +
                 QString::fromUtf8(velmo::PartlyConfiguredText));
    QCOMPARE(f.lbStatus->text(), QStringLiteral("Остановлено после шага: Запись параметров объёмов"));
    QVERIFY(f.Memo1->toPlainText().contains(QStringLiteral("Операция прервана")));
    QCOMPARE(f.isVisible(), how != QStringLiteral("close"));
    QCOMPARE(f.btnStart->text(), QStringLiteral("Старт"));

    sim.Stop();
    const QList<QJsonObject> frames = RecordedFrames(record);
    QVERIFY(!frames.isEmpty());
    for (const QJsonObject& frame : frames) {
      QVERIFY(frame.value(QStringLiteral("crc_ok")).toBool());
      QVERIFY(!frame.value(QStringLiteral("reply")).toString().isEmpty());
    }
    const int last = frames.back().value(QStringLiteral("register")).toInt();
    QVERIFY2(last == 768 || (last > 768 && last <= 786), qPrintable(QString::number(last)));
  }

  // A document dropped onto the window is only offered: no run without the operator's yes.
  void dropOffersARun() {
    WindowFixture w;
    TForm1& f = *w.form;
    int chooserCalls = 0;
    f.SetFileChooser([&] {
      ++chooserCalls;
      return QString();
    });
    QStringList questions;
    bool answer = false;
    f.SetConfirmer([&](const QString& question) {
      questions << question;
      return answer;
    });
    NoticeCloser closer(*w.keyDlg);
    // A port that is there and is no serial port: the run goes as far as opening it.
    f.cbCOM->setEditText(QStringLiteral("/dev/null"));
    const auto drop = [&] {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(kExamples + QStringLiteral("minimal.json"))});
      QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&f, &enter);
      QVERIFY(enter.isAccepted());
      QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(&f, &event);
    };
    drop();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0], QStringLiteral("Записать в прибор настройку из файла \"minimal.json\"?"));
    QVERIFY(f.Memo1->toPlainText().isEmpty());  // declined: nothing happened

    answer = true;
    drop();
    QCOMPARE(chooserCalls, 0);
    QCOMPARE(closer.notices.size(), 1);
    QCOMPARE(closer.notices[0].text.section(QLatin1Char('\r'), 0, 0), QStringLiteral("Порт не открыт"));
    QVERIFY2(closer.notices[0].text.contains(QStringLiteral("\rПорт /dev/null не открылся")),
             qPrintable(closer.notices[0].text));

    // No port chosen: said before the question, and the port box gets the focus.
    f.cbCOM->setEditText(QString());
    f.activateWindow();
    drop();
    QCOMPARE(questions.size(), 2);
    QCOMPARE(closer.notices.size(), 2);
    QCOMPARE(closer.notices[1].text, QStringLiteral("Не выбран COM порт\rВыберите порт из списка."));
    QVERIFY(f.Memo1->toPlainText().contains(QStringLiteral("Чтение файла ") + kExamples));
  }

  // A dropped file's name and a typed port name reach the question, the status line and the log
  // view escaped: a name cannot forge a log line or carry a terminal's escape codes.
  void outsideNamesAreShownEscaped() {
    QTemporaryDir dir;
    const QString forged = QStringLiteral("evil\r\n---01-01-2000 00:00:00.000: FORGED\x1b[2J.json");
    const QString shown = QStringLiteral("evil\\r\\n---01-01-2000 00:00:00.000: FORGED\\u001b[2J.json");
    QVERIFY(QFile::copy(kExamples + QStringLiteral("minimal.json"), dir.filePath(forged)));
    WindowFixture w;
    TForm1& f = *w.form;
    // A port that is there (else Start says so before anything is logged) and is no serial port.
    const QString port = dir.filePath(QStringLiteral("nothing\n---01-01-2000 00:00:00.000: FORGED"));
    QFile(port).open(QIODevice::WriteOnly);
    f.cbCOM->setEditText(port);
    QStringList questions;
    f.SetConfirmer([&](const QString& question) {
      questions << question;
      return true;
    });
    NoticeCloser closer(*w.keyDlg);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dir.filePath(forged))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &event);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0],
             QStringLiteral("Записать в прибор настройку из файла \"") + shown + QStringLiteral("\"?"));
    const QString view = f.Memo1->toPlainText();
    QVERIFY2(view.contains(QStringLiteral("Чтение файла ") + QDir(dir.path()).filePath(shown)),
             qPrintable(view));
    QVERIFY2(view.contains(QStringLiteral("открытие порта ") + dir.path() +
                           QStringLiteral("/nothing\\n---01-01-2000 00:00:00.000: FORGED")),
             qPrintable(view));
    QVERIFY2(!view.contains(QLatin1Char('\x1b')) && !view.contains(QStringLiteral("\n---01-01-2000")),
             qPrintable(view));
    QVERIFY(!f.lbStatus->text().contains(QLatin1Char('\x1b')));
  }

  // Boxes a run cannot use are said at Start, before the file dialog, and the box gets the focus.
  void choicesAreCheckedBeforeTheDialog_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no port") << QString() << QStringLiteral("19200")
                             << QStringLiteral("Не выбран COM порт\rВыберите порт из списка.")
                             << QStringLiteral("cbCOM");
    QTest::newRow("port not there") << QStringLiteral("/dev/ttyNothing9") << QStringLiteral("19200")
                                    << QStringLiteral("Порт \"/dev/ttyNothing9\" не найден")
                                    << QStringLiteral("cbCOM");
    QTest::newRow("speed with a blank")
        << QStringLiteral("/dev/null") << QStringLiteral("19 200")
        << QStringLiteral("Скорость \"19 200\" — не число") << QStringLiteral("cbSpeed");
    QTest::newRow("speed 7") << QStringLiteral("/dev/null") << QStringLiteral("7")
                             << QStringLiteral(
                                    "Недопустимая скорость 7\rСкорость порта: от 50 до 4000000 бод.")
                             << QStringLiteral("cbSpeed");
  }
  void choicesAreCheckedBeforeTheDialog() {
    QFETCH(QString, port);
    QFETCH(QString, speed);
    QFETCH(QString, notice);
    QFETCH(QString, focus);
    WindowFixture w;
    TForm1& f = *w.form;
    int chooserCalls = 0;
    f.SetFileChooser([&] {
      ++chooserCalls;
      return QString();
    });
    f.SetPortSource([] { return std::vector<std::string>{"/dev/ttyS0"}; });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.activateWindow();
    f.cbCOM->setEditText(port);
    f.cbSpeed->setEditText(speed);
    NoticeCloser closer(*w.keyDlg);
    QTest::mouseClick(f.btnStart, Qt::LeftButton);
    QTRY_COMPARE(closer.notices.size(), 1);
    QCOMPARE(chooserCalls, 0);
    QCOMPARE(closer.notices[0].kind, QStringLiteral("error"));
    QVERIFY2(closer.notices[0].text.startsWith(notice), qPrintable(closer.notices[0].text));
    QVERIFY(f.Memo1->toPlainText().isEmpty());
    QWidget* box = focus == QStringLiteral("cbCOM") ? static_cast<QWidget*>(f.cbCOM) : f.cbSpeed;
    QVERIFY(f.focusWidget() == box || box->isAncestorOf(f.focusWidget()));
  }

  // The other ways the Start handler ends.
  void startHandlerEndings_data() {
    QTest::addColumn<QString>("document");  // empty: the operator cancels the file dialog
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("noticeKind");
    QTest::addColumn<QString>("noticeText");
    QTest::newRow("cancelled") << QString() << QStringLiteral("/dev/null") << QStringLiteral("19200")
                               << QString() << QString();
    QTest::newRow("port not opened") << QStringLiteral("minimal.json") << QStringLiteral("/dev/null")
                                     << QStringLiteral("19200") << QStringLiteral("error")
                                     << QStringLiteral("Порт не открыт");
    QTest::newRow("document not read")
        << QStringLiteral("nothing.json") << QStringLiteral("/dev/null") << QStringLiteral("19200")
        << QStringLiteral("message box") << QStringLiteral("Не удалось открыть файл");
  }
  void startHandlerEndings() {
    QFETCH(QString, document);
    QFETCH(QString, port);
    QFETCH(QString, speed);
    QFETCH(QString, noticeKind);
    QFETCH(QString, noticeText);
    WindowFixture w;
    TForm1& f = *w.form;
    f.SetFileChooser([&] { return document.isEmpty() ? QString() : kExamples + document; });
    f.cbCOM->setEditText(port);
    f.cbSpeed->setEditText(speed);
    NoticeCloser closer(*w.keyDlg);

    QTest::mouseClick(f.btnStart, Qt::LeftButton);

    QVERIFY(f.btnStart->isEnabled());
    QVERIFY(!f.Running());
    if (noticeKind.isEmpty()) {
      // Cancelling leaves the status line and the log as they were.
      QCOMPARE(closer.notices.size(), 0);
      QCOMPARE(f.lbStatus->text(), QStringLiteral("Состояние операции"));
      QCOMPARE(f.Memo1->toPlainText(), QString());
      return;
    }
    QCOMPARE(closer.notices.size(), 1);
    QCOMPARE(closer.notices[0].kind, noticeKind);
    QVERIFY2(closer.notices[0].text.contains(noticeText), qPrintable(closer.notices[0].text));
    const QString view = f.Memo1->toPlainText();
    if (noticeKind == QStringLiteral("error")) {
      // A failure is logged as the run shows it; the line under it is the window's own.
      QVERIFY(view.contains(closer.notices[0].text.section(QLatin1Char('\r'), 0, 0)));
      QVERIFY(!view.contains(closer.notices[0].text));
    } else {
      QVERIFY(!view.contains(noticeText));  // the general error handler logs nothing
    }
  }

  // Ctrl+C in the terminal that started the window, SIGTERM from the session, or that terminal
  // closed (SIGHUP), in the middle of a run: the program finishes the request on the line, stops, logs why,
  // writes the record of the stopped run, and ends normally with the port closed; no notice waits for anyone.
  void terminationSignalEndsTheWindowProgram_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGINT") << int(SIGINT) << QStringLiteral("SIGINT");
    QTest::newRow("SIGTERM") << int(SIGTERM) << QStringLiteral("SIGTERM");
    QTest::newRow("SIGHUP") << int(SIGHUP) << QStringLiteral("SIGHUP");
  }
  void terminationSignalEndsTheWindowProgram() {
    QFETCH(int, signal);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.jsonl"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    MeterSim sim({QStringLiteral("--record"), record});
    QVERIFY(!sim.Path().isEmpty());

    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());  // its remembered choices
    StartWindowProgram(window, environment, sim, logs);
    QTRY_VERIFY_WITH_TIMEOUT(RecordedFrames(record).size() >= 5, 30000);
    QCOMPARE(::kill(static_cast<pid_t>(window.processId()), signal), 0);
    QVERIFY(window.waitForFinished(30000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);
    sim.Stop();
    CheckStoppedRunsTrace(record, logs, QStringLiteral("Прервано сигналом ") + name);
  }

  // The X server gone in the middle of a run (Xvfb killed): Qt would end the program at once with
  // no record and the port held. The window takes it as a termination request instead: the run
  // stops after the request on the line, logs why, writes its record and lets the port go, and
  // the program ends with the status Qt gave. When Qt finds the loss first (while it paints, a
  // moment after the last reply: the moment this test kills the server), the trace is kept as far
  // as it got: the reason logged last, the record of every request answered (the one on the line
  // at that moment, if any, left out), the run's end an error; the port goes with the program.
  void displayLossEndsTheWindowProgramAsATerminationDoes() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) QSKIP("no Xvfb here");
    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    // It says its display's number on the descriptor named.
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1024x768x24")});
    QVERIFY(server.waitForStarted(10000));
    while (!server.canReadLine() && server.waitForReadyRead(10000)) {
    }
    const QString display = QString::fromLocal8Bit(server.readLine()).trimmed();
    QVERIFY2(!display.isEmpty(), "Xvfb did not start");

    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("record.jsonl"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    MeterSim sim({QStringLiteral("--record"), record});
    QVERIFY(!sim.Path().isEmpty());
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + display);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    StartWindowProgram(window, environment, sim, logs);
    QTRY_VERIFY_WITH_TIMEOUT(RecordedFrames(record).size() >= 5, 30000);
    server.kill();
    QVERIFY(server.waitForFinished(10000));
    QVERIFY(window.waitForFinished(30000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 1);
    // The port is free for others at once, before the simulator ends.
    const std::unique_ptr<velmo::SerialPort> port = velmo::MakeSystemSerialPort();
    QCOMPARE(port->Open({sim.Path().toStdString(), 19200}), velmo::SerialPort::OpenOutcome::Ok);
    port->Close();
    sim.Stop();
    const QStringList records = QDir(logs).entryList({QStringLiteral("*.json")}, QDir::Files);
    QCOMPARE(records.size(), 1);
    QFile recordFile(QDir(logs).filePath(records[0]));
    QVERIFY(recordFile.open(QIODevice::ReadOnly));
    const QJsonObject ended = QJsonDocument::fromJson(recordFile.readAll()).object();
    const QString why = QString::fromUtf8(velmo::DisplayLostText);
    if (ended.value(QStringLiteral("outcome")).toString() == QStringLiteral("stopped")) {
      CheckStoppedRunsTrace(record, logs, why);
      return;
    }
    QCOMPARE(ended.value(QStringLiteral("outcome")).toString(), QStringLiteral("error"));
    QCOMPARE(ended.value(QStringLiteral("message")).toString(), why);
    // Every request the meter got, in order, but the one on the line when Qt ended the program.
    const QJsonArray requests = ended.value(QStringLiteral("requests")).toArray();
    const QList<QJsonObject> frames = RecordedFrames(record);
    QVERIFY(requests.size() == frames.size() || requests.size() + 1 == frames.size());
    for (qsizetype i = 0; i < requests.size(); ++i)
      QCOMPARE(requests[i].toObject().value(QStringLiteral("register")),
               frames[i].value(QStringLiteral("register")));
    QVERIFY2(LogLines(logs).back().endsWith(why), qPrintable(LogLines(logs).back()));
  }

 private:
  // The window program in a child process, running the example scheme into the simulator.
  static void StartWindowProgram(QProcess& window, const QProcessEnvironment& environment,
                                 const MeterSim& sim, const QString& logs) {
    window.setProcessEnvironment(environment);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(QStringLiteral(VELMO_BIN_DIR "/window-program-child"),
                 {sim.Path(), kExamples + QStringLiteral("substation.json"), logs});
    QVERIFY(window.waitForStarted(10000));
  }

  // The lines of the one day's log in the folder, trimmed.
  static QStringList LogLines(const QString& logs) {
    const QStringList logFiles = QDir(logs).entryList({QStringLiteral("*.log")}, QDir::Files);
    if (logFiles.size() != 1) return {QStringLiteral("(%1 logs)").arg(logFiles.size())};
    QFile logFile(QDir(logs).filePath(logFiles[0]));
    if (!logFile.open(QIODevice::ReadOnly)) return {QStringLiteral("(unreadable)")};
    QStringList lines =
        QString::fromStdString(velmo::CodePage::Ansi().FromBytes(logFile.readAll().toStdString()))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines) line = line.trimmed();
    return lines;
  }

  // A run stopped from outside, as its trace shows it: whole, answered requests only and well
  // short of the whole run; the log's last lines the run's stop with its last step, then `why`;
  // the record of the stopped run with every request the meter answered.
  static void CheckStoppedRunsTrace(const QString& record, const QString& logs, const QString& why) {
    const QList<QJsonObject> frames = RecordedFrames(record);
    QVERIFY(frames.size() >= 5 && frames.size() < 30);
    for (const QJsonObject& frame : frames) {
      QVERIFY(frame.value(QStringLiteral("crc_ok")).toBool());
      QVERIFY(!frame.value(QStringLiteral("reply")).toString().isEmpty());
    }

    const QStringList lines = LogLines(logs);
    QVERIFY(lines.size() >= 2);
    QVERIFY2(lines.back().endsWith(why), qPrintable(lines.back()));
    QVERIFY2(
        lines[lines.size() - 2].contains(QStringLiteral("Операция прервана\rПоследний выполненный шаг: ")),
        qPrintable(lines[lines.size() - 2]));

    const QStringList records = QDir(logs).entryList({QStringLiteral("*.json")}, QDir::Files);
    QCOMPARE(records.size(), 1);
    QFile recordFile(QDir(logs).filePath(records[0]));
    QVERIFY(recordFile.open(QIODevice::ReadOnly));
    const QJsonObject stopped = QJsonDocument::fromJson(recordFile.readAll()).object();
    QCOMPARE(stopped.value(QStringLiteral("program")).toString(),
             QStringLiteral("VelmoConfigurator " VELMO_VERSION_TEXT));
    QCOMPARE(stopped.value(QStringLiteral("outcome")).toString(), QStringLiteral("stopped"));
    QCOMPARE(stopped.value(QStringLiteral("requests")).toArray().size(), frames.size());
  }
};

QTEST_MAIN(GuiRunTest)
#include "GuiRunTest.moc"
