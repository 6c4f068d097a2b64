/*
 * Mirrors the log in the text area: it appends at the end, removes the first block and counts
 * blocks. empty_ tells a truly empty area from one holding a single empty line. The scroll bar's
 * signals keep follow_ true while the bar sits at its maximum, and move it to each new maximum
 * while following.
 */
#include "app/gui/MemoLogView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace velmo {

MemoLogView::MemoLogView(QPlainTextEdit& memo) : memo_(memo) {
  QScrollBar* bar = memo_.verticalScrollBar();
  QObject::connect(bar, &QScrollBar::valueChanged, &memo_,
                   [this, bar](int value) { follow_ = value == bar->maximum(); });
  QObject::connect(bar, &QScrollBar::rangeChanged, &memo_, [this, bar](int, int maximum) {
    if (follow_) bar->setValue(maximum);
  });
}

int MemoLogView::LineCount() const { return empty_ ? 0 : memo_.document()->blockCount(); }

void MemoLogView::DeleteFirstLine() {
  if (empty_) return;
  QTextDocument* doc = memo_.document();
  // The last block cannot be removed by selection; clearing empties the area, and empty_ records
  // that no line remains.
  if (doc->blockCount() <= 1) {
    memo_.clear();
    empty_ = true;
    return;
  }
  QTextCursor cursor(doc->firstBlock());
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void MemoLogView::AppendLine(const std::string& line) {
  QScrollBar* bar = memo_.verticalScrollBar();
  const bool atEnd = follow_ || bar->value() == bar->maximum();
  QTextCursor cursor(memo_.document());
  cursor.movePosition(QTextCursor::End);
  // The first line fills the area's existing empty block; each later one opens a new block.
  if (!empty_) cursor.insertBlock();
  cursor.insertText(QString::fromStdString(line));
  empty_ = false;
  // Follow the newest line unless the operator has scrolled back to read.
  if (atEnd) {
    follow_ = true;
    bar->setValue(bar->maximum());
  }
}

}  // namespace velmo
