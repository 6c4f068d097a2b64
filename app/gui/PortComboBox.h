#pragma once
// The port box: announces that its list is about to drop down, so the window can refill it with
// the ports present at that moment.
#include <QComboBox>

namespace velmo {

class PortComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override;

 signals:
  void dropDown();
};

}  // namespace velmo
