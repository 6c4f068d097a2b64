#pragma once
// The operation log's view on the Windows window's text area (a multi-line edit control): one
// log line per line of the area. A message's own line breaks (the run separates the lines of a
// notice with a CR) show as line breaks, as in the Qt window: the edit control breaks lines only
// at CR LF and would run the two lines into one.
#include <windows.h>

#include <string>

#include "common/OperationLog.h"

namespace velmo {

class EditLogView : public LogView {
 public:
  explicit EditLogView(HWND edit) : edit_(edit) {}
  int LineCount() const override;
  void DeleteFirstLine() override;
  void AppendLine(const std::string& line) override;

 private:
  void MoveToEnd();
  HWND edit_;
  // An empty area and one holding a single empty line look alike to the edit control.
  bool empty_ = true;
};

// The text as the edit control shows it: every CR, LF or CR LF of `line` becomes CR LF.
std::wstring EditControlText(const std::string& line);

}  // namespace velmo
