#pragma once
// The operation log's view on the window's text area: one log line per line of the area. The
// 300-line limit is the log's own; this only counts, drops the oldest and appends.
#include "common/OperationLog.h"

class QPlainTextEdit;

namespace velmo {

class MemoLogView : public LogView {
 public:
  explicit MemoLogView(QPlainTextEdit& memo);

  int LineCount() const override;
  void DeleteFirstLine() override;
  void AppendLine(const std::string& line) override;

 private:
  QPlainTextEdit& memo_;
  // An empty text area and one holding a single empty line look alike to the document;
  // the log needs them apart.
  bool empty_ = true;
  // The view shows the newest line while the operator has left it at the bottom: a resize or a
  // new line that moves the bottom takes the view along; scrolling back to read stops that.
  bool follow_ = true;
};

}  // namespace velmo
