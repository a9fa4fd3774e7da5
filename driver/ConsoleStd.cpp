// The standard-output channel: the process's standard output, through one buffered writer.
#include "common/Common.h"
#include "common/Console.h"
#include "common/Platform.h"

namespace {

OutFile Stdout;
bool CodePageSet = false;

// The first bytes to reach a console set its code page: by then the switches are read, and
// -8 asks for UTF-8 instead of code page 437.
void SetCodePage() {
  if (CodePageSet) return;
  CodePageSet = true;
  PlatformConsoleCodePage(Options.Utf8Out);
}

}  // namespace

void StdConsoleOpen() {
  Stdout.Fd = PlatformStdHandle(1);
  Stdout.Place = "standard output";
  Stdout.IsConsole = true;
  Stdout.Used = 0;
  CodePageSet = false;
  // The standard handles must be usable before the first message.
  if (const int code = PlatformCheckStdHandle(0); code != 0) RunTimeFailure(code, "opening standard input");
  if (const int code = PlatformCheckStdHandle(1); code != 0)
    RunTimeFailure(code, "opening standard output", true);
}

void StdConsoleRoute(bool toStderr, bool utf8) {
  const FileHandle stderrHandle = PlatformStdHandle(2);
  if (toStderr && Stdout.Fd != stderrHandle) {
    if (const int code = PlatformCheckStdHandle(2); code != 0)
      RunTimeFailure(code, "opening standard error", true);
    Stdout.Fd = stderrHandle;
    Stdout.Place = "standard error";
  }
  Stdout.Utf8 = utf8;
}

void StdConsoleOpenText(OutFile& file) {
  file.Fd = PlatformStdHandle(1);
  file.Place = "standard output";
  file.IsConsole = false;  // a failure is reported with the messages, on standard error
  file.Utf8 = Options.Utf8Out;
  file.Borrowed = true;
  file.Sink = nullptr;
  file.Used = 0;
}

void StdConsoleWrite(std::string_view text) { WriteOut(Stdout, text.data(), text.size()); }

void StdConsoleLine(std::string_view text) {
  WriteOut(Stdout, text.data(), text.size());
  WriteOut(Stdout, "\r\n", 2);
}

void StdConsoleFlush() {
  if (Stdout.Fd == NoFile) return;
  SetCodePage();
  FlushOut(Stdout);
}

void StdConsoleEnd(int) { StdConsoleFlush(); }

void StdConsoleDone() { EndProgram(ExitNormal); }

void StdConsoleReportFailure(std::string_view line, bool consoleFailed) {
  std::string text;
  if (!consoleFailed) {
    // What was already written comes first, then the report.
    text.assign(Stdout.Buffer, Stdout.Used);
  }
  Stdout.Used = 0;
  text += line;
  text += "\r\n";
  if (Stdout.Utf8) {
    std::string encoded(3 * text.size(), '\0');
    encoded.resize(EncodeCp437Utf8(text.data(), text.size(), encoded.data()));
    text.swap(encoded);
  }
  if (!consoleFailed) SetCodePage();
  // The messages' own handle, unless it is what failed. A slow reader is waited for, as the
  // output before the report was; a failure ends it.
  const FileHandle out =
      consoleFailed ? PlatformStdHandle(2) : (Stdout.Fd != NoFile ? Stdout.Fd : PlatformStdHandle(1));
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    size_t n = 0;
    if (PlatformWrite(out, p, left, n) != 0 || n == 0) break;
    p += n;
    left -= n;
  }
}
