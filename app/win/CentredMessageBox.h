#pragma once
// The system's message box centred on the window it belongs to, as the Qt window's questions are
// (the system would put it in the middle of the screen).
#include <windows.h>

#include <string>

namespace velmo {

// MessageBoxW with the box moved over the middle of `owner` as it is activated; its answer. A box
// of one button (MB_OK) reads `button` on it when given, instead of the system's word.
int CentredMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                      const std::wstring& button = {});

}  // namespace velmo
