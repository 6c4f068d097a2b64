#pragma once
// Small helpers of the Win32 window: texts between UTF-8 and the system's wide characters,
// Tahoma at a pixel height for the screen's scale, and a window's text.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win/WideText.h"

namespace velmo {

// Designed pixels (96 dpi) on a screen of `dpi`.
inline int Scaled(int pixels, int dpi) { return MulDiv(pixels, dpi, 96); }

// Tahoma `pixels` high (the character cell, as designed), bold or not.
inline HFONT MakeTahoma(int pixels, int dpi, bool bold = false) {
  return CreateFontW(-Scaled(pixels, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

inline std::string WindowTextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return Utf8FromWide(text);
}

inline void SetWindowTextUtf8(HWND window, std::string_view text) {
  SetWindowTextW(window, WideFromUtf8(text).c_str());
}

}  // namespace velmo
