// The console channel of brevantw on Windows: the scrolling window of window/ConsoleWindow.cpp
// made with Win32 itself (the same scroll-back, selection and cell grid from window/Window.h):
// it shows everything written, lets the user select and copy it, stays open and inactive after
// the run until the user closes it, and reports a run-time failure in a message box over it.
// This file and window/ConsoleViewWin32.cpp are the only ones of the Windows build that talk to
// the display. The window's messages are served only from inside the channel's own calls (each
// write now and then, and the wait at the end), so no handler ever runs while the scroll-back is
// changing.
#include "window/ConsoleWindowWin32.h"

#include "common/Common.h"
#include "common/Console.h"
#include "window/Window.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace console_window {

WindowConsole Console;

namespace {

constexpr const wchar_t* WindowClass = L"brevantw";
constexpr int IconResource = 1;     // window/brevantw.rc
constexpr uint64_t EventPauseMs = 30;  // longest stretch of writing without serving the window
constexpr int WheelRows = 3;
constexpr int WheelColumns = 8;
constexpr COLORREF SelectionBack = RGB(0x33, 0x66, 0xCC);
constexpr DWORD FrameStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL;

}  // namespace

// -- Text ---------------------------------------------------------------------------------------

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

namespace {

// Bytes as the window shows them: every byte a character of code page 437.
std::wstring Cp437Wide(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (const char byte : bytes) text.push_back(static_cast<wchar_t>(Cp437CodePoint(static_cast<uint8_t>(byte))));
  return text;
}

// The window's title: the program file's name without its folder and its ".exe".
std::string OwnTitle() {
  std::string name = OwnProgramPath();
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    if (tail == ".exe") name.resize(name.size() - 4);
  }
  return name;
}

// -- The cell grid ------------------------------------------------------------------------------

uint16_t CellsIn(int pixels, int cell) {
  const int cells = pixels / cell;
  return static_cast<uint16_t>(cells < 1 ? 1 : (cells > UINT16_MAX ? UINT16_MAX : cells));
}

}  // namespace

RECT ViewRect() {
  RECT r{0, 0, 0, 0};
  if (Console.Window != nullptr) GetClientRect(Console.Window, &r);
  return r;
}

namespace {

uint16_t PageRows() {
  if (Console.Window == nullptr) return ConsoleRows;
  const RECT r = ViewRect();
  return CellsIn(r.bottom - r.top, Console.CellHeight);
}

uint16_t PageColumns() {
  if (Console.Window == nullptr) return ConsoleColumns;
  const RECT r = ViewRect();
  return CellsIn(r.right - r.left, Console.CellWidth);
}

int ClampToInt(size_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

}  // namespace

ViewGrid Grid() {
  return {Console.TopRow, Console.LeftColumn, Console.CellWidth, Console.CellHeight};
}

namespace {

// The window's outer size for a view of the pixels given, beside the scroll bars shown.
SIZE FrameFor(int viewWidth, int viewHeight) {
  RECT r{0, 0, viewWidth + GetSystemMetrics(SM_CXVSCROLL),
         viewHeight + (Console.SideBarShown ? GetSystemMetrics(SM_CYHSCROLL) : 0)};
  AdjustWindowRectEx(&r, FrameStyle & ~(WS_VSCROLL | WS_HSCROLL), FALSE, 0);
  return {r.right - r.left, r.bottom - r.top};
}

RECT WorkArea() {
  RECT area{0, 0, 1024, 768};
  MONITORINFO info{};
  info.cbSize = sizeof info;
  const HMONITOR monitor = MonitorFromWindow(Console.Window, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) area = info.rcWork;
  return area;
}

// Gives the window the outer size for the view's pixels, within the screen's work area.
void SizeFrameFor(int viewWidth, int viewHeight) {
  const SIZE frame = FrameFor(viewWidth, viewHeight);
  const RECT area = WorkArea();
  const int width = frame.cx < area.right - area.left ? frame.cx : area.right - area.left;
  const int height = frame.cy < area.bottom - area.top ? frame.cy : area.bottom - area.top;
  SetWindowPos(Console.Window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// -- Scrolling ----------------------------------------------------------------------------------

// Shows or hides the bar for columns; the window grows or shrinks by the bar, so that the view
// keeps its rows.
void PlaceSideBar(bool wide) {
  if (wide == Console.SideBarShown) return;
  const RECT view = ViewRect();
  Console.SideBarShown = wide;
  ShowScrollBar(Console.Window, SB_HORZ, wide ? TRUE : FALSE);
  if (!IsZoomed(Console.Window) && !Console.Sizing) SizeFrameFor(view.right - view.left, view.bottom - view.top);
}

// Brings the scroll bars and the view up to date with the rows written and the view's place.
void Refresh() {
  if (Console.Window == nullptr || Console.Refreshing) return;
  Console.Refreshing = true;
  PlaceSideBar(Console.Back.Widest > PageColumns());
  const size_t rows = RowCount(Console.Back);
  const uint16_t page = PageRows();
  const int64_t wanted = Console.Following ? static_cast<int64_t>(rows) : static_cast<int64_t>(Console.TopRow);
  Console.TopRow = ClampTopRow(wanted, rows, page);
  SCROLLINFO bar{};
  bar.cbSize = sizeof bar;
  bar.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  bar.nMax = ClampToInt(rows) - 1;
  bar.nPage = page;
  bar.nPos = ClampToInt(Console.TopRow);
  SetScrollInfo(Console.Window, SB_VERT, &bar, TRUE);
  const uint16_t columns = PageColumns();
  Console.LeftColumn = ClampLeftColumn(Console.LeftColumn, Console.Back.Widest, columns);
  if (Console.SideBarShown) {
    bar.fMask = SIF_ALL;
    bar.nMax = Console.Back.Widest - 1;
    bar.nPage = columns;
    bar.nPos = Console.LeftColumn;
    SetScrollInfo(Console.Window, SB_HORZ, &bar, TRUE);
  }
  InvalidateRect(Console.Window, nullptr, FALSE);
  Console.Refreshing = false;
}

void ScrollTo(int64_t wanted) {
  const size_t rows = RowCount(Console.Back);
  const uint16_t page = PageRows();
  Console.TopRow = ClampTopRow(wanted, rows, page);
  Console.Following = Console.TopRow == ClampTopRow(static_cast<int64_t>(rows), rows, page);
  Refresh();
}

}  // namespace

void ScrollBy(int64_t rows) { ScrollTo(static_cast<int64_t>(Console.TopRow) + rows); }

namespace {

void ScrollColumnsTo(int64_t wanted) {
  Console.LeftColumn = ClampLeftColumn(wanted, Console.Back.Widest, PageColumns());
  Refresh();
}

}  // namespace

void ScrollColumnsBy(int64_t columns) { ScrollColumnsTo(int64_t{Console.LeftColumn} + columns); }

namespace {

int TrackPosition(int bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_TRACKPOS;
  GetScrollInfo(Console.Window, bar, &info);
  return info.nTrackPos;
}

void OnScrollBar(int bar, WPARAM request) {
  const bool rows = bar == SB_VERT;
  const int64_t page = rows ? PageRows() : PageColumns();
  int64_t by = 0;
  switch (LOWORD(request)) {
    case SB_LINEUP: by = -1; break;
    case SB_LINEDOWN: by = 1; break;
    case SB_PAGEUP: by = -page; break;
    case SB_PAGEDOWN: by = page; break;
    case SB_TOP: rows ? ScrollTo(0) : ScrollColumnsTo(0); return;
    case SB_BOTTOM: rows ? ScrollTo(INT64_MAX) : ScrollColumnsTo(INT64_MAX); return;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      rows ? ScrollTo(TrackPosition(bar)) : ScrollColumnsTo(TrackPosition(bar));
      return;
    default: return;
  }
  rows ? ScrollBy(by) : ScrollColumnsBy(by);
}

// A wheel turns in notches of WHEEL_DELTA; a fine wheel's parts add up to them. A turn away
// from the user goes up, or left with Shift; a tilt to the right goes right.
enum class WheelTurn : uint8_t { Rows, ColumnsByShift, ColumnsByTilt };

void OnWheel(int delta, WheelTurn turn) {
  int& rest = turn == WheelTurn::ColumnsByTilt ? Console.SideWheelRest : Console.WheelRest;
  rest += delta;
  const int notches = rest / WHEEL_DELTA;
  rest -= notches * WHEEL_DELTA;
  if (notches == 0) return;
  if (turn == WheelTurn::Rows) {
    ScrollBy(-int64_t{notches} * WheelRows);
  } else {
    ScrollColumnsBy((turn == WheelTurn::ColumnsByTilt ? 1 : -1) * int64_t{notches} * WheelColumns);
  }
}

// Close button, Escape and Alt+F4 all come here; only an inactive window closes.
void RequestClose() {
  if (Console.Inactive && Console.Window != nullptr) DestroyWindow(Console.Window);
}

// -- Font size ----------------------------------------------------------------------------------

int CALLBACK OnFontFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceIsPresent(HDC dc, const wchar_t* face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, OnFontFamily, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

void ChooseFace() {
  HDC dc = GetDC(nullptr);
  Console.Face = CellFaces[sizeof CellFaces / sizeof CellFaces[0] - 1];
  for (const wchar_t* face : CellFaces) {
    if (FaceIsPresent(dc, face)) {
      Console.Face = face;
      break;
    }
  }
  ReleaseDC(nullptr, dc);
}

// Makes the cells' font at Console.FontSize pixels and measures its cells.
void MakeFont() {
  if (Console.Font != nullptr) DeleteObject(Console.Font);
  Console.Font = CreateFontW(-int{Console.FontSize}, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             FIXED_PITCH | FF_MODERN, Console.Face);
  HDC dc = GetDC(nullptr);
  const HGDIOBJ before = SelectObject(dc, Console.Font != nullptr ? Console.Font : GetStockObject(ANSI_FIXED_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SIZE m{};
  GetTextExtentPoint32W(dc, L"M", 1, &m);
  SelectObject(dc, before);
  ReleaseDC(nullptr, dc);
  Console.CellWidth = m.cx > 0 ? m.cx : 1;
  Console.CellHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 1;
}

// The window keeps the number of rows and columns it shows, within the screen.
void SetFontSize(uint8_t size) {
  if (size == Console.FontSize) return;
  const int columns = PageColumns();
  const int rows = PageRows();
  Console.FontSize = size;
  MakeFont();
  if (!IsZoomed(Console.Window)) SizeFrameFor(columns * Console.CellWidth, rows * Console.CellHeight);
  Refresh();
}

// -- Keys ---------------------------------------------------------------------------------------

bool HandleControlKey(WPARAM key) {
  switch (key) {
    case 'C':
    case VK_INSERT: CopySelection(); return true;
    case 'A': SelectEverything(); return true;
    case VK_OEM_PLUS:
    case VK_ADD: SetFontSize(StepFontSize(Console.FontSize, 1)); return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: SetFontSize(StepFontSize(Console.FontSize, -1)); return true;
    case '0':
    case VK_NUMPAD0: SetFontSize(DefaultFontSize); return true;
    default: return false;
  }
}

bool HandleKey(WPARAM key) {
  const int64_t page = PageRows();
  if (key == VK_ESCAPE) {
    RequestClose();
    return true;
  }
  // Ctrl with Alt is AltGr on many keyboards, which types characters, not commands.
  const bool control = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
  if (control && HandleControlKey(key)) return true;
  switch (key) {
    case VK_UP: ScrollBy(-1); return true;
    case VK_DOWN: ScrollBy(1); return true;
    case VK_LEFT: ScrollColumnsBy(-1); return true;
    case VK_RIGHT: ScrollColumnsBy(1); return true;
    case VK_PRIOR: ScrollBy(-page); return true;
    case VK_NEXT: ScrollBy(page); return true;
    case VK_HOME: ScrollTo(0); return true;
    case VK_END: ScrollTo(INT64_MAX); return true;
    default: return false;
  }
}

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole view
    case WM_SIZE:
      Refresh();  // a bigger or smaller window shows more or fewer cells
      return 0;
    case WM_ENTERSIZEMOVE:
      Console.Sizing = true;
      return 0;
    case WM_EXITSIZEMOVE:
      Console.Sizing = false;
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      const SIZE least = FrameFor(Console.CellWidth * 10, Console.CellHeight * 2);
      limits->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_VSCROLL:
      OnScrollBar(SB_VERT, w);
      return 0;
    case WM_HSCROLL:
      OnScrollBar(SB_HORZ, w);
      return 0;
    case WM_MOUSEWHEEL:
      OnWheel(GET_WHEEL_DELTA_WPARAM(w),
              (GET_KEYSTATE_WPARAM(w) & MK_SHIFT) != 0 ? WheelTurn::ColumnsByShift : WheelTurn::Rows);
      return 0;
    case WM_MOUSEHWHEEL:
      OnWheel(GET_WHEEL_DELTA_WPARAM(w), WheelTurn::ColumnsByTilt);
      return 0;
    case WM_LBUTTONDOWN:
      StartDrag(GET_X_LPARAM(l), GET_Y_LPARAM(l));
      return 0;
    case WM_MOUSEMOVE:
      if (Console.Dragging) Drag(GET_X_LPARAM(l), GET_Y_LPARAM(l));
      return 0;
    case WM_LBUTTONUP:
      if (Console.Dragging) {
        Drag(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        ReleaseCapture();  // the capture's loss ends the drag
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (Console.Dragging) EndDrag();
      return 0;
    case WM_TIMER:
      if (w == DragTimerId) OnDragTimer();
      return 0;
    case WM_CONTEXTMENU:
      ShowMenu(l);
      return 0;
    case WM_KEYDOWN:
      if (HandleKey(w)) return 0;
      break;
    case WM_CLOSE:
      RequestClose();
      return 0;
    case WM_DESTROY:
      Console.Closed = true;
      Console.Window = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, w, l);
}

// The window appears with the first text, ConsoleColumns by ConsoleRows cells.
void EnsureWindow() {
  if (Console.Window != nullptr || Console.Closed) return;
  MakeFont();
  const SIZE frame = FrameFor(Console.CellWidth * ConsoleColumns, Console.CellHeight * ConsoleRows);
  Console.Window = CreateWindowExW(0, WindowClass, Console.Title.c_str(), FrameStyle, CW_USEDEFAULT,
                                   CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr, Console.Instance, nullptr);
  if (Console.Window == nullptr) return;
  ShowScrollBar(Console.Window, SB_HORZ, FALSE);
  ShowWindow(Console.Window, SW_SHOWNORMAL);
  Refresh();
  UpdateWindow(Console.Window);
  Console.LastServedMs = GetTickCount64();
}

// Answers every message waiting, the view's painting among them.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Shows what was written and answers the window's messages.
void ServeWindow() {
  Refresh();
  PumpMessages();
  Console.LastServedMs = GetTickCount64();
}

void Written(std::string_view text, bool line) {
  EnsureWindow();
  AppendToScrollBack(Console.Back, text);
  if (line) AppendToScrollBack(Console.Back, "\r\n");
  if (Console.Window != nullptr && GetTickCount64() - Console.LastServedMs >= EventPauseMs) ServeWindow();
}

// The text of -s goes into the scroll-back once the run has written its last message.
void ShowHeldText() {
  if (Console.HeldText.empty()) return;
  EnsureWindow();
  AppendToScrollBack(Console.Back, Console.HeldText);
  std::string().swap(Console.HeldText);
}

// The failure box opens over the console window: a hook sees it activate and centres it there.
HHOOK BoxHook = nullptr;
HWND BoxOwner = nullptr;

LRESULT CALLBACK OnBoxEvent(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_ACTIVATE && BoxOwner != nullptr) {
    const auto box = reinterpret_cast<HWND>(w);
    RECT owner;
    RECT own;
    if (GetWindowRect(BoxOwner, &owner) && GetWindowRect(box, &own)) {
      const int x = owner.left + ((owner.right - owner.left) - (own.right - own.left)) / 2;
      const int y = owner.top + ((owner.bottom - owner.top) - (own.bottom - own.top)) / 2;
      SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    BoxOwner = nullptr;  // once
  }
  return CallNextHookEx(BoxHook, code, w, l);
}

}  // namespace
}  // namespace console_window

using namespace console_window;

void ConsoleOpen() {
  Console = WindowConsole{};
  Console.Opened = true;
  ResetScrollBack(Console.Back);
  std::string title = OwnTitle();
  if (title.empty()) title = "brevantw";
  Console.Title = Wide(title);
  Console.TitleWhenInactive = Wide(InactiveTitle(title));
  Console.Instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = OnMessage;
  type.hInstance = Console.Instance;
  type.hIcon = static_cast<HICON>(LoadImageW(Console.Instance, MAKEINTRESOURCEW(IconResource), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  type.hIconSm = static_cast<HICON>(LoadImageW(Console.Instance, MAKEINTRESOURCEW(IconResource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32513));  // IDC_IBEAM
  type.lpszClassName = WindowClass;
  // Without a window class of its own the program has nowhere to show its text.
  if (RegisterClassExW(&type) == 0) {
    Console.Fallback = true;
    StdConsoleOpen();
    return;
  }
  Console.SelectionBrush = CreateSolidBrush(SelectionBack);
  ChooseFace();
}

void ConsoleWrite(std::string_view text) {
  if (Console.Fallback) {
    StdConsoleWrite(text);
    return;
  }
  Written(text, false);
}

void ConsoleLine(std::string_view text) {
  if (Console.Fallback) {
    StdConsoleLine(text);
    return;
  }
  Written(text, true);
}

void ConsoleFlush() {
  if (Console.Fallback) {
    StdConsoleFlush();
    return;
  }
  if (Console.Window != nullptr) ServeWindow();
}

void ConsoleRoute(bool toStderr, bool utf8) {
  // The window shows every message and the code page 437 bytes as they are, with or without
  // -8; copying from it gives Unicode text.
  if (Console.Fallback) StdConsoleRoute(toStderr, utf8);
}

void ConsoleOpenText(OutFile& file) {
  if (Console.Fallback) {
    StdConsoleOpenText(file);
    return;
  }
  if (file.Fd != NoFile && !file.IsConsole && !file.Borrowed) PlatformClose(file.Fd);
  file.Fd = NoFile;
  file.Place = "the window";
  file.IsConsole = false;
  file.Utf8 = false;
  file.Borrowed = false;
  file.Sink = [](std::string_view bytes) { Console.HeldText += bytes; };
  file.Used = 0;
}

void ConsoleEnd(int status) {
  if (Console.Fallback) {
    StdConsoleEnd(status);
    return;
  }
  ShowHeldText();
  if (Console.Window == nullptr) return;  // nothing was shown, or the done operation closed it
  SettleScrollBack(Console.Back);
  Console.Inactive = true;
  Refresh();  // laid out for the last rows before the title says the run has ended
  SetWindowTextW(Console.Window, Console.TitleWhenInactive.c_str());
  MSG message;
  while (!Console.Closed && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void ConsoleDone() {
  if (Console.Fallback) StdConsoleDone();
  if (Console.Window != nullptr) {
    DestroyWindow(Console.Window);
    PumpMessages();
  }
  EndProgram(ExitNormal);
}

void ConsoleReportFailure(std::string_view line, bool consoleFailed) {
  if (Console.Fallback || !Console.Opened) {
    StdConsoleReportFailure(line, consoleFailed);
    return;
  }
  ShowHeldText();
  if (Console.Window != nullptr) {
    SettleScrollBack(Console.Back);
    ServeWindow();
  }
  // The window does not wait after a failure: the box is the last thing the user sees.
  const std::wstring text = Cp437Wide(line);
  BoxOwner = Console.Window;
  BoxHook = SetWindowsHookExW(WH_CBT, OnBoxEvent, nullptr, GetCurrentThreadId());
  MessageBoxW(Console.Window, text.c_str(), L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  if (BoxHook != nullptr) UnhookWindowsHookEx(BoxHook);
  BoxHook = nullptr;
}
