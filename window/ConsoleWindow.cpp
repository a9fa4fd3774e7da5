// The console channel of brevantw: a scrolling window on FLTK that shows everything written,
// lets the user select and copy it, stays open and inactive after the run until the user
// closes it, and reports a run-time failure in a message box. Without a display brevant's own
// channel serves instead.
// This file and window/FailureBoxFltk.cpp are the only ones that include FLTK; what needs no
// display lives in window/Window.h.
// The window's events are served only from inside the channel's own calls (each write now and
// then, and the wait at the end), so no handler ever runs while the scroll-back is changing.
#include "common/Common.h"
#include "common/Console.h"
#include "window/ConsoleWindowFltk.h"
#include "window/Window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <unistd.h>

// The window's icon: window/brevantw.svg rendered to a PNG when the program is built.
extern const unsigned char BrevantwIconPng[];
extern const size_t BrevantwIconPngSize;

namespace {

// A fixed-pitch face that has every character of code page 437; FLTK's own "mono" can
// fall on one without the card suits and arrows.
constexpr Fl_Font CellFont = FL_FREE_FONT;
constexpr const char* CellFontName = " DejaVu Sans Mono";
constexpr const char* WindowClass = "brevantw";  // WM_CLASS "brevantw", "Brevantw"
constexpr uint64_t EventPauseMs = 30;     // longest stretch of writing without serving the window
constexpr int WheelRows = 3;
constexpr int WheelColumns = 8;
constexpr double DragRepeatSeconds = 0.05;  // scrolling while a drag is held past an edge
constexpr Fl_Color SelectionBack = 0x3366CC00;  // fl_rgb_color(0x33, 0x66, 0xCC)

// FLTK draws a widget, gives it events and resizes it only through overrides of its own.
class ConsoleView : public Fl_Widget {
 public:
  ConsoleView(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  void draw() override;
  int handle(int event) override;
};

class ConsoleFrame : public Fl_Double_Window {
 public:
  ConsoleFrame(int w, int h) : Fl_Double_Window(w, h) {}
  void resize(int x, int y, int w, int h) override;
};

struct WindowConsole {
  bool Opened = false;    // ConsoleOpen has run
  bool Fallback = false;  // no display: everything goes to brevant's channel
  bool Inactive = false;  // the run has ended; the window may be closed now
  ScrollBack Back;
  std::string HeldText;  // the text of -s, shown after the last message
  Selection Chosen;
  std::string Title;
  std::string TitleWhenInactive;
  ConsoleFrame* Window = nullptr;
  ConsoleView* View = nullptr;
  Fl_Scrollbar* Bar = nullptr;     // rows
  Fl_Scrollbar* SideBar = nullptr;  // columns, shown while a row is wider than the view
  size_t TopRow = 0;
  uint16_t LeftColumn = 0;
  bool Following = true;  // the view keeps the newest row in sight
  bool Dragging = false;  // the left button is down and the selection follows the pointer
  bool DragTimer = false;
  int DragX = 0;  // the pointer during a drag, from the view's top-left corner
  int DragY = 0;
  uint64_t LastServedMs = 0;
  uint8_t FontSize = DefaultFontSize;
  int CellWidth = 8;
  int CellHeight = 16;
  int CellDescent = 4;
};

WindowConsole Console;

uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

uint16_t CellsIn(int pixels, int cell) {
  const int cells = pixels / cell;
  return static_cast<uint16_t>(cells < 1 ? 1 : (cells > UINT16_MAX ? UINT16_MAX : cells));
}

uint16_t PageRows() {
  return Console.View != nullptr ? CellsIn(Console.View->h(), Console.CellHeight) : ConsoleRows;
}

uint16_t PageColumns() {
  return Console.View != nullptr ? CellsIn(Console.View->w(), Console.CellWidth) : ConsoleColumns;
}

int ClampToInt(size_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

bool RowsWiderThanView() { return Console.Back.Widest > PageColumns(); }

// Places the view and its scroll bars in the window; the bar for columns takes room from the
// view only while some row is wider than the view.
void Layout() {
  ConsoleFrame* window = Console.Window;
  const int bar = Fl::scrollbar_size();
  const int viewWidth = std::max(window->w() - bar, 1);
  Console.View->resize(0, 0, viewWidth, Console.View->h());  // the width decides the bar
  const bool wide = RowsWiderThanView();
  const int viewHeight = std::max(window->h() - (wide ? bar : 0), 1);
  Console.View->resize(0, 0, viewWidth, viewHeight);
  Console.Bar->resize(viewWidth, 0, bar, viewHeight);
  Console.SideBar->resize(0, viewHeight, viewWidth, bar);
  if (wide) {
    Console.SideBar->show();
  } else {
    Console.SideBar->hide();
  }
  window->redraw();
}

// The bar for columns comes with the first row wider than the view and goes with the last:
// the window grows or shrinks by its height (within the screen), so that the view keeps its
// rows.
void ToggleSideBar() {
  const int bar = Fl::scrollbar_size();
  int x = 0, y = 0, screenWidth = 0, screenHeight = 0;
  Fl::screen_work_area(x, y, screenWidth, screenHeight, Console.Window->x(), Console.Window->y());
  const int height = std::min(Console.View->h() + (RowsWiderThanView() ? bar : 0), screenHeight);
  if (height != Console.Window->h()) Console.Window->size(Console.Window->w(), height);
  Layout();
}

// Brings the scroll bars and the view up to date with the rows written and the view's place.
void Refresh() {
  if (Console.View == nullptr) return;
  if (RowsWiderThanView() != (Console.SideBar->visible() != 0)) ToggleSideBar();
  const size_t rows = RowCount(Console.Back);
  const uint16_t page = PageRows();
  const int64_t wanted = Console.Following ? static_cast<int64_t>(rows)
                                           : static_cast<int64_t>(Console.TopRow);
  Console.TopRow = ClampTopRow(wanted, rows, page);
  Console.Bar->value(ClampToInt(Console.TopRow), page, 0, ClampToInt(rows));
  const uint16_t columns = PageColumns();
  Console.LeftColumn = ClampLeftColumn(Console.LeftColumn, Console.Back.Widest, columns);
  Console.SideBar->value(Console.LeftColumn, columns, 0, Console.Back.Widest);
  Console.View->redraw();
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

// Close button, Escape and Alt+F4 all come here; only an inactive window closes.
void RequestClose() {
  if (Console.Inactive && Console.Window != nullptr) Console.Window->hide();
}

void OnWindowCallback(Fl_Widget*, void*) { RequestClose(); }

void OnScrollBar(Fl_Widget*, void*) { ScrollTo(Console.Bar->value()); }

void OnSideBar(Fl_Widget*, void*) { ScrollColumnsTo(Console.SideBar->value()); }

// -- Selecting and copying ---------------------------------------------------------------------

ViewGrid Grid() {
  return {Console.TopRow, Console.LeftColumn, Console.CellWidth, Console.CellHeight};
}

// Puts the selected text on the X selection: 0 is PRIMARY, 1 is CLIPBOARD.
void OfferSelection(int destination) {
  const CellSpan span = SelectedSpan(Console.Back, Console.Chosen);
  if (SpanIsEmpty(span)) return;
  const std::string text = CopyText(Console.Back, span);
  if (text.empty() || text.size() > INT_MAX) return;
  Fl::copy(text.data(), static_cast<int>(text.size()), destination);
}

void FollowPointer() {
  const bool byCells = Console.Chosen.Unit == SelectUnit::Cells;
  const CellPoint at = byCells ? GapAtPixel(Console.Back, Grid(), Console.DragX, Console.DragY)
                               : CellAtPixel(Console.Back, Grid(), Console.DragX, Console.DragY);
  ExtendSelection(Console.Chosen, at);
  Console.View->redraw();
}

// While the pointer is held past an edge of the view, the view scrolls towards it.
void OnDragTimer(void*) {
  const int64_t rows = DragScrollStep(Console.DragY, Console.View->h(), Console.CellHeight);
  const int64_t columns = DragScrollStep(Console.DragX, Console.View->w(), Console.CellWidth);
  if (!Console.Dragging || (rows == 0 && columns == 0)) {
    Console.DragTimer = false;
    return;
  }
  if (rows != 0) ScrollBy(rows);
  if (columns != 0) ScrollColumnsBy(columns);
  FollowPointer();
  Fl::repeat_timeout(DragRepeatSeconds, OnDragTimer);
}

void PointerAt(int x, int y) {
  Console.DragX = x - Console.View->x();
  Console.DragY = y - Console.View->y();
}

// One click starts a selection by cells, a second one selects the word, a third the line.
void StartDrag() {
  PointerAt(Fl::event_x(), Fl::event_y());
  const int clicks = Fl::event_clicks();
  if (clicks == 0) {
    StartSelection(Console.Chosen, SelectUnit::Cells,
                   GapAtPixel(Console.Back, Grid(), Console.DragX, Console.DragY));
  } else {
    StartSelection(Console.Chosen, clicks == 1 ? SelectUnit::Words : SelectUnit::Lines,
                   CellAtPixel(Console.Back, Grid(), Console.DragX, Console.DragY));
  }
  Console.Dragging = true;
  Console.View->redraw();
}

void Drag() {
  PointerAt(Fl::event_x(), Fl::event_y());
  FollowPointer();
  const bool outside = DragScrollStep(Console.DragY, Console.View->h(), Console.CellHeight) != 0 ||
                       DragScrollStep(Console.DragX, Console.View->w(), Console.CellWidth) != 0;
  if (outside && !Console.DragTimer) {
    Console.DragTimer = true;
    Fl::add_timeout(DragRepeatSeconds, OnDragTimer);
  }
}

// The selection is offered as PRIMARY as soon as the button is let go.
void EndDrag() {
  PointerAt(Fl::event_x(), Fl::event_y());
  FollowPointer();
  Console.Dragging = false;
  if (Console.DragTimer) Fl::remove_timeout(OnDragTimer);
  Console.DragTimer = false;
  if (SpanIsEmpty(SelectedSpan(Console.Back, Console.Chosen))) {
    ClearSelection(Console.Chosen);
  } else {
    OfferSelection(0);
  }
  Console.View->redraw();
}

void SelectEverything() {
  SelectAll(Console.Chosen, Console.Back);
  OfferSelection(0);
  Console.View->redraw();
}

void ShowMenu() {
  const bool none = SpanIsEmpty(SelectedSpan(Console.Back, Console.Chosen));
  const Fl_Menu_Item items[] = {
      {"Copy", FL_CTRL + 'c', nullptr, nullptr, none ? FL_MENU_INACTIVE : 0, 0, 0, 0, 0},
      {"Select all", FL_CTRL + 'a', nullptr, nullptr, 0, 0, 0, 0, 0},
      {nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, 0},
  };
  const Fl_Menu_Item* chosen = items[0].popup(Fl::event_x(), Fl::event_y());
  if (chosen == &items[0]) OfferSelection(1);
  if (chosen == &items[1]) SelectEverything();
}

// -- Font size ----------------------------------------------------------------------------------

void MeasureFontCells() {
  fl_font(CellFont, Console.FontSize);
  Console.CellWidth = std::max(static_cast<int>(std::ceil(fl_width("M"))), 1);
  Console.CellHeight = std::max(fl_height(), 1);
  Console.CellDescent = fl_descent();
}

void LimitWindowSize() {
  Console.Window->size_range(Console.CellWidth * 10 + Fl::scrollbar_size(), Console.CellHeight * 2);
}

// The window keeps the number of rows and columns it shows, within the screen.
void SetFontSize(uint8_t size) {
  if (size == Console.FontSize) return;
  const int columns = PageColumns();
  const int rows = PageRows();
  const int bars = Console.Window->h() - Console.View->h();
  Console.FontSize = size;
  MeasureFontCells();
  int x = 0, y = 0, screenWidth = 0, screenHeight = 0;
  Fl::screen_work_area(x, y, screenWidth, screenHeight, Console.Window->x(), Console.Window->y());
  const int width = std::min(columns * Console.CellWidth + Fl::scrollbar_size(), screenWidth);
  const int height = std::min(rows * Console.CellHeight + bars, screenHeight);
  LimitWindowSize();
  Console.Window->size(width, height);
  Refresh();
}

// -- Keys ---------------------------------------------------------------------------------------

bool HandleControlKey(int key) {
  if (key == 'c' || key == FL_Insert) {
    OfferSelection(1);
    return true;
  }
  if (key == 'a') {
    SelectEverything();
    return true;
  }
  if (key == '=' || key == '+' || key == FL_KP + '+') {
    SetFontSize(StepFontSize(Console.FontSize, 1));
    return true;
  }
  if (key == '-' || key == FL_KP + '-') {
    SetFontSize(StepFontSize(Console.FontSize, -1));
    return true;
  }
  if (key == '0' || key == FL_KP + '0') {
    SetFontSize(DefaultFontSize);
    return true;
  }
  return false;
}

bool HandleKey() {
  const int key = Fl::event_key();
  const int64_t page = PageRows();
  if (key == FL_Escape || (key == FL_F + 4 && Fl::event_state(FL_ALT) != 0)) {
    RequestClose();
    return true;
  }
  if (Fl::event_state(FL_CTRL) != 0 && HandleControlKey(key)) return true;
  switch (key) {
    case FL_Up: ScrollBy(-1); return true;
    case FL_Down: ScrollBy(1); return true;
    case FL_Left: ScrollColumnsBy(-1); return true;
    case FL_Right: ScrollColumnsBy(1); return true;
    case FL_Page_Up: ScrollBy(-page); return true;
    case FL_Page_Down: ScrollBy(page); return true;
    case FL_Home: ScrollTo(0); return true;
    case FL_End: ScrollTo(INT64_MAX); return true;
    default: return false;
  }
}

// -- The view -----------------------------------------------------------------------------------

void ConsoleView::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_color(FL_WHITE);
  fl_rectf(x(), y(), w(), h());
  fl_font(CellFont, Console.FontSize);
  const size_t rows = RowCount(Console.Back);
  const size_t shownRows = static_cast<size_t>(h() / Console.CellHeight) + 1;  // a part row too
  const size_t left = Console.LeftColumn;
  const size_t right = left + static_cast<size_t>(w() / Console.CellWidth) + 1;  // a part column
  const CellSpan span = SelectedSpan(Console.Back, Console.Chosen);
  std::string cell;
  CellRect lines[BoxRectsMost];
  for (size_t i = 0; i < shownRows && Console.TopRow + i < rows; ++i) {
    const size_t row = Console.TopRow + i;
    const std::string_view text = RowText(Console.Back, row);
    const int top = y() + static_cast<int>(i) * Console.CellHeight;
    const int baseline = top + Console.CellHeight - Console.CellDescent;
    uint16_t from = 0;
    uint16_t to = 0;
    const bool selected = SelectedColumns(span, row, &from, &to) && to > left && from < right;
    if (selected) {
      const size_t first = std::max<size_t>(from, left);
      const size_t end = std::min<size_t>(to, right);
      fl_color(SelectionBack);
      fl_rectf(x() + static_cast<int>(first - left) * Console.CellWidth, top,
               static_cast<int>(end - first) * Console.CellWidth, Console.CellHeight);
    }
    // One cell at a time, so that a character the font lacks cannot shift the ones after it.
    for (size_t column = left; column < text.size() && column < right; ++column) {
      const auto byte = static_cast<uint8_t>(text[column]);
      if (byte == ' ' || byte == 0) continue;
      fl_color(selected && column >= from && column < to ? FL_WHITE : FL_BLACK);
      const int cellX = x() + static_cast<int>(column - left) * Console.CellWidth;
      // Box lines are drawn, not taken from the font, so that they meet their neighbours.
      const size_t count = BoxLineRects(byte, Console.CellWidth, Console.CellHeight, lines);
      for (size_t k = 0; k < count; ++k)
        fl_rectf(cellX + lines[k].X, top + lines[k].Y, lines[k].Width, lines[k].Height);
      if (count > 0) continue;
      cell.clear();
      AppendCp437Utf8(cell, byte);
      fl_draw(cell.data(), static_cast<int>(cell.size()), cellX, baseline);
    }
  }
  fl_pop_clip();
}

int ConsoleView::handle(int event) {
  switch (event) {
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_PUSH:
      take_focus();
      if (Fl::event_button() == FL_LEFT_MOUSE) StartDrag();
      if (Fl::event_button() == FL_RIGHT_MOUSE) ShowMenu();
      return 1;
    case FL_DRAG:
      if (Console.Dragging) Drag();
      return 1;
    case FL_RELEASE:
      if (Console.Dragging) EndDrag();
      return 1;
    case FL_MOUSEWHEEL:
      if (Fl::event_dx() != 0) ScrollColumnsBy(static_cast<int64_t>(Fl::event_dx()) * WheelColumns);
      if (Fl::event_dy() != 0) {
        if (Fl::event_state(FL_SHIFT) != 0) {
          ScrollColumnsBy(static_cast<int64_t>(Fl::event_dy()) * WheelColumns);
        } else {
          ScrollBy(static_cast<int64_t>(Fl::event_dy()) * WheelRows);
        }
      }
      return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      return HandleKey() ? 1 : 0;
    default:
      return Fl_Widget::handle(event);
  }
}

// A bigger or smaller window shows more or fewer cells; the newest row stays in sight.
void ConsoleFrame::resize(int x, int y, int w, int h) {
  Fl_Double_Window::resize(x, y, w, h);
  if (Console.View == nullptr) return;
  Layout();
  Refresh();
}

// The window's class and icon, for its own window and the failure box alike.
void SetIdentity() {
  Fl_Window::default_xclass(WindowClass);
  const Fl_PNG_Image icon("brevantw.png", BrevantwIconPng, static_cast<int>(BrevantwIconPngSize));
  if (icon.w() > 0 && icon.h() > 0) Fl_Window::default_icon(&icon);  // it keeps a copy
}

// The window appears with the first text, ConsoleColumns by ConsoleRows cells.
void EnsureWindow() {
  if (Console.Window != nullptr) return;
  MeasureFontCells();
  const int bar = Fl::scrollbar_size();
  const int viewWidth = Console.CellWidth * ConsoleColumns;
  const int viewHeight = Console.CellHeight * ConsoleRows;
  Console.Window = new ConsoleFrame(viewWidth + bar, viewHeight);
  Console.Window->xclass(WindowClass);
  Console.Window->copy_label(Console.Title.c_str());
  Console.Window->callback(OnWindowCallback);
  Console.View = new ConsoleView(0, 0, viewWidth, viewHeight);
  Console.Bar = new Fl_Scrollbar(viewWidth, 0, bar, viewHeight);
  Console.Bar->type(FL_VERTICAL);
  Console.Bar->linesize(1);
  Console.Bar->clear_visible_focus();  // the keys belong to the view
  Console.Bar->callback(OnScrollBar);
  Console.SideBar = new Fl_Scrollbar(0, viewHeight, viewWidth, bar);
  Console.SideBar->type(FL_HORIZONTAL);
  Console.SideBar->linesize(1);
  Console.SideBar->clear_visible_focus();
  Console.SideBar->callback(OnSideBar);
  Console.SideBar->hide();
  Console.Window->end();
  Console.Window->resizable(Console.View);
  LimitWindowSize();
  Console.Window->show();
  Console.View->take_focus();
  Refresh();
  Fl::check();
  Console.LastServedMs = NowMs();
}

// Shows what was written and answers the window's events.
void ServeWindow() {
  Refresh();
  Fl::check();
  Console.LastServedMs = NowMs();
}

// The text of -s goes into the scroll-back once the run has written its last message.
void ShowHeldText() {
  if (Console.HeldText.empty()) return;
  EnsureWindow();
  AppendToScrollBack(Console.Back, Console.HeldText);
  std::string().swap(Console.HeldText);
}

void SayNoDisplay() {
  const std::string line = Console.Title + ": no display to open; writing to standard output\n";
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  static_cast<void>(ignored);  // nothing more can be said when even this fails
}

}  // namespace

void ConsoleOpen() {
  Console = WindowConsole{};
  Console.Opened = true;
  ResetScrollBack(Console.Back);
  Console.Title = ProgramTitle(OwnProgramPath());
  if (Console.Title.empty()) Console.Title = "brevantw";
  Console.TitleWhenInactive = InactiveTitle(Console.Title);
  // Opened here so that a missing display is known before anything is written; FLTK's own
  // opening would end the process instead.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    Console.Fallback = true;
    SayNoDisplay();
    StdConsoleOpen();
    return;
  }
  fl_open_display(display);
  Fl::set_font(CellFont, CellFontName);
  SetIdentity();
}

void ConsoleWrite(std::string_view text) {
  if (Console.Fallback) {
    StdConsoleWrite(text);
    return;
  }
  EnsureWindow();
  AppendToScrollBack(Console.Back, text);
  if (NowMs() - Console.LastServedMs >= EventPauseMs) ServeWindow();
}

void ConsoleLine(std::string_view text) {
  if (Console.Fallback) {
    StdConsoleLine(text);
    return;
  }
  EnsureWindow();
  AppendToScrollBack(Console.Back, text);
  AppendToScrollBack(Console.Back, "\r\n");
  if (NowMs() - Console.LastServedMs >= EventPauseMs) ServeWindow();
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
  // -8; copying from it gives UTF-8.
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
  Console.Window->copy_label(Console.TitleWhenInactive.c_str());
  while (Console.Window->shown()) Fl::wait();
}

void ConsoleDone() {
  if (Console.Fallback) StdConsoleDone();
  if (Console.Window != nullptr) {
    Console.Window->hide();
    Fl::check();
    delete Console.Window;  // the view and the scroll bars go with it
    Console.Window = nullptr;
    Console.View = nullptr;
    Console.Bar = nullptr;
    Console.SideBar = nullptr;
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
  ShowFailureBox(line, Console.Window);
}
