/*
 * Paints three owner-drawn controls from the DRAWITEMSTRUCT that the window passes on WM_DRAWITEM.
 * Each function fills the item's rectangle first, then draws its text with the given font and
 * selects the old font back afterwards. The progress bar draws its text twice under two clip
 * regions, so the part over the filled stretch and the rest get different colours. The status line
 * measures its wrapped text before drawing so that it can centre it vertically. The port line
 * takes its text from the window's list or, for items past that list, from the combo box item
 * itself.
 */
#include "app/win/OwnerDrawnControls.h"

#include <algorithm>

#include "app/win/Win32Text.h"

namespace velmo {

void DrawProgressBar(const DRAWITEMSTRUCT& item, const ProgressBar& progress, HFONT font) {
  // As the Qt view's bar looks: a light trough in a grey frame, the filled part in the running
  // blue (after the run, in the colour of how it ended), the text on top, light where it lies on
  // the filled part so that it stays readable on any of the colours.
  RECT all = item.rcItem;
  FillRect(item.hDC, &all, GetSysColorBrush(COLOR_WINDOW));
  FrameRect(item.hDC, &all, GetSysColorBrush(COLOR_BTNSHADOW));
  RECT done = all;
  InflateRect(&done, -1, -1);
  // A zero-width fill when total is 0, so the text passes below put all of the text in the
  // unfilled colour.
  done.right = done.left;
  if (progress.total > 0) {
    // The clamp keeps the fill inside the frame: with total 10 and done 4 on a bar 202 pixels
    // wide, 80 of the inner 200 are filled.
    const int request = std::clamp(progress.done, 0, progress.total);
    done.right = done.left + MulDiv(all.right - all.left - 2, request, progress.total);
    const WindowColour colour = ProgressColour(progress.ending);
    // Made for each paint and deleted at once, since the colour can change from one call to the
    // next.
    HBRUSH brush = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    FillRect(item.hDC, &done, brush);
    DeleteObject(brush);
  }
  const std::wstring text = WideFromUtf8(progress.text);
  SetBkMode(item.hDC, TRANSPARENT);
  HGDIOBJ old = SelectObject(item.hDC, font);
  for (const bool onFilled : {false, true}) {
    // SaveDC and RestoreDC undo each pass's clip change, so the second pass does not start from
    // the first one's region.
    const int saved = SaveDC(item.hDC);
    if (onFilled)
      IntersectClipRect(item.hDC, done.left, done.top, done.right, done.bottom);
    else
      ExcludeClipRect(item.hDC, done.left, done.top, done.right, done.bottom);
    SetTextColor(item.hDC, GetSysColor(onFilled ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &all,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    RestoreDC(item.hDC, saved);
  }
  SelectObject(item.hDC, old);
}

void DrawStatusLine(const DRAWITEMSTRUCT& item, const std::wstring& text, HBRUSH background, HFONT font) {
  RECT all = item.rcItem;
  FillRect(item.hDC, &all, background);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(item.hDC, font);
  const UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
  RECT measured = all;
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &measured, format | DT_CALCRECT);
  RECT place = all;
  // When the text is taller than the control, spare is negative and the text is drawn from the
  // top.
  const int spare = (all.bottom - all.top) - (measured.bottom - measured.top);
  if (spare > 0) place.top += spare / 2;
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &place, format);
  SelectObject(item.hDC, old);
}

void DrawPortLine(const DRAWITEMSTRUCT& item, HWND box, const std::vector<std::wstring>& lines, HFONT font,
                  int dpi) {
  // An itemID of -1 means there is no item to draw, so nothing is painted.
  if (item.itemID == static_cast<UINT>(-1)) return;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  std::wstring line;
  if (item.itemID < lines.size()) {
    line = lines[item.itemID];
  } else {
    // A line the window did not fill: the item's own text.
    const LRESULT length = SendMessageW(box, CB_GETLBTEXTLEN, item.itemID, 0);
    if (length > 0) {
      // One extra character for the terminating zero that CB_GETLBTEXT writes, then cut back to
      // the length.
      line.resize(static_cast<std::size_t>(length) + 1);
      SendMessageW(box, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(line.data()));
      line.resize(static_cast<std::size_t>(length));
    }
  }
  const HGDIOBJ oldFont = SelectObject(item.hDC, font);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = item.rcItem;
  text.left += Scaled(2, dpi);
  DrawTextW(item.hDC, line.c_str(), static_cast<int>(line.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(item.hDC, oldFont);
  // The focus rectangle goes on last, over the filled background and the text.
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

}  // namespace velmo
