#pragma once
// The modal notice window: every error and information notice the operator sees. The program
// keeps one instance for its whole life; it sizes itself to its message on every showing and
// centres itself on the main window.
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <functional>

#include "app/gui/KeyDlgLayout.h"

class QFrame;
class QLabel;
class QPushButton;

namespace velmo {

class TKeyDlg : public QDialog {
  Q_OBJECT

 public:
  // The results a showing returns.
  static constexpr int mrOk = 1;
  static constexpr int mrCancel = 2;
  // The presentations; each show operation picks one.
  static constexpr int ErrorMode = 0;
  static constexpr int InformationMode = 2;

  // Pixel width of one line of the message in the message's font.
  using TextWidth = std::function<int(const QString& line, const QFont& font)>;

  // mainWindow: the window the notice centres on and stays in front of.
  explicit TKeyDlg(QWidget* mainWindow = nullptr);

  int ShowError(const QString& s);
  // aLeft left-aligns the message of this and every later showing until ShowInf says otherwise.
  int ShowInf(const QString& s, bool aLeft);
  // Closes the window if it is showing, then shows it modally; returns mrOk or mrCancel.
  int MyShowModal();

  // Tests measure without fonts.
  void SetTextWidth(TextWidth measure) { textWidth_ = std::move(measure); }

  int DialogMode() const { return dialogMode_; }
  const QString& Message() const { return message_; }
  // What the last showing worked out.
  const KeyDlgLayout& Layout() const { return layout_; }
  const QPixmap& Icon() const { return icon_; }

  // Controls, in the form's own names.
  QFrame* Panel1 = nullptr;
  QLabel* imgIcon = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* OKBtn = nullptr;

 public slots:
  // Closing by any other way than the keys or the button counts as Cancel.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetMessage(const QString& s);
  void FormShow();
  bool FormKeyDown(int key);
  void DrawIcon(int index);

  QString message_;
  int dialogMode_ = ErrorMode;
  bool alignLeft_ = false;
  KeyDlgLayout layout_;
  QPixmap icon_;
  TextWidth textWidth_;
};

}  // namespace velmo
