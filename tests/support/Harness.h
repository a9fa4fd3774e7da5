// Test support: the console channel of test builds captures its text, and an ending of the
// program (EndProgram, RunTimeFailure) jumps back into the test instead of exiting.
#pragma once

#include <functional>
#include <string>

/// Everything the program wrote to the console since the last ResetConsole.
extern std::string CapturedConsole;
/// The text a run under -s wrote (the console's text file), since the last ResetConsole.
extern std::string CapturedText;
/// Empties CapturedConsole and CapturedText.
void ResetConsole();

/// Runs `body`; returns -1 when it returned normally, else the status it ended the program with.
int CatchEnding(const std::function<void()>& body);
