#include "app/gui/PortComboBox.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace velmo {

namespace {

// Draws an item's list line instead of its name; the box's text stays the name.
class ListLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant line = index.data(PortComboBox::ListLineRole);
    if (line.isValid() && !line.toString().isEmpty()) option->text = line.toString();
  }
};

}  // namespace

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new ListLineDelegate(this));
}

void PortComboBox::showPopup() {
  emit dropDown();
  // The list grows to its longest line; the box itself keeps its designed width.
  QAbstractItemView* list = view();
  const int lines = count() > 0 ? list->sizeHintForColumn(0) : 0;
  list->setMinimumWidth(
      std::max(width(), lines + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width()));
  QComboBox::showPopup();
}

}  // namespace velmo
