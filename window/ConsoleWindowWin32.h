// What the two files of the Win32 window share: its one record, and the calls between
// window/ConsoleWindowWin32.cpp (the frame, scrolling, keys, the font and the channel) and
// window/ConsoleViewWin32.cpp (painting the view, selecting and copying).
#pragma once

#include "window/Window.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace console_window {

/// Fixed-pitch faces with every character of code page 437, the first one present taken.
inline constexpr const wchar_t* CellFaces[] = {L"DejaVu Sans Mono", L"Consolas", L"Lucida Console"};
/// The timer that scrolls while a drag is held past an edge of the view.
inline constexpr UINT_PTR DragTimerId = 1;

/// Everything the window keeps, from the channel's opening to the program's end.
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

/// The window's one record, reset when the channel opens.
extern WindowConsole Console;

// window/ConsoleWindowWin32.cpp

/// UTF-8 as UTF-16; empty when it cannot be converted.
std::wstring Wide(std::string_view utf8);
/// The view's pixels: the window's client area, empty before the window exists.
RECT ViewRect();
/// The view's cells as it is scrolled now.
ViewGrid Grid();
/// Scrolls the view by the rows given, up when negative.
void ScrollBy(int64_t rows);
/// Scrolls the view by the columns given, left when negative.
void ScrollColumnsBy(int64_t columns);

// window/ConsoleViewWin32.cpp

/// Answers WM_PAINT: draws the rows in sight and the selection.
void Paint(HWND window);
/// Puts the selected text on the clipboard.
void CopySelection();
/// Selects every row written.
void SelectEverything();
/// The left button pressed in the view: a selection starts there.
void StartDrag(int x, int y);
/// The pointer moved with the left button held: the selection follows it.
void Drag(int x, int y);
/// The drag is over (the capture was lost).
void EndDrag();
/// Answers the drag timer: scrolls towards the pointer held past an edge.
void OnDragTimer();
/// Opens the right button's menu at the place WM_CONTEXTMENU gives.
void ShowMenu(LPARAM where);

}  // namespace console_window
