/*
 * Keeps the log lines in a multi-line edit control by replacing its selection with EM_REPLACESEL,
 * so each method places the selection itself right before it edits. empty_ records whether the
 * area holds any line, because the control counts one line even when it has none.
 */
#include "app/win/EditLogView.h"

#include "app/win/Win32Text.h"

namespace velmo {

std::wstring EditControlText(const std::string& line) {
  const std::wstring wide = WideFromUtf8(line);
  std::wstring text;
  text.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == L'\r' || wide[i] == L'\n') {
      // A CR LF pair counts as one break: "a\r\nb" becomes a, CR LF, b, not two breaks.
      if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') ++i;
      text += L"\r\n";
    } else {
      text += wide[i];
    }
  }
  return text;
}

int EditLogView::LineCount() const {
  return empty_ ? 0 : static_cast<int>(SendMessageW(edit_, EM_GETLINECOUNT, 0, 0));
}

void EditLogView::DeleteFirstLine() {
  if (empty_) return;
  const LRESULT second = SendMessageW(edit_, EM_LINEINDEX, 1, 0);
  // EM_LINEINDEX gives -1 when there is no second line, so the only line is cleared and the area
  // counts as empty again.
  if (second < 0) {
    SetWindowTextW(edit_, L"");
    empty_ = true;
    return;
  }
  // The first line and the line break behind it.
  SendMessageW(edit_, EM_SETSEL, 0, second);
  SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L""));
  MoveToEnd();
}

void EditLogView::AppendLine(const std::string& line) {
  // Inserting at the end puts the new line last even if the operator has clicked elsewhere in the
  // text.
  MoveToEnd();
  const std::wstring text = (empty_ ? L"" : L"\r\n") + EditControlText(line);
  SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  empty_ = false;
  // The newest line in sight from its start (its time stamp), not scrolled to its end.
  const LRESULT last = SendMessageW(edit_, EM_LINEINDEX, SendMessageW(edit_, EM_GETLINECOUNT, 0, 0) - 1, 0);
  SendMessageW(edit_, EM_SETSEL, last, last);
  SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

void EditLogView::MoveToEnd() {
  const LRESULT end = GetWindowTextLengthW(edit_);
  SendMessageW(edit_, EM_SETSEL, end, end);
}

}  // namespace velmo
