// The console channel of brevantw: a scrolling window on FLTK that shows everything written,
// stays open and inactive after the run until the user closes it, and reports a run-time
// failure in a message box. Without a display brevant's own channel serves instead.
// This is the only file that includes FLTK; what needs no display lives in window/Window.h.
#include "common/Common.h"
#include "driver/Console.h"
#include "window/Window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <climits>
#include <cmath>
#include <ctime>
#include <unistd.h>

namespace {

// A fixed-pitch face that has every character of code page 437; FLTK's own "mono" can
// fall on one without the card suits and arrows.
constexpr Fl_Font CellFont = FL_FREE_FONT;
constexpr const char* CellFontName = " DejaVu Sans Mono";
constexpr Fl_Fontsize CellFontSize = 14;
constexpr uint64_t EventPauseMs = 30;     // longest stretch of writing without serving the window
constexpr int WheelRows = 3;

// FLTK draws a widget, gives it events and resizes it only through overrides of its own.
class ConsoleView : public Fl_Widget {
 public:
  ConsoleView(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  void draw() override;
  int handle(int event) override;
  void resize(int x, int y, int w, int h) override;
};

struct WindowConsole {
  bool Opened = false;    // ConsoleOpen has run
  bool Fallback = false;  // no display: everything goes to brevant's channel
  bool Inactive = false;  // the run has ended; the window may be closed now
  ScrollBack Back;
  std::string Title;
  std::string TitleWhenInactive;
  Fl_Double_Window* Window = nullptr;
  ConsoleView* View = nullptr;
  Fl_Scrollbar* Bar = nullptr;
  size_t TopRow = 0;
  bool Following = true;  // the view keeps the newest row in sight
  uint64_t LastServedMs = 0;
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

uint16_t PageRows() {
  const int rows = Console.View != nullptr ? Console.View->h() / Console.CellHeight : ConsoleRows;
  return static_cast<uint16_t>(rows < 1 ? 1 : (rows > UINT16_MAX ? UINT16_MAX : rows));
}

int ClampToInt(size_t value) { return value > INT_MAX ? INT_MAX : static_cast<int>(value); }

// Brings the scroll bar and the view up to date with the rows written and the top row.
void Refresh() {
  if (Console.View == nullptr || Console.Bar == nullptr) return;
  const size_t rows = RowCount(Console.Back);
  const uint16_t page = PageRows();
  const int64_t wanted = Console.Following ? static_cast<int64_t>(rows)
                                           : static_cast<int64_t>(Console.TopRow);
  Console.TopRow = ClampTopRow(wanted, rows, page);
  Console.Bar->value(ClampToInt(Console.TopRow), page, 0, ClampToInt(rows));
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

// Close button, Escape and Alt+F4 all come here; only an inactive window closes.
void RequestClose() {
  if (Console.Inactive && Console.Window != nullptr) Console.Window->hide();
}

void OnWindowCallback(Fl_Widget*, void*) { RequestClose(); }

void OnScrollBar(Fl_Widget*, void*) { ScrollTo(Console.Bar->value()); }

bool HandleKey() {
  const int key = Fl::event_key();
  const int64_t page = PageRows();
  if (key == FL_Escape || (key == FL_F + 4 && Fl::event_state(FL_ALT) != 0)) {
    RequestClose();
    return true;
  }
  switch (key) {
    case FL_Up: ScrollBy(-1); return true;
    case FL_Down: ScrollBy(1); return true;
    case FL_Page_Up: ScrollBy(-page); return true;
    case FL_Page_Down: ScrollBy(page); return true;
    case FL_Home: ScrollTo(0); return true;
    case FL_End: ScrollTo(INT64_MAX); return true;
    default: return false;
  }
}

void ConsoleView::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_color(FL_WHITE);
  fl_rectf(x(), y(), w(), h());
  fl_font(CellFont, CellFontSize);
  fl_color(FL_BLACK);
  const size_t rows = RowCount(Console.Back);
  const size_t shown = static_cast<size_t>(h() / Console.CellHeight) + 1;  // a part row too
  std::string cell;
  for (size_t i = 0; i < shown && Console.TopRow + i < rows; ++i) {
    const std::string_view text = RowText(Console.Back, Console.TopRow + i);
    const int baseline = y() + static_cast<int>(i + 1) * Console.CellHeight - Console.CellDescent;
    // One cell at a time, so that a character the font lacks cannot shift the ones after it.
    for (size_t column = 0; column < text.size(); ++column) {
      const auto byte = static_cast<uint8_t>(text[column]);
      if (byte == ' ' || byte == 0) continue;
      cell.clear();
      AppendCp437Utf8(cell, byte);
      fl_draw(cell.data(), static_cast<int>(cell.size()),
              x() + static_cast<int>(column) * Console.CellWidth, baseline);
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
      return 1;
    case FL_MOUSEWHEEL:
      ScrollBy(static_cast<int64_t>(Fl::event_dy()) * WheelRows);
      return 1;
    case FL_KEYBOARD:
    case FL_SHORTCUT:
      return HandleKey() ? 1 : 0;
    default:
      return Fl_Widget::handle(event);
  }
}

// A taller or shorter window shows more or fewer rows; the newest stays in sight.
void ConsoleView::resize(int x, int y, int w, int h) {
  Fl_Widget::resize(x, y, w, h);
  Refresh();
}

void MeasureCells() {
  fl_font(CellFont, CellFontSize);
  Console.CellWidth = static_cast<int>(std::ceil(fl_width("M")));
  Console.CellHeight = fl_height();
  Console.CellDescent = fl_descent();
}

// The window appears with the first text, ConsoleColumns by ConsoleRows cells.
void EnsureWindow() {
  if (Console.Window != nullptr) return;
  MeasureCells();
  const int barWidth = Fl::scrollbar_size();
  const int viewWidth = Console.CellWidth * ConsoleColumns;
  const int viewHeight = Console.CellHeight * ConsoleRows;
  Console.Window = new Fl_Double_Window(viewWidth + barWidth, viewHeight);
  Console.Window->copy_label(Console.Title.c_str());
  Console.Window->callback(OnWindowCallback);
  Console.View = new ConsoleView(0, 0, viewWidth, viewHeight);
  Console.Bar = new Fl_Scrollbar(viewWidth, 0, barWidth, viewHeight);
  Console.Bar->type(FL_VERTICAL);
  Console.Bar->linesize(1);
  Console.Bar->clear_visible_focus();  // the keys belong to the view
  Console.Bar->callback(OnScrollBar);
  Console.Window->end();
  Console.Window->resizable(Console.View);
  Console.Window->size_range(Console.CellWidth * 10 + barWidth, Console.CellHeight * 2);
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

void ConsoleEnd(int status) {
  if (Console.Fallback) {
    StdConsoleEnd(status);
    return;
  }
  if (Console.Window == nullptr) return;  // nothing was shown, or the done operation closed it
  SettleScrollBack(Console.Back);
  Console.Inactive = true;
  Console.Window->copy_label(Console.TitleWhenInactive.c_str());
  Refresh();
  while (Console.Window->shown()) Fl::wait();
}

void ConsoleDone() {
  if (Console.Fallback) StdConsoleDone();
  if (Console.Window != nullptr) {
    Console.Window->hide();
    Fl::check();
    delete Console.Window;  // the view and the scroll bar go with it
    Console.Window = nullptr;
    Console.View = nullptr;
    Console.Bar = nullptr;
  }
  EndProgram(ExitNormal);
}

void ConsoleReportFailure(std::string_view line, bool consoleFailed) {
  if (Console.Fallback || !Console.Opened) {
    StdConsoleReportFailure(line, consoleFailed);
    return;
  }
  if (Console.Window != nullptr) {
    SettleScrollBack(Console.Back);
    ServeWindow();
  }
  // The window does not wait after a failure: the box is the last thing the user sees.
  const std::string text(line);
  fl_message_title("Error");
  fl_alert("%s", text.c_str());
}
