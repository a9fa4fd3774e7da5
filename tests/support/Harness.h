// Test support: the console channel of test builds captures its text, and an ending of the
// program (EndProgram, RunTimeFailure) jumps back into the test instead of exiting.
#pragma once

#include <filesystem>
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

/// A new empty directory under the system's temporary directory, its name starting with
/// `prefix` and unique to the process; the caller removes it.
std::filesystem::path ScratchDirectory(const std::string& prefix);
/// A name unique to the process among those that run side by side (CTest runs cases so).
std::string ProcessTag();
