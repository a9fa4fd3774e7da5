// The console channel: one set of operations with two implementations chosen at link time,
// standard output for brevant (driver/ConsoleStd.cpp) and the console window for brevantw
// (window/ConsoleWindow.cpp). Every module writes its messages through it.
// In: the bytes and lines of the run's messages. Out: the console. Owns: nothing shared; each
// implementation keeps its own buffer or window.
#pragma once

#include <string_view>

struct OutFile;

/// Opens the channel (brevant checks its standard handles here).
void ConsoleOpen();
/// Writes bytes as they are.
void ConsoleWrite(std::string_view text);
/// Writes a line: the text, then 13 and 10.
void ConsoleLine(std::string_view text);
/// Makes everything written so far visible.
void ConsoleFlush();
/// Where the messages go once the switches are known: with `toStderr` (the text has standard
/// output) brevant writes them to standard error, and with `utf8` (-8) as UTF-8. The driver
/// calls it before its first flush, so the banner goes with them. The window shows both kinds
/// of bytes itself and ignores it.
void ConsoleRoute(bool toStderr, bool utf8);
/// Makes `file` the way of the text to standard output (-s): brevant's standard output, left
/// open and written as -8 says; brevantw's window, which shows the text after the last message.
void ConsoleOpenText(OutFile& file);
/// Called by EndProgram just before the process ends: flush; the window goes inactive and
/// waits for the user to close it.
void ConsoleEnd(int status);
/// The window's done operation: closes the window and ends the program with status 0.
[[noreturn]] void ConsoleDone();
/// Shows the report line of a run-time failure (standard output, or standard error when
/// standard output is what failed; a message box in the window).
void ConsoleReportFailure(std::string_view line, bool consoleFailed);

// The standard-output channel itself, under names of its own: brevant's console channel
// forwards to it, and brevantw falls back on it when there is no display to open.

/// Checks the standard handles and makes standard output the channel.
void StdConsoleOpen();
/// Writes bytes to standard output (buffered).
void StdConsoleWrite(std::string_view text);
/// Writes a line and CR LF to standard output (buffered).
void StdConsoleLine(std::string_view text);
/// Writes what standard output's buffer holds.
void StdConsoleFlush();
/// Sends the messages to standard error, or as UTF-8 (ConsoleRoute).
void StdConsoleRoute(bool toStderr, bool utf8);
/// Makes `file` standard output, borrowed (ConsoleOpenText).
void StdConsoleOpenText(OutFile& file);
/// Flushes at the end of the run.
void StdConsoleEnd(int status);
/// Ends the run normally.
[[noreturn]] void StdConsoleDone();
/// Writes the report line to standard output, or standard error when that is what failed.
void StdConsoleReportFailure(std::string_view line, bool consoleFailed);
