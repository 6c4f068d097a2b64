#pragma once
// The controls of the Win32 window that it paints itself (owner-drawn), so that they look as the
// Qt view's: the progress bar, the status line and the port list's lines.
#include <windows.h>

#include <string>
#include <vector>

#include "app/window/MainWindowView.h"

namespace velmo {

// A light trough in a grey frame, the filled part in the colour of how the run stands, the text
// on top.
void DrawProgressBar(const DRAWITEMSTRUCT& item, const ProgressBar& progress, HFONT font);

// The text centred in both directions, wrapped by words, over `background`.
void DrawStatusLine(const DRAWITEMSTRUCT& item, const std::wstring& text, HBRUSH background, HFONT font);

// One line of the port box `box`: `lines` by item (each port with what is behind it); an item past
// them shows its own text.
void DrawPortLine(const DRAWITEMSTRUCT& item, HWND box, const std::vector<std::wstring>& lines, HFONT font,
                  int dpi);

}  // namespace velmo
