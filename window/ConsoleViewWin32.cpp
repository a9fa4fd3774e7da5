// The Win32 window's view: painting the rows in sight, and the selection the pointer makes in
// them, copied to the clipboard from the keys or the right button's menu.
#include "window/ConsoleWindowWin32.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace console_window {
namespace {

constexpr UINT DragRepeatMs = 50;  // scrolling while a drag is held past an edge
constexpr UINT MenuCopy = 1;
constexpr UINT MenuSelectAll = 2;
constexpr COLORREF TextColour = RGB(0, 0, 0);
constexpr COLORREF BackColour = RGB(0xFF, 0xFF, 0xFF);

}  // namespace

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

// -- The view -----------------------------------------------------------------------------------

namespace {

void FillCell(HDC dc, int x, int y, int width, int height, HBRUSH brush) {
  const RECT r{x, y, x + width, y + height};
  FillRect(dc, &r, brush);
}

}  // namespace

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

}  // namespace console_window
