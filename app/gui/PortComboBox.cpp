#include "app/gui/PortComboBox.h"

namespace velmo {

void PortComboBox::showPopup() {
  emit dropDown();
  QComboBox::showPopup();
}

}  // namespace velmo
