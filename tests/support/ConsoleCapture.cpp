// A console channel that keeps what is written, for the unit tests and the fuzz target.
#include "common/Common.h"
#include "common/Console.h"
#include "tests/support/Harness.h"

std::string CapturedConsole;

void ResetConsole() { CapturedConsole.clear(); }

void ConsoleOpen() {}
void ConsoleWrite(std::string_view text) { CapturedConsole += text; }
void ConsoleLine(std::string_view text) {
  CapturedConsole += text;
  CapturedConsole += "\r\n";
}
void ConsoleFlush() {}
void ConsoleEnd(int) {}
void ConsoleDone() { EndProgram(ExitNormal); }
void ConsoleReportFailure(std::string_view line, bool) {
  CapturedConsole += line;
  CapturedConsole += "\r\n";
}
