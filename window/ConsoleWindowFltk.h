// What the FLTK window's files share: window/ConsoleWindow.cpp shows the console, and
// window/FailureBoxFltk.cpp the box of a run-time failure.
#pragma once

#include <string_view>

class Fl_Window;

/// Shows the report and a Close button under the title "Error", centred over the console window
/// when it is shown (else on the screen), until it is closed (Close, Return, Escape or its close
/// button).
void ShowFailureBox(std::string_view report, Fl_Window* console);
