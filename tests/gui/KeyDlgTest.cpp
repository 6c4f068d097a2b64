// The notice window: its sizing rules, its presentations and its keys.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/gui/KeyDlg.h"
#include "app/gui/KeyDlgPictures.h"

using velmo::TKeyDlg;

namespace {

// Every character is 10 px wide, so a test can say how wide a line is by its length.
int TenPixelsAChar(const QString& line, const QFont&) { return static_cast<int>(line.size()) * 10; }

// What a showing looked like while it was on screen.
struct Seen {
  QSize client;
  QPoint position;
  int buttonTop = -1;
  QString caption;
  QColor messageColour;
  Qt::Alignment alignment;
  QString labelText;
  QColor iconCentre;
  QColor iconCorner;
  bool visible = false;
};

// Shows through `show`, records what was on screen and closes the notice with `close`.
int ShowAndClose(TKeyDlg& dlg, const std::function<int()>& show, Seen& seen,
                 const std::function<void()>& close) {
  QTimer::singleShot(0, &dlg, [&] {
    seen.visible = dlg.isVisible();
    seen.client = dlg.size();
    seen.position = dlg.pos();
    seen.buttonTop = dlg.OKBtn->y();
    seen.caption = dlg.windowTitle();
    seen.messageColour = dlg.Label1->palette().color(QPalette::WindowText);
    seen.alignment = dlg.Label1->alignment();
    seen.labelText = dlg.Label1->text();
    const QImage icon = dlg.imgIcon->pixmap().toImage();
    seen.iconCentre = icon.pixelColor(35, 45);
    seen.iconCorner = icon.pixelColor(1, 1);
    close();
  });
  return show();
}

}  // namespace

class KeyDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void messageLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty text is one line") << QString() << QStringList{QString()};
    QTest::newRow("one line") << QStringLiteral("Порт не открыт")
                              << QStringList{QStringLiteral("Порт не открыт")};
    QTest::newRow("CR at the end adds no line") << QStringLiteral("A\r") << QStringList{"A"};
    QTest::newRow("two CR at the end add one") << QStringLiteral("A\r\r") << QStringList{"A", ""};
    QTest::newRow("three lines") << QStringLiteral("A\rB\rC") << QStringList{"A", "B", "C"};
    QTest::newRow("line feed is no separator") << QStringLiteral("A\nB") << QStringList{"A\nB"};
  }
  void messageLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(velmo::KeyDlgMessageLines(text), lines);
  }

  // The rules of the show handler, on the window's own numbers (frame included).
  void layoutRules_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("widest");
    QTest::addColumn<int>("oneLineHeight");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("buttonTop");
    QTest::newRow("100 px, never below 360") << 1 << 100 << 19 << 360 << 154 << 94;
    QTest::newRow("300 px + 95") << 1 << 300 << 19 << 395 << 154 << 94;
    QTest::newRow("1000 px, at most 800") << 1 << 1000 << 38 << 800 << 173 << 113;
    QTest::newRow("265 px, exactly 360") << 1 << 265 << 19 << 360 << 154 << 94;
    QTest::newRow("three lines") << 3 << 10 << 57 << 360 << 164 << 104;
    QTest::newRow("two lines") << 2 << 10 << 38 << 360 << 145 << 85;
    QTest::newRow("two lines wrapped into four rows") << 2 << 10 << 76 << 360 << 183 << 123;
    QTest::newRow("one empty line of no height") << 1 << 0 << 0 << 360 << 135 << 75;
  }
  void layoutRules() {
    QFETCH(int, lines);
    QFETCH(int, widest);
    QFETCH(int, oneLineHeight);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, buttonTop);
    int askedWidth = -1;
    const velmo::KeyDlgLayout layout = velmo::LayOutKeyDlg(lines, widest, [&](int labelWidth) {
      askedWidth = labelWidth;
      return oneLineHeight;
    });
    QCOMPARE(layout.width, width);
    QCOMPARE(layout.height, height);
    QCOMPARE(layout.buttonTop, buttonTop);
    // The text's height is that of the label wrapped at the new width.
    QCOMPARE(askedWidth, width - 6 - 80);
  }

  // The same rules applied by a real showing, with the text measured by the injected function.
  void showingSizesItself_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("lines");
    QTest::newRow("100 px") << QString(10, u'x') << 360 << 1;
    QTest::newRow("300 px") << QString(30, u'x') << 395 << 1;
    QTest::newRow("1000 px") << QString(100, u'x') << 800 << 1;
    QTest::newRow("A B C") << QStringLiteral("A\rB\rC") << 360 << 3;
  }
  void showingSizesItself() {
    QFETCH(QString, message);
    QFETCH(int, width);
    QFETCH(int, lines);
    TKeyDlg dlg;
    dlg.SetTextWidth(TenPixelsAChar);
    Seen seen;
    ShowAndClose(
        dlg, [&] { return dlg.ShowError(message); }, seen, [&] { dlg.done(TKeyDlg::mrOk); });
    QVERIFY(seen.visible);
    QCOMPARE(dlg.Layout().lines, lines);
    QCOMPARE(dlg.Layout().width, width);
    // The client area is the window less its frame; the button sits where the rule says.
    QCOMPARE(seen.client, QSize(dlg.Layout().width - 6, dlg.Layout().height - 28));
    QCOMPARE(seen.buttonTop, dlg.Layout().buttonTop);
    if (lines == 3) {
      QCOMPARE(dlg.Layout().height, 164);
      QCOMPARE(seen.buttonTop, 104);
      QCOMPARE(seen.labelText, QStringLiteral("A\nB\nC"));
    } else {
      QCOMPARE(dlg.Layout().height, dlg.Layout().labelHeight + 135);
      QVERIFY(dlg.Layout().labelHeight > 0);
    }
  }

  // The rejection of a wrong encoding marker is laid out as two lines, whatever the font.
  void markerRejectionIsTwoLines() {
    TKeyDlg dlg;
    Seen seen;
    const QString message = QStringLiteral("Неверный параметр\r\"rustest\": \"\"");
    ShowAndClose(
        dlg, [&] { return dlg.ShowError(message); }, seen, [&] { dlg.done(TKeyDlg::mrOk); });
    QCOMPARE(dlg.Layout().lines, 2);
    QCOMPARE(dlg.Layout().height, 145);
    QCOMPARE(seen.buttonTop, 85);
    QCOMPARE(seen.labelText, QStringLiteral("Неверный параметр\n\"rustest\": \"\""));
    QCOMPARE(dlg.Message(), message);
    // Both lines fit above the button.
    QVERIFY(dlg.Label1->geometry().bottom() < seen.buttonTop);
  }

  void keysAndButtonGiveTheResults_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << int(Qt::Key_Return) << TKeyDlg::mrOk;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << TKeyDlg::mrOk;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << TKeyDlg::mrCancel;
    QTest::newRow("button") << 0 << TKeyDlg::mrOk;
  }
  void keysAndButtonGiveTheResults() {
    QFETCH(int, key);
    QFETCH(int, result);
    TKeyDlg dlg;
    Seen seen;
    const int got = ShowAndClose(
        dlg, [&] { return dlg.ShowError(QStringLiteral("Порт не открыт")); }, seen,
        [&] {
          // The button has the focus; the notice sees the key before the button does.
          if (key == 0)
            QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
          else
            QTest::keyClick(dlg.OKBtn, Qt::Key(key));
        });
    QCOMPARE(got, result);
    QVERIFY(!dlg.isVisible());
  }

  void closingOtherwiseIsCancel() {
    TKeyDlg dlg;
    Seen seen;
    QCOMPARE(ShowAndClose(
                 dlg, [&] { return dlg.ShowInf(QStringLiteral("x"), false); }, seen, [&] { dlg.close(); }),
             TKeyDlg::mrCancel);
  }

  // The two presentations, and the alignment that only ShowInf changes and that stays.
  void presentationsAndAlignment() {
    TKeyDlg dlg;
    const QColor background = dlg.palette().color(QPalette::Window);
    auto ok = [&] { dlg.done(TKeyDlg::mrOk); };
    Seen error, leftInf, errorAfterLeft, centredInf;

    ShowAndClose(
        dlg, [&] { return dlg.ShowError(QStringLiteral("Ошибка записи")); }, error, ok);
    QCOMPARE(dlg.DialogMode(), TKeyDlg::ErrorMode);
    QCOMPARE(error.caption, QStringLiteral("Ошибка"));
    QCOMPARE(error.messageColour, QColor(255, 0, 0));
    QVERIFY(error.alignment & Qt::AlignHCenter);
    QVERIFY(error.iconCentre.red() > 150 && error.iconCentre.blue() < 100);
    QCOMPARE(error.iconCorner, background);

    ShowAndClose(
        dlg, [&] { return dlg.ShowInf(QStringLiteral("Операция завершена"), true); }, leftInf, ok);
    QCOMPARE(dlg.DialogMode(), TKeyDlg::InformationMode);
    QCOMPARE(leftInf.caption, QStringLiteral("Информация"));
    QCOMPARE(leftInf.messageColour, QColor(0, 0, 0));
    QVERIFY(leftInf.alignment & Qt::AlignLeft);
    // The new sign is drawn over a cleared picture: no red of the cross is left.
    QVERIFY(leftInf.iconCentre.blue() > 150 || leftInf.iconCentre == Qt::white);
    QVERIFY(leftInf.iconCentre.red() < 100 || leftInf.iconCentre == Qt::white);
    const QImage icon = dlg.imgIcon->pixmap().toImage();
    QVERIFY(icon.pixelColor(26, 26).red() < 100);  // where the cross's stroke was

    ShowAndClose(
        dlg, [&] { return dlg.ShowError(QStringLiteral("Ошибка записи")); }, errorAfterLeft, ok);
    QVERIFY(errorAfterLeft.alignment & Qt::AlignLeft);

    ShowAndClose(
        dlg, [&] { return dlg.ShowInf(QStringLiteral("Операция завершена"), false); }, centredInf, ok);
    QVERIFY(centredInf.alignment & Qt::AlignHCenter);
  }

  void centresOnTheMainWindow() {
    QWidget main;
    main.setGeometry(200, 100, 758, 386);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TKeyDlg dlg(&main);
    dlg.SetTextWidth(TenPixelsAChar);
    Seen seen;
    ShowAndClose(
        dlg, [&] { return dlg.ShowError(QStringLiteral("A\rB\rC")); }, seen,
        [&] { dlg.done(TKeyDlg::mrOk); });
    const QRect frame = main.frameGeometry();
    QCOMPARE(seen.position,
             QPoint(frame.left() + (frame.width() - 360) / 2, frame.top() + (frame.height() - 164) / 2));
  }

  // The main window shows and hides the notice once before any message: that must not disturb
  // the first real showing.
  void showAndHideBeforeUse() {
    TKeyDlg dlg;
    dlg.show();
    dlg.hide();
    Seen seen;
    QCOMPARE(ShowAndClose(
                 dlg, [&] { return dlg.ShowError(QStringLiteral("x")); }, seen,
                 [&] { dlg.done(TKeyDlg::mrCancel); }),
             TKeyDlg::mrCancel);
    QVERIFY(seen.visible);
  }

  // The Windows window carries the same pictures as bitmaps in its resources.
  void windowsResourcesAreTheDrawnPictures_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("file");
    QTest::newRow("error") << int(velmo::ErrorPicture) << QStringLiteral("notice-error.bmp");
    QTest::newRow("information") << int(velmo::InformationPicture)
                                 << QStringLiteral("notice-information.bmp");
    QTest::newRow("blank") << int(velmo::BlankPicture) << QStringLiteral("notice-blank.bmp");
  }
  void windowsResourcesAreTheDrawnPictures() {
    QFETCH(int, index);
    QFETCH(QString, file);
    const QImage stored(QStringLiteral(VELMO_SOURCE_DIR "/app/win/res/") + file);
    QVERIFY2(!stored.isNull(), qPrintable(file));
    QCOMPARE(stored.convertToFormat(QImage::Format_RGB888), velmo::KeyDlgPictureImage(index));
  }
};

QTEST_MAIN(KeyDlgTest)
#include "KeyDlgTest.moc"
