// The console channel of brevantw on Windows: the scrolling window of window/ConsoleWindow.cpp
// made with Win32 itself (the same scroll-back, selection and cell grid from window/Window.h):
// it shows everything written, lets the user select and copy it, stays open and inactive after
// the run until the user closes it, and reports a run-time failure in a message box over it.
// This is the only file of the Windows build that talks to the display.
// The window's messages are served only from inside the channel's own calls (each write now
// and then, and the wait at the end), so no handler ever runs while the scroll-back is changing.
#include "common/Common.h"
#include "common/Console.h"
#include "window/Window.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const wchar_t* WindowClass = L"brevantw";
// Fixed-pitch faces with every character of code page 437, the first one present taken.
constexpr const wchar_t* CellFaces[] = {L"DejaVu Sans Mono", L"Consolas", L"Lucida Console"};
constexpr int IconResource = 1;     // window/brevantw.rc
constexpr uint64_t EventPauseMs = 30;  // longest stretch of writing without serving the window
constexpr int WheelRows = 3;
constexpr int WheelColumns = 8;
constexpr UINT DragRepeatMs = 50;  // scrolling while a drag is held past an edge
constexpr UINT_PTR DragTimerId = 1;
constexpr UINT MenuCopy = 1;
constexpr UINT MenuSelectAll = 2;
constexpr COLORREF TextColour = RGB(0, 0, 0);
constexpr COLORREF BackColour = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF SelectionBack = RGB(0x33, 0x66, 0xCC);
constexpr DWORD FrameStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL;

struct WindowConsole {
  bool Opened = false;    // ConsoleOpen has run
  bool Fallback = false;  // no window could be made: everything goes to brevant's channel
  bool Inactive = false;  // the run has ended; the window may be closed now
  bool Closed = false;    // the user has closed the inactive window
  ScrollBack Back;
  std::string HeldText;  // the text of -s, shown after the last message
  Selection Chosen;
  std::wstring Title;
  std::wstring TitleWhenInactive;
  HINSTANCE Instance = nullptr;
  HWND Window = nullptr;
  HFONT Font = nullptr;
  HBRUSH SelectionBrush = nullptr;
  const wchar_t* Face = CellFaces[0];
  size_t TopRow = 0;
  uint16_t LeftColumn = 0;
  bool Following = true;    // the view keeps the newest row in sight
  bool SideBarShown = false;  // the bar for columns, shown while a row is wider than the view
  bool Refreshing = false;  // the scroll bars are being set: the sizes they send change nothing
  bool Sizing = false;      // the user is dragging the window's edge: its size is theirs
  bool Dragging = false;    // the left button is down and the selection follows the pointer
  bool DragTimer = false;
  int DragX = 0;  // the pointer during a drag, from the view's top-left corner
  int DragY = 0;
  int Clicks = 0;  // presses in quick succession at one place, less one
  DWORD LastPressMs = 0;
  POINT LastPress{};
  int WheelRest = 0;  // a wheel's turn not yet a whole notch
  int SideWheelRest = 0;
  uint64_t LastServedMs = 0;
  uint8_t FontSize = DefaultFontSize;
  int CellWidth = 8;
  int CellHeight = 16;
};

WindowConsole Console;

// -- Text ---------------------------------------------------------------------------------------

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty() || utf8.size() > INT_MAX) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), n);
  return text;
}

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

RECT ViewRect() {
  RECT r{0, 0, 0, 0};
  if (Console.Window != nullptr) GetClientRect(Console.Window, &r);
  return r;
}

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

ViewGrid Grid() {
  return {Console.TopRow, Console.LeftColumn, Console.CellWidth, Console.CellHeight};
}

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

void ScrollBy(int64_t rows) { ScrollTo(static_cast<int64_t>(Console.TopRow) + rows); }

void ScrollColumnsTo(int64_t wanted) {
  Console.LeftColumn = ClampLeftColumn(wanted, Console.Back.Widest, PageColumns());
  Refresh();
}

void ScrollColumnsBy(int64_t columns) { ScrollColumnsTo(int64_t{Console.LeftColumn} + columns); }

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

// -- Selecting and copying ---------------------------------------------------------------------

// Puts the selected text on the clipboard as Unicode text, its lines ending in CR LF.
void CopySelection() {
  const CellSpan span = SelectedSpan(Console.Back, Console.Chosen);
  if (SpanIsEmpty(span)) return;
  const std::wstring lines = Wide(CopyText(Console.Back, span));
  if (lines.empty()) return;
  std::wstring text;
  text.reserve(lines.size() + lines.size() / 16 + 1);
  for (const wchar_t c : lines) {
    if (c == L'\n') text.push_back(L'\r');
    text.push_back(c);
  }
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return;
  void* at = GlobalLock(memory);
  if (at == nullptr) {
    GlobalFree(memory);
    return;
  }
  CopyMemory(at, text.c_str(), bytes);
  GlobalUnlock(memory);
  if (!OpenClipboard(Console.Window)) {
    GlobalFree(memory);
    return;
  }
  EmptyClipboard();
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);  // else it is the system's
  CloseClipboard();
}

void FollowPointer() {
  const bool byCells = Console.Chosen.Unit == SelectUnit::Cells;
  const CellPoint at = byCells ? GapAtPixel(Console.Back, Grid(), Console.DragX, Console.DragY)
                               : CellAtPixel(Console.Back, Grid(), Console.DragX, Console.DragY);
  ExtendSelection(Console.Chosen, at);
  InvalidateRect(Console.Window, nullptr, FALSE);
}

void StopDragTimer() {
  if (Console.DragTimer) KillTimer(Console.Window, DragTimerId);
  Console.DragTimer = false;
}

// While the pointer is held past an edge of the view, the view scrolls towards it.
void OnDragTimer() {
  const RECT view = ViewRect();
  const int64_t rows = DragScrollStep(Console.DragY, view.bottom, Console.CellHeight);
  const int64_t columns = DragScrollStep(Console.DragX, view.right, Console.CellWidth);
  if (!Console.Dragging || (rows == 0 && columns == 0)) {
    StopDragTimer();
    return;
  }
  if (rows != 0) ScrollBy(rows);
  if (columns != 0) ScrollColumnsBy(columns);
  FollowPointer();
}

// A press soon after another at about the same place counts on from it: the second selects the
// word, the third the line, as the system's double-click time and distance say.
int CountClicks(POINT at) {
  const DWORD now = GetTickCount();
  const int nearX = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  const int nearY = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  const bool again = now - Console.LastPressMs <= GetDoubleClickTime() &&
                     std::abs(at.x - Console.LastPress.x) <= nearX &&
                     std::abs(at.y - Console.LastPress.y) <= nearY;
  Console.Clicks = again ? Console.Clicks + 1 : 0;
  Console.LastPressMs = now;
  Console.LastPress = at;
  return Console.Clicks;
}

void StartDrag(int x, int y) {
  Console.DragX = x;
  Console.DragY = y;
  const int clicks = CountClicks({x, y});
  if (clicks == 0) {
    StartSelection(Console.Chosen, SelectUnit::Cells, GapAtPixel(Console.Back, Grid(), x, y));
  } else {
    StartSelection(Console.Chosen, clicks == 1 ? SelectUnit::Words : SelectUnit::Lines,
                   CellAtPixel(Console.Back, Grid(), x, y));
  }
  Console.Dragging = true;
  SetCapture(Console.Window);
  InvalidateRect(Console.Window, nullptr, FALSE);
}

void Drag(int x, int y) {
  Console.DragX = x;
  Console.DragY = y;
  FollowPointer();
  const RECT view = ViewRect();
  const bool outside = DragScrollStep(y, view.bottom, Console.CellHeight) != 0 ||
                       DragScrollStep(x, view.right, Console.CellWidth) != 0;
  if (outside && !Console.DragTimer) {
    Console.DragTimer = SetTimer(Console.Window, DragTimerId, DragRepeatMs, nullptr) != 0;
  }
}

void EndDrag() {
  Console.Dragging = false;
  StopDragTimer();
  if (SpanIsEmpty(SelectedSpan(Console.Back, Console.Chosen))) ClearSelection(Console.Chosen);
  InvalidateRect(Console.Window, nullptr, FALSE);
}

void SelectEverything() {
  SelectAll(Console.Chosen, Console.Back);
  InvalidateRect(Console.Window, nullptr, FALSE);
}

// The right button's menu, at the pointer (or the view's corner when the keyboard asked).
void ShowMenu(LPARAM where) {
  POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (at.x == -1 && at.y == -1) {
    at = {0, 0};
    ClientToScreen(Console.Window, &at);
  }
  const bool none = SpanIsEmpty(SelectedSpan(Console.Back, Console.Chosen));
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING | (none ? MF_GRAYED : 0u), MenuCopy, L"&Copy\tCtrl+C");
  AppendMenuW(menu, MF_STRING, MenuSelectAll, L"Select &all\tCtrl+A");
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON,
                                                       at.x, at.y, 0, Console.Window, nullptr));
  DestroyMenu(menu);
  if (chosen == MenuCopy) CopySelection();
  if (chosen == MenuSelectAll) SelectEverything();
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

// -- The view -----------------------------------------------------------------------------------

void FillCell(HDC dc, int x, int y, int width, int height, HBRUSH brush) {
  const RECT r{x, y, x + width, y + height};
  FillRect(dc, &r, brush);
}

// Draws the rows in sight into a picture of the view, then puts it on the screen at once.
void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC screen = BeginPaint(window, &ps);
  const RECT view = ViewRect();
  const int width = view.right > 0 ? view.right : 1;
  const int height = view.bottom > 0 ? view.bottom : 1;
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP picture = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ oldPicture = SelectObject(dc, picture);
  const HGDIOBJ oldFont = SelectObject(dc, Console.Font);
  const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const auto white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillCell(dc, 0, 0, width, height, white);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  const size_t rows = RowCount(Console.Back);
  const size_t shownRows = static_cast<size_t>(height / Console.CellHeight) + 1;  // a part row too
  const size_t left = Console.LeftColumn;
  const size_t right = left + static_cast<size_t>(width / Console.CellWidth) + 1;  // a part column
  const CellSpan span = SelectedSpan(Console.Back, Console.Chosen);
  CellRect lines[BoxRectsMost];
  for (size_t i = 0; i < shownRows && Console.TopRow + i < rows; ++i) {
    const size_t row = Console.TopRow + i;
    const std::string_view text = RowText(Console.Back, row);
    const int top = static_cast<int>(i) * Console.CellHeight;
    uint16_t from = 0;
    uint16_t to = 0;
    const bool selected = SelectedColumns(span, row, &from, &to) && to > left && from < right;
    if (selected) {
      const size_t first = from > left ? from : left;
      const size_t end = to < right ? to : right;
      FillCell(dc, static_cast<int>(first - left) * Console.CellWidth, top,
               static_cast<int>(end - first) * Console.CellWidth, Console.CellHeight, Console.SelectionBrush);
    }
    // One cell at a time, so that a character the font lacks cannot shift the ones after it.
    for (size_t column = left; column < text.size() && column < right; ++column) {
      const auto byte = static_cast<uint8_t>(text[column]);
      if (byte == ' ' || byte == 0) continue;
      const bool inverse = selected && column >= from && column < to;
      const int cellX = static_cast<int>(column - left) * Console.CellWidth;
      // Box lines are drawn, not taken from the font, so that they meet their neighbours.
      const size_t count = BoxLineRects(byte, Console.CellWidth, Console.CellHeight, lines);
      for (size_t k = 0; k < count; ++k)
        FillCell(dc, cellX + lines[k].X, top + lines[k].Y, lines[k].Width, lines[k].Height,
                 inverse ? white : black);
      if (count > 0) continue;
      SetTextColor(dc, inverse ? BackColour : TextColour);
      const wchar_t glyph = static_cast<wchar_t>(Cp437CodePoint(byte));
      ExtTextOutW(dc, cellX, top, 0, nullptr, &glyph, 1, nullptr);
    }
  }
  BitBlt(screen, 0, 0, width, height, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPicture);
  DeleteObject(picture);
  DeleteDC(dc);
  EndPaint(window, &ps);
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
