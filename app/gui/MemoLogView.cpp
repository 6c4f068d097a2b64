#include "app/gui/MemoLogView.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace velmo {

int MemoLogView::LineCount() const { return empty_ ? 0 : memo_.document()->blockCount(); }

void MemoLogView::DeleteFirstLine() {
  if (empty_) return;
  QTextDocument* doc = memo_.document();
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
  const bool atEnd = bar->value() == bar->maximum();
  QTextCursor cursor(memo_.document());
  cursor.movePosition(QTextCursor::End);
  if (!empty_) cursor.insertBlock();
  cursor.insertText(QString::fromStdString(line));
  empty_ = false;
  // Follow the newest line unless the operator has scrolled back to read.
  if (atEnd) bar->setValue(bar->maximum());
}

}  // namespace velmo
