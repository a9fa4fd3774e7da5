// brevant's console channel: standard output.
#include "common/Common.h"
#include "common/Console.h"

// Forwards each console call with its arguments unchanged to the standard-output channel, which
// holds the buffer and the routing.
void ConsoleOpen() { StdConsoleOpen(); }
void ConsoleWrite(std::string_view text) { StdConsoleWrite(text); }
void ConsoleLine(std::string_view text) { StdConsoleLine(text); }
void ConsoleFlush() { StdConsoleFlush(); }
void ConsoleRoute(bool toStderr, bool utf8) { StdConsoleRoute(toStderr, utf8); }
void ConsoleOpenText(OutFile& file) { StdConsoleOpenText(file); }
void ConsoleEnd(int status) { StdConsoleEnd(status); }
void ConsoleDone() { StdConsoleDone(); }
// With consoleFailed, the text still buffered is dropped and the report goes to standard error.
void ConsoleReportFailure(std::string_view line, bool consoleFailed) {
  StdConsoleReportFailure(line, consoleFailed);
}
