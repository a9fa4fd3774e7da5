// The FLTK window's box for a run-time failure, in a file of its own: it opens over the console
// window, or alone when the failure comes before any text.
#include "window/ConsoleWindowFltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

// FLTK's own alert opens under the pointer, wherever that is; this one is centred over the
// console window.
void ShowFailureBox(std::string_view report, Fl_Window* console) {
  std::string label;  // "@" starts a symbol in an FLTK label; "@@" is the character itself
  for (const char c : report) {
    label += c;
    if (c == '@') label += '@';
  }
  constexpr int Pad = 12, ButtonWidth = 90, ButtonHeight = 26;
  int screenX = 0, screenY = 0, screenWidth = 0, screenHeight = 0;
  Fl::screen_work_area(screenX, screenY, screenWidth, screenHeight);
  const bool over = console != nullptr && console->shown();
  fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
  int textWidth = std::max((over ? console->w() : screenWidth / 2) - 4 * Pad, 200);
  int textHeight = 0;
  fl_measure(label.c_str(), textWidth, textHeight);  // wrapped at the width given
  // A word longer than a row (a long file name) is not broken: the box keeps to the screen.
  const int width = std::min(std::max(textWidth, ButtonWidth) + 2 * Pad, std::max(screenWidth, 1));
  const int height = textHeight + ButtonHeight + 3 * Pad;
  Fl_Window box(width, height);
  box.copy_label("Error");
  Fl_Box message(Pad, Pad, width - 2 * Pad, textHeight);
  message.copy_label(label.c_str());
  message.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  Fl_Return_Button close(width - Pad - ButtonWidth, height - Pad - ButtonHeight, ButtonWidth,
                         ButtonHeight, "Close");
  close.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
  box.end();
  box.set_modal();
  if (over) {
    const int x = console->x() + (console->w() - width) / 2;
    const int y = console->y() + (console->h() - height) / 2;
    box.position(std::clamp(x, screenX, std::max(screenX, screenX + screenWidth - width)),
                 std::clamp(y, screenY, std::max(screenY, screenY + screenHeight - height)));
  } else {
    box.position(screenX + (screenWidth - width) / 2, screenY + (screenHeight - height) / 2);
  }
  box.show();
  while (box.shown()) Fl::wait();
}

