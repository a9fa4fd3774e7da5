// A console channel that keeps what is written, for unit tests.
#include "common/Common.h"
#include "tests/support/Harness.h"

std::string CapturedConsole;

void ResetConsole() { CapturedConsole.clear(); }

void ConsoleOpen() {}
void ConsoleWrite(std::string_view text) { CapturedConsole += text; }
void ConsoleWriteFile(int fd, char* buffer, uint64_t* done) { WriteFileToConsole(fd, buffer, done); }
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
