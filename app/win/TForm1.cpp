#include "app/win/TForm1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/win/CentredMessageBox.h"
#include "app/win/ChoiceDialog.h"
#include "app/win/EditLogView.h"
#include "app/win/OwnerDrawnControls.h"
#include "app/win/TKeyDlg.h"
#include "app/win/Win32Text.h"
#include "app/window/WindowTexts.h"
#include "common/OperationLog.h"
#include "plan/DryRun.h"
#include "run/VelmoSystem.h"

namespace velmo {

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES;
// Only the system menu among the title bar's buttons; the extended view adds a sizing border.
constexpr DWORD kCompactStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = kCompactStyle | WS_THICKFRAME;

enum ControlId : int {
  // Not IDOK or IDCANCEL: those are what Enter and Esc send to the window.
  StartId = 101,
  SchemaId,
  PortId,
  SpeedId,
  AddressId,
  MemoId,
  ProgressId,
  StatusId,
  SupportId,
  // The context menu's items: this number plus the item's place in the model's list.
  FirstMenuCommandId = 1000,
};

HMENU Id(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

std::wstring WindowCaption() { return WideFromUtf8(MainWindowCaption); }

}  // namespace

TForm1::TForm1(HINSTANCE instance, VelmoSystem& system, TKeyDlg& keyDlg)
    : instance_(instance), keyDlg_(keyDlg) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance_;
  wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);

  statusBrush_ = CreateSolidBrush(RGB(StatusBackground.red, StatusBackground.green, StatusBackground.blue));
  // The client area is made as designed from the start: the model takes the height it finds for
  // the extended view a remembered choice opens in, and an outer size of 758 x 386 would leave
  // the client area a caption's height short.
  HDC screen = GetDC(nullptr);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  RECT outer{0, 0, Scaled(DesignedClientWidth, dpi_), Scaled(DesignedClientHeight, dpi_)};
  AdjustWindowRectEx(&outer, kCompactStyle, FALSE, kExStyle);
  window_ = CreateWindowExW(kExStyle, kClassName, WideFromUtf8(MainWindowCaption).c_str(), kCompactStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                            nullptr, nullptr, instance_, this);
  CreateControls();
  MainWindowView& view = *this;
  model_ = std::make_unique<MainWindowModel>(system, view, *store_, PlanRequest);
  model_->Create();
  CentreOnWorkArea();
  keyDlg_.SetMainWindow(window_);
}

TForm1::~TForm1() {
  // The model lets go of the log's view and the link's message processing first.
  model_.reset();
  if (window_) DestroyWindow(window_);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(statusBrush_), static_cast<HGDIOBJ>(endingBrush_),
                         static_cast<HGDIOBJ>(windowFont_), static_cast<HGDIOBJ>(labelFont_),
                         static_cast<HGDIOBJ>(statusFont_)})
    if (object) DeleteObject(object);
}

void TForm1::CreateControls() {
  auto make = [&](const wchar_t* kind, const char* text, DWORD style, int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, kind, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                           0, window_, Id(id), instance_, nullptr);
  };
  Label1 = make(L"STATIC", Designed(MainControl::Label1).text, SS_LEFT | SS_NOPREFIX, 0);
  // Editable: a port the system does not list (a renamed adapter, a device path) can be typed.
  // The list draws each port with its adapter; the items, and so the box's text, are the names.
  cbCOM = make(L"COMBOBOX", "",
               CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP,
               PortId);
  Label2 = make(L"STATIC", Designed(MainControl::Label2).text, SS_LEFT | SS_NOPREFIX, 0);
  cbSpeed = make(L"COMBOBOX", "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, SpeedId);
  for (const char* speed : SpeedItems)
    SendMessageW(cbSpeed, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(speed).c_str()));
  SendMessageW(cbSpeed, CB_SETCURSEL, InitialSpeedIndex, 0);
  Label3 = make(L"STATIC", Designed(MainControl::Label3).text, SS_LEFT | SS_NOPREFIX, 0);
  SpinEdit1 = make(L"EDIT", "", ES_NUMBER | ES_LEFT | WS_TABSTOP, AddressId, WS_EX_CLIENTEDGE);
  SpinButtons =
      make(UPDOWN_CLASSW, "", UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0);
  SendMessageW(SpinButtons, UDM_SETBUDDY, reinterpret_cast<WPARAM>(SpinEdit1), 0);
  SendMessageW(SpinButtons, UDM_SETRANGE32, AddressMinimum, AddressMaximum);
  SendMessageW(SpinButtons, UDM_SETPOS32, 0, InitialAddress);
  btnStart = make(L"BUTTON", StartCaption, BS_PUSHBUTTON | WS_TABSTOP, StartId);
  // SS_NOTIFY: the status line sees the mouse, so its tooltip can show.
  // Drawn by the window: the text wrapped and centred both ways on the ending's colour.
  lbStatus = make(L"STATIC", InitialStatusText, SS_OWNERDRAW | SS_NOTIFY, StatusId);
  lbVersion = make(L"STATIC", "", SS_RIGHT | SS_NOPREFIX, 0);
  // Before the schema button in the tab order: Shift+Tab from the log view reaches the schema.
  SupportButton = make(L"BUTTON", SupportButtonCaption, BS_PUSHBUTTON | WS_TABSTOP, SupportId);
  Button1 = make(L"BUTTON", SchemaButtonCaption, BS_PUSHBUTTON | WS_TABSTOP, SchemaId);
  Memo1 = make(
      L"EDIT", "",
      ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP,
      MemoId, WS_EX_CLIENTEDGE);
  SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
  // Drawn by the window: a bar with "k из N" over it, shown during a run only.
  pbProgress = make(L"STATIC", "", SS_OWNERDRAW, ProgressId);
  ShowWindow(pbProgress, SW_HIDE);
  lbSeries = make(L"STATIC", "", SS_CENTER | SS_NOPREFIX, 0);
  ShowWindow(lbSeries, SW_HIDE);

  // The status line's tooltip holds the whole text when the line shows a shortened one.
  statusTip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(lbStatus);
  tool.lpszText = statusTipText_.data();
  SendMessageW(statusTip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(statusTip_, TTM_SETMAXTIPWIDTH, 0, 600);
  SetFonts();
  memoView_ = std::make_unique<EditLogView>(Memo1);
  COMBOBOXINFO port{}, speed{};
  port.cbSize = speed.cbSize = sizeof(COMBOBOXINFO);
  GetComboBoxInfo(cbCOM, &port);
  GetComboBoxInfo(cbSpeed, &speed);
  for (HWND edit : {port.hwndItem, speed.hwndItem, SpinEdit1})
    if (edit) SetWindowSubclass(edit, BoxEditProcedure, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK TForm1::BoxEditProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR form) {
  // The menu key (or Shift+F10) arrives as a context menu at (-1, -1): the window's commands,
  // under the status line. The right mouse button keeps the edit's own menu (cut, copy, paste).
  if (message == WM_CONTEXTMENU && lParam == static_cast<LPARAM>(-1)) {
    reinterpret_cast<TForm1*>(form)->ShowContextMenu(0, 0, true);
    return 0;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, BoxEditProcedure, 0);
  return DefSubclassProc(edit, message, wParam, lParam);
}

void TForm1::SetFonts() {
  for (HFONT font : {windowFont_, labelFont_, statusFont_})
    if (font) DeleteObject(font);
  windowFont_ = MakeTahoma(WindowFontPixels, dpi_);
  labelFont_ = MakeTahoma(LabelFontPixels, dpi_);
  statusFont_ = MakeTahoma(LabelFontPixels, dpi_, true);
  auto set = [](HWND control, HFONT font) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  };
  for (HWND control :
       {cbCOM, cbSpeed, SpinEdit1, lbVersion, Button1, SupportButton, Memo1, pbProgress, lbSeries})
    set(control, windowFont_);
  for (HWND control : {Label1, Label2, Label3, btnStart}) set(control, labelFont_);
  set(lbStatus, statusFont_);
}

void TForm1::CentreOnWorkArea() {
  // Centred on the desktop's work area.
  RECT work{}, frame{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  GetWindowRect(window_, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void TForm1::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  // Focus rectangles from the start, not only once a key has been pressed: the operator sees
  // where Enter and Space go.
  SendMessageW(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  UpdateWindow(window_);
  model_->Shown();
}

void TForm1::PrepareNotice() { keyDlg_.ShowAndHide(); }

LogView& TForm1::LogArea() { return *memoView_; }

int TForm1::ClientHeight() const {
  RECT client{};
  GetClientRect(window_, &client);
  return MulDiv(client.bottom, 96, dpi_);
}

void TForm1::ShowView(const ViewState::Size& size, bool extended) {
  extended_ = extended;
  const DWORD style = extended ? kExtendedStyle : kCompactStyle;
  SetWindowLongPtrW(window_, GWL_STYLE, (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) | style);
  RECT outer{0, 0, Scaled(size.width, dpi_), Scaled(size.height, dpi_)};
  AdjustWindowRectEx(&outer, style, FALSE, kExStyle);
  for (HWND control : {Button1, SupportButton, Memo1}) ShowWindow(control, extended ? SW_SHOW : SW_HIDE);
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  LayOutControls();
  // Every control repaints at its new place: nothing of the old view stays on the panel.
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TForm1::LayOutControls() {
  RECT client{};
  GetClientRect(window_, &client);
  const int panelHeight = MulDiv(client.bottom, 96, dpi_);
  auto place = [&](HWND control, WindowRect r) {
    MoveWindow(control, Scaled(r.left, dpi_), Scaled(r.top, dpi_), Scaled(r.width, dpi_),
               Scaled(r.height, dpi_), TRUE);
  };
  // The labels are as wide as the room left of the boxes, as high as their font.
  for (auto [label, control] :
       {std::pair{Label1, MainControl::Label1}, std::pair{Label2, MainControl::Label2},
        std::pair{Label3, MainControl::Label3}}) {
    WindowRect r = PlaceOnPanel1(control, panelHeight);
    r.width = Designed(MainControl::cbCOM).place.left - 2 - r.left;
    r.height = LabelFontPixels + 4;
    place(label, r);
  }
  // A combo box's height includes its dropped list.
  for (auto [box, control] :
       {std::pair{cbCOM, MainControl::cbCOM}, std::pair{cbSpeed, MainControl::cbSpeed}}) {
    WindowRect r = PlaceOnPanel1(control, panelHeight);
    r.height += 160;
    place(box, r);
    SendMessageW(box, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                 Scaled(Designed(control).place.height - 6, dpi_));
  }
  // The drawn list's lines as high as the speed box's.
  SendMessageW(cbCOM, CB_SETITEMHEIGHT, 0, SendMessageW(cbSpeed, CB_GETITEMHEIGHT, 0, 0));
  place(SpinEdit1, PlaceOnPanel1(MainControl::SpinEdit1, panelHeight));
  SendMessageW(SpinButtons, UDM_SETBUDDY, reinterpret_cast<WPARAM>(SpinEdit1), 0);
  place(btnStart, PlaceOnPanel1(MainControl::btnStart, panelHeight));
  place(lbStatus, PlaceOnPanel1(MainControl::lbStatus, panelHeight));
  place(pbProgress, PlaceOnPanel1(MainControl::pbProgress, panelHeight));
  place(lbSeries, PlaceOnPanel1(MainControl::lbSeries, panelHeight));
  place(lbVersion, {1, panelHeight - 1 - (WindowFontPixels + 3), Panel1Width - 2 - 3, WindowFontPixels + 3});

  const WindowRect schema = Designed(MainControl::Button1).place;
  place(Button1, {Panel1Width + 1 + schema.left, 1 + schema.top, schema.width, schema.height});
  place(SupportButton,
        {Panel1Width + 1 + SupportButtonLeft, 1 + schema.top, SupportButtonWidth, schema.height});
  const int clientWidth = MulDiv(client.right, 96, dpi_);
  place(Memo1, {Panel1Width + 1, Panel3Height + 1, std::max(clientWidth - Panel1Width - 2, 0),
                std::max(panelHeight - Panel3Height - 2, 0)});
}

bool TForm1::PreTranslate(MSG& msg) {
  const bool key = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                   (msg.hwnd == window_ || IsChild(window_, msg.hwnd));
  // Virtual key codes: letters are their upper-case characters, Esc is the model's EscapeKey.
  if (key &&
      model_->KeyDown({static_cast<int>(msg.wParam), GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0}))
    return true;
  // A multi-line edit wants every key, Tab included, so the dialog manager would leave the focus
  // in the log view for good: Tab and Shift+Tab move on from it, as from every other control.
  if (key && msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && msg.hwnd == Memo1) {
    if (HWND next = GetNextDlgTabItem(window_, Memo1, GetKeyState(VK_SHIFT) < 0)) SetFocus(next);
    return true;
  }
  return IsDialogMessageW(window_, &msg) != FALSE;
}

void TForm1::ProcessMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Kept for the main loop, which ends the program once the run has returned.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void TForm1::ShowPorts(const PortBoxContents& box) {
  SendMessageW(cbCOM, CB_RESETCONTENT, 0, 0);
  portLines_.clear();
  // The list is as wide as its longest line; the box keeps its width.
  RECT boxRect{};
  GetWindowRect(cbCOM, &boxRect);
  int listWidth = boxRect.right - boxRect.left;
  HDC dc = GetDC(cbCOM);
  const HGDIOBJ oldFont = SelectObject(dc, windowFont_);
  for (std::size_t i = 0; i < box.items.size(); ++i) {
    // Unsorted, the index of an item is its place in the model's order.
    SendMessageW(cbCOM, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(box.items[i]).c_str()));
    portLines_.push_back(WideFromUtf8(i < box.lines.size() ? box.lines[i] : box.items[i]));
    SIZE extent{};
    GetTextExtentPoint32W(dc, portLines_.back().c_str(), static_cast<int>(portLines_.back().size()), &extent);
    listWidth = std::max<int>(listWidth, extent.cx + Scaled(8, dpi_) + GetSystemMetrics(SM_CXVSCROLL));
  }
  SelectObject(dc, oldFont);
  ReleaseDC(cbCOM, dc);
  SendMessageW(cbCOM, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(listWidth), 0);
  // The choice stands through a refill (the list left with Esc keeps it); a listed one is
  // also the list's selection.
  const std::wstring text = WideFromUtf8(box.text);
  const LRESULT item = SendMessageW(cbCOM, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(cbCOM, CB_SETCURSEL, item == CB_ERR ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(item), 0);
  SetWindowTextW(cbCOM, text.c_str());
  DropSelectionUnlessFocused(cbCOM);
}

std::optional<std::filesystem::path> TForm1::ChooseDocument(const DocumentDialogStart& start) {
  if (chooseDocument_) return chooseDocument_();
  // Name and pattern pairs, each ended by a zero, the list by another.
  const std::wstring pattern = WideFromUtf8(DocumentPattern);
  std::wstring filter = WideFromUtf8(DocumentFilterName) + L" (" + pattern + L")" + L'\0' + pattern + L'\0' +
                        WideFromUtf8(AllFilesFilterName) + L" (*.*)" + L'\0' + L"*.*" + L'\0';
  std::wstring folder = WideFromUtf8(start.folder);
  // The last document, chosen already in its folder.
  std::wstring file = WideFromUtf8(start.file);
  file.resize(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  file.resize(wcsnlen(file.c_str(), file.size()));
  return std::filesystem::path(file);
}

LineChoices TForm1::Choices() const {
  return {WindowTextOf(cbCOM), WindowTextOf(cbSpeed),
          static_cast<int>(SendMessageW(SpinButtons, UDM_GETPOS32, 0, 0))};
}

void TForm1::ShowChoices(const LineChoices& choices) {
  SetWindowTextUtf8(cbCOM, choices.port);
  const std::wstring speed = WideFromUtf8(choices.speed);
  const LRESULT item = SendMessageW(cbSpeed, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(speed.c_str()));
  if (item != CB_ERR)
    SendMessageW(cbSpeed, CB_SETCURSEL, item, 0);
  else
    SetWindowTextW(cbSpeed, speed.c_str());
  SendMessageW(SpinButtons, UDM_SETPOS32, 0, choices.address);
  for (HWND box : {cbCOM, cbSpeed}) DropSelectionUnlessFocused(box);
}

void TForm1::FocusControl(MainControl control) {
  if (control == MainControl::btnStart || control == MainControl::lbStatus) {
    // The status line takes no keys of its own: Enter on it clicks nothing.
    lastFocus_ = control == MainControl::btnStart ? btnStart : lbStatus;
    SetFocus(lastFocus_);
    return;
  }
  HWND box = control == MainControl::cbCOM       ? cbCOM
             : control == MainControl::cbSpeed   ? cbSpeed
             : control == MainControl::SpinEdit1 ? SpinEdit1
                                                 : nullptr;
  if (!box) return;
  lastFocus_ = box;
  SetFocus(box);
  if (box == SpinEdit1)
    SendMessageW(box, EM_SETSEL, 0, -1);
  else
    SendMessageW(box, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

void TForm1::ShowStartCaption(const std::string& caption) { SetWindowTextUtf8(btnStart, caption); }

void TForm1::ShowVersion(const std::string& text) { SetWindowTextUtf8(lbVersion, text); }

int TForm1::TextWidth(HWND control, HFONT font, const std::string& text) const {
  const std::wstring wide = WideFromUtf8(text);
  HDC dc = GetDC(control);
  const HGDIOBJ oldFont = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  SelectObject(dc, oldFont);
  ReleaseDC(control, dc);
  // The model counts in pixels of a 96 dpi screen, as the window was designed.
  return MulDiv(size.cx, 96, dpi_);
}

int TForm1::StatusTextWidth(const std::string& text) const { return TextWidth(lbStatus, statusFont_, text); }

int TForm1::SeriesTextWidth(const std::string& text) const { return TextWidth(lbSeries, windowFont_, text); }

void TForm1::ShowStatus(const StatusLine& status) {
  const WindowColour colour = StatusColour(status.ending);
  if (!(colour == statusColour_)) {
    statusColour_ = colour;
    if (endingBrush_) DeleteObject(endingBrush_);
    endingBrush_ = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    InvalidateRect(lbStatus, nullptr, TRUE);
  }
  SetWindowTextUtf8(lbStatus, status.shown);
  InvalidateRect(lbStatus, nullptr, FALSE);
  statusTipText_ = status.Shortened() ? WideFromUtf8(status.whole) : std::wstring();
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(lbStatus);
  tool.lpszText = statusTipText_.data();
  SendMessageW(statusTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  UpdateWindow(lbStatus);
}

void TForm1::ShowProgress(const ProgressBar& progress) {
  progress_ = progress;
  ShowWindow(pbProgress, SW_SHOWNA);
  InvalidateRect(pbProgress, nullptr, TRUE);
  UpdateWindow(pbProgress);
}

void TForm1::DropSelectionUnlessFocused(HWND box) {
  const HWND focus = GetFocus();
  if (focus != box && !IsChild(box, focus)) SendMessageW(box, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
}

HBRUSH TForm1::StatusBrush() const {
  return statusColour_ == StatusBackground || !endingBrush_ ? statusBrush_ : endingBrush_;
}

void TForm1::HideProgress() { ShowWindow(pbProgress, SW_HIDE); }

void TForm1::ShowSeries(const std::string& text) {
  SetWindowTextUtf8(lbSeries, text);
  ShowWindow(lbSeries, text.empty() ? SW_HIDE : SW_SHOWNA);
}

bool TForm1::Ask(const std::string& question) {
  return CentredMessageBox(window_, WideFromUtf8(question), WindowCaption(),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::optional<std::size_t> TForm1::ChooseItem(const std::string& question,
                                              const std::vector<std::string>& items) {
  return ChooseFromList(instance_, window_, MainWindowCaption, question, items);
}

void TForm1::ShowContextMenu(int x, int y, bool fromKeyboard) {
  const std::vector<MenuItem> items = model_->ContextMenu();
  HMENU menu = CreatePopupMenu();
  for (std::size_t i = 0; i < items.size(); ++i) {
    // After a tab the key shows in the menu's column of shortcuts; the model handles the key itself.
    std::string text = items[i].text;
    if (!items[i].shortcut.empty()) text += "\t" + items[i].shortcut;
    AppendMenuW(menu, MF_STRING | (items[i].enabled ? MF_ENABLED : MF_GRAYED),
                FirstMenuCommandId + static_cast<UINT_PTR>(i), WideFromUtf8(text).c_str());
  }
  if (fromKeyboard) {
    RECT status{};
    GetWindowRect(lbStatus, &status);
    x = status.left + (status.right - status.left) / 2;
    y = status.top + (status.bottom - status.top) / 2;
  }
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, window_, nullptr));
  DestroyMenu(menu);
  if (chosen >= FirstMenuCommandId && chosen - FirstMenuCommandId < items.size())
    model_->CommandChosen(items[chosen - FirstMenuCommandId].command);
}

void TForm1::DropFiles(HDROP drop) {
  std::vector<std::filesystem::path> files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring file(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    file.resize(DragQueryFileW(drop, i, file.data(), static_cast<UINT>(file.size())));
    files.emplace_back(file);
  }
  DragFinish(drop);
  model_->DocumentsDropped(files);
}

void TForm1::ShowNotice(const Notice& notice) {
  const std::string text = NoticeDisplayText(notice);
  if (notice.kind == NoticeKind::Error)
    keyDlg_.ShowError(text);
  else
    keyDlg_.ShowInf(text, notice.alignLeft);
}

void TForm1::ShowGeneralError(const std::string& text) {
  CentredMessageBox(window_, WideFromUtf8(text), WideFromUtf8(GeneralErrorCaption), MB_OK | MB_ICONERROR);
}

// The windows of this thread that wait for an answer: the notice, and the system's dialogs (a
// question, the file dialog), which end as if cancelled.
void TForm1::CloseModalWindows() {
  if (IsWindowVisible(keyDlg_.Handle())) SendMessageW(keyDlg_.Handle(), WM_CLOSE, 0, 0);
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, static_cast<int>(std::size(name)));
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) EndDialog(window, IDCANCEL);
        return TRUE;
      },
      0);
}

void TForm1::CloseWindow() {
  if (window_) DestroyWindow(window_);
}

bool TForm1::OpenFolder(const std::filesystem::path& file) {
  // The folder as a path of its own, opened by the shell's handler for folders: no command line
  // is built from it.
  const std::wstring folder = std::filesystem::absolute(file).parent_path().wstring();
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(window_, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

void TForm1::RepaintNow() {
  // Paint messages only, sent at once: what a closed dialog uncovered and the new captions.
  RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool TForm1::OpenInBrowser(const std::filesystem::path& file) {
  // The file itself, as a path: the system's handler for its type opens it, no command line is
  // built from it.
  const std::wstring path = std::filesystem::absolute(file).wstring();
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(window_, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

LRESULT CALLBACK TForm1::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self && self->window_ == window) return self->Handle(message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND self = window_;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case StartId:
          if (HIWORD(wParam) == BN_CLICKED) model_->StartClicked();
          return 0;
        case SchemaId:
          if (HIWORD(wParam) == BN_CLICKED) model_->SchemaClicked();
          return 0;
        case SupportId:
          if (HIWORD(wParam) == BN_CLICKED) model_->SupportClicked();
          return 0;
        // Enter: this window is no dialog, so the dialog manager has no default button to press
        // and says IDOK instead. The button with the focus is pressed, as Space presses it (Start,
        // as in the Qt window); elsewhere Enter does nothing.
        case IDOK: {
          const HWND focus = GetFocus();
          if (focus == btnStart || focus == Button1 || focus == SupportButton)
            SendMessageW(focus, BM_CLICK, 0, 0);
          return 0;
        }
        // A box's edit keeps its selection drawn when it loses the focus (three fields would look
        // chosen): the selection goes with the focus.
        case PortId:
          if (HIWORD(wParam) == CBN_DROPDOWN) model_->PortListOpening();
          if (HIWORD(wParam) == CBN_KILLFOCUS) SendMessageW(cbCOM, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
          return 0;
        case SpeedId:
          if (HIWORD(wParam) == CBN_KILLFOCUS) SendMessageW(cbSpeed, CB_SETEDITSEL, 0, MAKELPARAM(-1, 0));
          return 0;
        default:
          return 0;
      }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == lbStatus) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, RGB(statusColour_.red, statusColour_.green, statusColour_.blue));
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(StatusBrush());
      }
      break;
    case WM_PAINT: {
      // The panels' raised edges: the operator's panel, and beside it the log's panel with the
      // schema button's strip at its top.
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window_, &paint);
      RECT client{};
      GetClientRect(window_, &client);
      RECT panel1{0, 0, Scaled(Panel1Width, dpi_), client.bottom};
      DrawEdge(dc, &panel1, BDR_RAISEDINNER, BF_RECT);
      if (extended_) {
        RECT panel2{panel1.right, 0, client.right, client.bottom};
        DrawEdge(dc, &panel2, BDR_RAISEDINNER, BF_RECT);
        RECT panel3{panel1.right + 1, 1, client.right - 1, Scaled(Panel3Height, dpi_) + 1};
        DrawEdge(dc, &panel3, BDR_RAISEDINNER, BF_RECT);
      }
      EndPaint(window_, &paint);
      return 0;
    }
    // A window that is not a dialog puts the focus on itself when it is activated (after a
    // notice, a question, another program): nothing would show it. The control that had it gets
    // it back.
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(window_, focus)) lastFocus_ = focus;
      } else if (!HIWORD(wParam)) {
        const HWND focus =
            lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_) ? lastFocus_ : btnStart;
        SetFocus(focus);
        return 0;
      }
      break;
    case WM_SIZE:
      LayOutControls();
      InvalidateRect(window_, nullptr, TRUE);
      return 0;
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      SetFonts();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayOutControls();
      return 0;
    }
    case WM_DROPFILES:
      DropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    // The right mouse button on the window or on a control without a menu of its own, or the
    // menu key (the position is then -1, -1).
    case WM_CONTEXTMENU:
      if (reinterpret_cast<HWND>(wParam) == Memo1) break;
      ShowContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                      lParam == static_cast<LPARAM>(-1));
      return 0;
    case WM_DRAWITEM:
      if (wParam == ProgressId) {
        DrawProgressBar(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), progress_, windowFont_);
        return TRUE;
      }
      if (wParam == StatusId) {
        DrawStatusLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), WideFromUtf8(WindowTextOf(lbStatus)),
                       StatusBrush(), statusFont_);
        return TRUE;
      }
      if (wParam == PortId) {
        DrawPortLine(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), cbCOM, portLines_, windowFont_, dpi_);
        return TRUE;
      }
      break;
    case WM_MEASUREITEM:
      if (wParam == PortId) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        measure->itemHeight = static_cast<UINT>(Scaled(WindowFontPixels + 4, dpi_));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      if (model_->CloseRequested()) DestroyWindow(window_);
      return 0;
    // Windows logging off or shutting down. During a run the session waits: the run stops before
    // its next request, its record is written, and the window closes, which lets the session end.
    case WM_QUERYENDSESSION:
      return model_->SessionEndQueried() ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (wParam) model_->TerminationRequested(SessionEndingText);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(self, message, wParam, lParam);
}

}  // namespace velmo
