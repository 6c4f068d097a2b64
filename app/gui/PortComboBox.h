#pragma once
// The port box: announces that its list is about to drop down, so the window can refill it with
// the ports present at that moment. Its items are the bare port names (what the box's text
// becomes when one is picked); the drop-down list shows each with what is behind it, as wide as
// those lines need, while the box keeps its width.
#include <QComboBox>

namespace velmo {

class PortComboBox : public QComboBox {
  Q_OBJECT

 public:
  // An item's line in the drop-down list (a QString); the name alone when it has none.
  static constexpr int ListLineRole = Qt::UserRole + 1;

  explicit PortComboBox(QWidget* parent = nullptr);

  void showPopup() override;

 signals:
  void dropDown();
};

}  // namespace velmo
