#pragma once
// The system's message box centred on the window it belongs to, as the Qt window's questions are
// (the system would put it in the middle of the screen).
#include <windows.h>

#include <string>

namespace velmo {

// MessageBoxW with the box moved over the middle of `owner` as it is activated; its answer.
int CentredMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

}  // namespace velmo
