#include "app/win/TForm1.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>

#include "app/ConfigurationRun.h"
#include "app/FrontEnd.h"
#include "app/VelmoSystem.h"
#include "app/win/RegistryChoices.h"
#include "app/win/TKeyDlg.h"
#include "app/win/Win32Text.h"
#include "app/window/PortChoice.h"
#include "app/window/WindowTexts.h"
#include "document/SchemaExport.h"
#include "plan/DryRun.h"
#include "platform/PathText.h"
#include "platform/PortList.h"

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
};

HMENU Id(int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); }

// The run's front end: the status line, the progress under it, the stop, this thread's messages
// and the notices.
class Win32FrontEnd : public FrontEnd {
 public:
  Win32FrontEnd(TForm1& form, TKeyDlg& notices, std::filesystem::path document)
      : form_(form), notices_(notices), document_(std::move(document)) {}
  void ShowStatus(const std::string& text) override {
    form_.ShowStatus(ShortStatusText(text, document_), text);
  }
  void ProcessMessages() override { form_.ProcessMessages(); }
  void ShowError(const std::string& message) override { notices_.ShowError(message); }
  void ShowCompletion(const std::string& message) override { notices_.ShowInf(message, false); }
  void ShowProgress(const RunProgress& progress) override { form_.ShowProgress(progress); }
  bool StopRequested() override { return form_.StopRequested(); }

 private:
  TForm1& form_;
  TKeyDlg& notices_;
  std::filesystem::path document_;
};

std::wstring WindowCaption() { return WideFromUtf8(MainWindowCaption); }

}  // namespace

// The operation log's view on the window's text area: one log line per line of the area.
class EditLogView : public LogView {
 public:
  explicit EditLogView(HWND edit) : edit_(edit) {}
  int LineCount() const override {
    return empty_ ? 0 : static_cast<int>(SendMessageW(edit_, EM_GETLINECOUNT, 0, 0));
  }
  void DeleteFirstLine() override {
    if (empty_) return;
    const LRESULT second = SendMessageW(edit_, EM_LINEINDEX, 1, 0);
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
  void AppendLine(const std::string& line) override {
    MoveToEnd();
    const std::wstring text = (empty_ ? L"" : L"\r\n") + WideFromUtf8(line);
    SendMessageW(edit_, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    empty_ = false;
    // The newest line in sight from its start (its time stamp), not scrolled to its end.
    const LRESULT last = SendMessageW(edit_, EM_LINEINDEX, SendMessageW(edit_, EM_GETLINECOUNT, 0, 0) - 1, 0);
    SendMessageW(edit_, EM_SETSEL, last, last);
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
  }

 private:
  void MoveToEnd() {
    const LRESULT end = GetWindowTextLengthW(edit_);
    SendMessageW(edit_, EM_SETSEL, end, end);
  }
  HWND edit_;
  // An empty area and one holding a single empty line look alike to the edit control.
  bool empty_ = true;
};

TForm1::TForm1(HINSTANCE instance, VelmoSystem& system, TKeyDlg& keyDlg)
    : instance_(instance), system_(system), keyDlg_(keyDlg) {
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
  window_ = CreateWindowExW(kExStyle, kClassName, WideFromUtf8(MainWindowCaption).c_str(), kCompactStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, DesignedClientWidth, DesignedClientHeight, nullptr,
                            nullptr, instance_, this);
  HDC screen = GetDC(window_);
  dpi_ = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(window_, screen);
  CreateControls();
  FormCreate();
  keyDlg_.SetMainWindow(window_);
}

TForm1::~TForm1() {
  if (system_.Log().View() == memoView_.get()) system_.Log().AttachView(nullptr);
  system_.Link().ProcessMessages = nullptr;
  if (window_) DestroyWindow(window_);
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(statusBrush_), static_cast<HGDIOBJ>(windowFont_),
                         static_cast<HGDIOBJ>(labelFont_), static_cast<HGDIOBJ>(statusFont_)})
    if (object) DeleteObject(object);
}

void TForm1::CreateControls() {
  auto make = [&](const wchar_t* kind, const char* text, DWORD style, int id, DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, kind, WideFromUtf8(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0,
                           0, window_, Id(id), instance_, nullptr);
  };
  Label1 = make(L"STATIC", Designed(MainControl::Label1).text, SS_LEFT | SS_NOPREFIX, 0);
  // Editable: a port the system does not list (a renamed adapter, a device path) can be typed.
  cbCOM = make(L"COMBOBOX", "", CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, PortId);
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
  btnStart = make(L"BUTTON", control_.StartButtonCaption(), BS_PUSHBUTTON | WS_TABSTOP, StartId);
  // SS_NOTIFY: the status line sees the mouse, so its tooltip can show.
  lbStatus = make(L"STATIC", InitialStatusText, SS_CENTER | SS_NOPREFIX | SS_NOTIFY, 0);
  lbVersion = make(L"STATIC", "", SS_RIGHT | SS_NOPREFIX, 0);
  Button1 = make(L"BUTTON", SchemaButtonCaption, BS_PUSHBUTTON | WS_TABSTOP, SchemaId);
  Memo1 = make(
      L"EDIT", "",
      ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL | WS_TABSTOP,
      MemoId, WS_EX_CLIENTEDGE);
  SendMessageW(Memo1, EM_SETLIMITTEXT, 0, 0);
  // Drawn by the window: a bar with "k из N" over it, shown during a run only.
  pbProgress = make(L"STATIC", "", SS_OWNERDRAW, ProgressId);
  ShowWindow(pbProgress, SW_HIDE);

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
  for (HWND control : {cbCOM, cbSpeed, SpinEdit1, lbVersion, Button1, Memo1, pbProgress})
    set(control, windowFont_);
  for (HWND control : {Label1, Label2, Label3, btnStart}) set(control, labelFont_);
  set(lbStatus, statusFont_);
}

void TForm1::FormCreate() {
  programFolder_ = system_.Log().ProgramFolder();
  // Logged before the view is attached: the start line goes to the day's file only.
  system_.Log().WriteLog("**************   Запуск программы VelmoConfigurator " + GetVersionText());
  memoView_ = std::make_unique<EditLogView>(Memo1);
  system_.Log().AttachView(memoView_.get());
  if (system_.Log().LogFolderMoved())
    system_.Log().WriteLog(LogFolderMovedText + PathText(system_.Log().LogFolder()));
  // The link waits on this thread; the window must keep repainting and answering meanwhile.
  system_.Link().ProcessMessages = [this] { ProcessMessages(); };

  view_.Create();
  LoadRemembered();
  ApplyView();
  SetWindowTextUtf8(lbVersion, GetVersionText());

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
  UpdateWindow(window_);
  FormShow();
}

void TForm1::FormShow() {
  if (!firstShow_) return;
  firstShow_ = false;
  keyDlg_.ShowAndHide();
}

void TForm1::ApplyView() {
  RECT client{};
  GetClientRect(window_, &client);
  const ViewState::Size size = view_.Apply(MulDiv(client.bottom, 96, dpi_));
  const DWORD style = view_.Resizable() ? kExtendedStyle : kCompactStyle;
  SetWindowLongPtrW(window_, GWL_STYLE, (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) | style);
  RECT outer{0, 0, Scaled(size.width, dpi_), Scaled(size.height, dpi_)};
  AdjustWindowRectEx(&outer, style, FALSE, kExStyle);
  for (HWND control : {Button1, Memo1}) ShowWindow(control, view_.Extended() ? SW_SHOW : SW_HIDE);
  SetWindowPos(window_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  LayOutControls();
  InvalidateRect(window_, nullptr, TRUE);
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
  place(SpinEdit1, PlaceOnPanel1(MainControl::SpinEdit1, panelHeight));
  SendMessageW(SpinButtons, UDM_SETBUDDY, reinterpret_cast<WPARAM>(SpinEdit1), 0);
  place(btnStart, PlaceOnPanel1(MainControl::btnStart, panelHeight));
  place(lbStatus, PlaceOnPanel1(MainControl::lbStatus, panelHeight));
  place(pbProgress, PlaceOnPanel1(MainControl::pbProgress, panelHeight));
  place(lbVersion, {1, panelHeight - 1 - (WindowFontPixels + 3), Panel1Width - 2 - 3, WindowFontPixels + 3});

  const WindowRect schema = Designed(MainControl::Button1).place;
  place(Button1, {Panel1Width + 1 + schema.left, 1 + schema.top, schema.width, schema.height});
  const int clientWidth = MulDiv(client.right, 96, dpi_);
  place(Memo1, {Panel1Width + 1, Panel3Height + 1, std::max(clientWidth - Panel1Width - 2, 0),
                std::max(panelHeight - Panel3Height - 2, 0)});
}

bool TForm1::FormKeyDown(WPARAM key) {
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0;
  if (!IsViewToggleKey(static_cast<int>(key), ctrl, alt)) return false;
  RECT client{};
  GetClientRect(window_, &client);
  view_.Toggle(MulDiv(client.bottom, 96, dpi_));
  ApplyView();
  return true;
}

bool TForm1::PreTranslate(MSG& msg) {
  const bool key = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                   (msg.hwnd == window_ || IsChild(window_, msg.hwnd));
  if (key && FormKeyDown(msg.wParam)) return true;
  // Esc during a run does what Stop does; otherwise it is the focused control's.
  if (key && msg.wParam == VK_ESCAPE && control_.Running()) {
    control_.RequestStop();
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

void TForm1::cbCOMDropDown() {
  const PortBoxContents box = RefillPortBox(GetComPorts());
  SendMessageW(cbCOM, CB_RESETCONTENT, 0, 0);
  for (const std::string& port : box.items)
    SendMessageW(cbCOM, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(WideFromUtf8(port).c_str()));
  // A refill clears the choice: the operator picks again from what is present now.
  SendMessageW(cbCOM, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetWindowTextUtf8(cbCOM, box.text);
}

std::wstring TForm1::ChooseDocument() {
  // Tests answer the file dialog through the environment; an operator never sets this.
  wchar_t answer[MAX_PATH * 4] = {};
  if (GetEnvironmentVariableW(L"VELMO_TEST_DOCUMENT", answer, static_cast<DWORD>(std::size(answer))) > 0)
    return answer;

  // Name and pattern pairs, each ended by a zero, the list by another.
  const std::wstring pattern = WideFromUtf8(DocumentPattern);
  std::wstring filter = WideFromUtf8(DocumentFilterName) + L" (" + pattern + L")" + L'\0' + pattern + L'\0' +
                        WideFromUtf8(AllFilesFilterName) + L" (*.*)" + L'\0' + L"*.*" + L'\0';
  std::wstring folder = WideFromUtf8(remembered_.documentFolder);
  std::wstring file(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&dialog)) return {};
  file.resize(wcsnlen(file.c_str(), file.size()));
  return file;
}

void TForm1::btnStartClick() {
  // During a run the button reads "Стоп": the run ends before its next request. The link is not
  // re-entrant, so a second run never starts inside the first.
  if (control_.Running()) {
    control_.RequestStop();
    return;
  }
  const std::wstring document = ChooseDocument();
  if (!document.empty()) StartRun(document);
}

void TForm1::StartRun(const std::wstring& document) {
  if (!control_.Begin()) return;
  SetWindowTextUtf8(btnStart, control_.StartButtonCaption());
  RunRequest request;
  request.program = std::string("VelmoConfigurator ") + VELMO_VERSION_TEXT;
  request.document = std::filesystem::path(document);
  request.portName = WindowTextOf(cbCOM);
  request.speedText = WindowTextOf(cbSpeed);
  request.deviceAddress = static_cast<std::uint8_t>(SendMessageW(SpinButtons, UDM_GETPOS32, 0, 0));
  remembered_.documentFolder = PathText(request.document.parent_path());
  SaveRemembered();
  try {
    request.plannedRequests = PlannedRequestCount(request.document);
    Win32FrontEnd frontEnd(*this, keyDlg_, request.document);
    system_.Run().RunKeepingRecord(request, frontEnd, system_.Log().LogFolder());
  } catch (const std::exception& e) {
    ShowGeneralError(e.what());
  }
  control_.End();
  ShowWindow(pbProgress, SW_HIDE);
  SetWindowTextUtf8(btnStart, control_.StartButtonCaption());
  // A close asked for during the run waited for the run to end.
  if (control_.ClosePending()) DestroyWindow(window_);
}

void TForm1::ShowStatus(const std::string& shown, const std::string& whole) {
  SetWindowTextUtf8(lbStatus, shown);
  statusTipText_ = shown == whole ? std::wstring() : WideFromUtf8(whole);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(lbStatus);
  tool.lpszText = statusTipText_.data();
  SendMessageW(statusTip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  UpdateWindow(lbStatus);
}

void TForm1::ShowProgress(const RunProgress& progress) {
  progress_ = progress;
  ShowWindow(pbProgress, SW_SHOWNA);
  InvalidateRect(pbProgress, nullptr, TRUE);
  UpdateWindow(pbProgress);
}

void TForm1::DrawProgress(const DRAWITEMSTRUCT& item) {
  RECT all = item.rcItem;
  FillRect(item.hDC, &all, GetSysColorBrush(COLOR_BTNFACE));
  FrameRect(item.hDC, &all, GetSysColorBrush(COLOR_BTNSHADOW));
  if (progress_.total > 0) {
    RECT done = all;
    InflateRect(&done, -1, -1);
    const int request = std::clamp(progress_.request, 0, progress_.total);
    done.right = done.left + MulDiv(done.right - done.left, request, progress_.total);
    FillRect(item.hDC, &done, statusBrush_);
  }
  const std::wstring text = WideFromUtf8(ProgressLine(progress_));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(item.hDC, windowFont_);
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &all,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(item.hDC, old);
}

bool TForm1::Confirm(const std::string& question) {
  return MessageBoxW(window_, WideFromUtf8(question).c_str(), WindowCaption().c_str(),
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void TForm1::DropFiles(HDROP drop) {
  std::wstring file;
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    file.resize(DragQueryFileW(drop, 0, nullptr, 0) + 1);
    file.resize(DragQueryFileW(drop, 0, file.data(), static_cast<UINT>(file.size())));
  }
  DragFinish(drop);
  if (file.empty() || control_.Running()) return;
  // A dropped document is only offered: nothing goes to the meter without the operator's yes.
  if (Confirm(DropQuestion(PathText(std::filesystem::path(file).filename())))) StartRun(file);
}

void TForm1::Button1Click() {
  try {
    // Beside the program, or in the user's data folder when the program's folder cannot be written.
    const std::string file = system_.Log().FilesFolder() + "Schema1.json";
    ExportSchema(PathFromText(file));
    // Where it went: the status line (the file name, the path in its tooltip) and the log.
    const std::string text = SchemaWrittenText + file;
    ShowStatus(ShortStatusText(text, PathFromText(file)), text);
    system_.Log().WriteLog(text);
  } catch (const std::exception& e) {
    ShowGeneralError(e.what());
  }
}

void TForm1::ShowGeneralError(const std::string& text) {
  MessageBoxW(window_, WideFromUtf8(text).c_str(), WindowCaption().c_str(), MB_OK | MB_ICONERROR);
}

void TForm1::LoadRemembered() {
  remembered_ = LoadChoices(RegistryChoiceStore());
  SetWindowTextUtf8(cbCOM, remembered_.port);
  const std::wstring speed = WideFromUtf8(remembered_.speed);
  const LRESULT item = SendMessageW(cbSpeed, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(speed.c_str()));
  if (item != CB_ERR)
    SendMessageW(cbSpeed, CB_SETCURSEL, item, 0);
  else
    SetWindowTextW(cbSpeed, speed.c_str());
  SendMessageW(SpinButtons, UDM_SETPOS32, 0, remembered_.address);
  view_.SetExtended(remembered_.extendedView);
}

void TForm1::SaveRemembered() {
  remembered_.port = WindowTextOf(cbCOM);
  remembered_.speed = WindowTextOf(cbSpeed);
  remembered_.address = static_cast<int>(SendMessageW(SpinButtons, UDM_GETPOS32, 0, 0));
  remembered_.extendedView = view_.Extended();
  RegistryChoiceStore store;
  SaveChoices(store, remembered_);
}

std::string TForm1::GetVersionText() const {
  // The fixed file information of the program's own version resource (number 1).
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const auto* bytes = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
  const DWORD size = SizeofResource(nullptr, found);
  if (!bytes) return {};
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, bytes + at, sizeof info);
    if (info.dwSignature != 0xFEEF04BD) continue;
    return "Версия: " + std::to_string(HIWORD(info.dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info.dwFileVersionMS)) + "." + std::to_string(HIWORD(info.dwFileVersionLS)) +
           "." + std::to_string(LOWORD(info.dwFileVersionLS));
  }
  return {};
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
          if (HIWORD(wParam) == BN_CLICKED) btnStartClick();
          return 0;
        case SchemaId:
          if (HIWORD(wParam) == BN_CLICKED) Button1Click();
          return 0;
        case PortId:
          if (HIWORD(wParam) == CBN_DROPDOWN) cbCOMDropDown();
          return 0;
        default:
          return 0;
      }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == lbStatus) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, RGB(StatusBackground.red, StatusBackground.green, StatusBackground.blue));
        SetTextColor(dc, RGB(0, 0, 0));
        return reinterpret_cast<LRESULT>(statusBrush_);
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
      if (view_.Extended()) {
        RECT panel2{panel1.right, 0, client.right, client.bottom};
        DrawEdge(dc, &panel2, BDR_RAISEDINNER, BF_RECT);
        RECT panel3{panel1.right + 1, 1, client.right - 1, Scaled(Panel3Height, dpi_) + 1};
        DrawEdge(dc, &panel3, BDR_RAISEDINNER, BF_RECT);
      }
      EndPaint(window_, &paint);
      return 0;
    }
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
    case WM_DRAWITEM:
      if (wParam == ProgressId) {
        DrawProgress(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      break;
    case WM_CLOSE:
      if (control_.Running()) {
        // The window closes once the run has stopped; the request on the line is finished first.
        if (!control_.ClosePending() && Confirm(CloseDuringRunQuestion)) {
          control_.RequestStop();
          control_.RequestClose();
        }
        return 0;
      }
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      SaveRemembered();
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
