#include "app/win/CentredMessageBox.h"

namespace velmo {

namespace {

// The box is found by a CBT hook of this thread, which sees it being activated.
thread_local HWND centreOn = nullptr;
thread_local HHOOK centreHook = nullptr;
thread_local const std::wstring* buttonText = nullptr;

LRESULT CALLBACK CentreMessageBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && centreOn) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    RECT owner{}, own{};
    GetWindowRect(centreOn, &owner);
    GetWindowRect(box, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    SetWindowPos(box, nullptr, owner.left + (owner.right - owner.left - width) / 2,
                 owner.top + (owner.bottom - owner.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The one button's id differs between systems (IDOK, or IDCANCEL so that Esc closes it).
    if (buttonText && !buttonText->empty()) {
      HWND button = GetDlgItem(box, IDOK);
      if (!button) button = GetDlgItem(box, IDCANCEL);
      if (button) SetWindowTextW(button, buttonText->c_str());
    }
    centreOn = nullptr;
  }
  return CallNextHookEx(centreHook, code, wParam, lParam);
}

}  // namespace

int CentredMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                      const std::wstring& button) {
  centreOn = owner;
  buttonText = &button;
  centreHook = SetWindowsHookExW(WH_CBT, CentreMessageBox, nullptr, GetCurrentThreadId());
  const int answer = MessageBoxW(owner, text.c_str(), caption.c_str(), type);
  if (centreHook) UnhookWindowsHookEx(centreHook);
  centreHook = nullptr;
  centreOn = nullptr;
  buttonText = nullptr;
  return answer;
}

}  // namespace velmo
