// A console channel that keeps what is written, for the unit tests and the fuzz target.
#include "common/Common.h"
#include "common/Console.h"
#include "tests/support/Harness.h"

std::string CapturedConsole;
std::string CapturedText;

void ResetConsole() {
  CapturedConsole.clear();
  CapturedText.clear();
}

void ConsoleOpen() {}
void ConsoleWrite(std::string_view text) { CapturedConsole += text; }
void ConsoleLine(std::string_view text) {
  CapturedConsole += text;
  CapturedConsole += "\r\n";
}
void ConsoleFlush() {}
void ConsoleRoute(bool, bool) {}
void ConsoleOpenText(OutFile& file) {
  // Closes only a descriptor that the file holds itself, not the console's or a borrowed one;
  // setting NoFile afterwards keeps a second call from closing it again.
  if (file.Fd != NoFile && !file.IsConsole && !file.Borrowed) PlatformClose(file.Fd);
  file.Fd = NoFile;
  file.Place = "captured text";
  file.Utf8 = false;
  file.Sink = [](std::string_view bytes) { CapturedText += bytes; };
  file.Used = 0;
}
void ConsoleEnd(int) {}
// Under CatchEnding the end hook jumps back into the test, so the caught status is ExitNormal
// rather than the -1 of a body that returned.
void ConsoleDone() { EndProgram(ExitNormal); }
void ConsoleReportFailure(std::string_view line, bool) {
  CapturedConsole += line;
  CapturedConsole += "\r\n";
}
