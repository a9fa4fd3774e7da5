// The standard-output channel: the process's standard output, through one buffered writer.
#include "common/Common.h"
#include "common/Console.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

OutFile Stdout;

}  // namespace

void StdConsoleOpen() {
  Stdout.Fd = STDOUT_FILENO;
  Stdout.Place = "standard output";
  Stdout.IsConsole = true;
  Stdout.Used = 0;
  // The standard handles must be usable before the first message.
  if (::fcntl(STDIN_FILENO, F_GETFL) < 0) RunTimeFailure(FailureCode(errno), "opening standard input");
  if (::fcntl(STDOUT_FILENO, F_GETFL) < 0)
    RunTimeFailure(FailureCode(errno), "opening standard output", true);
}

void StdConsoleRoute(bool toStderr, bool utf8) {
  if (toStderr && Stdout.Fd != STDERR_FILENO) {
    if (::fcntl(STDERR_FILENO, F_GETFL) < 0)
      RunTimeFailure(FailureCode(errno), "opening standard error", true);
    Stdout.Fd = STDERR_FILENO;
    Stdout.Place = "standard error";
  }
  Stdout.Utf8 = utf8;
}

void StdConsoleOpenText(OutFile& file) {
  file.Fd = STDOUT_FILENO;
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
  if (Stdout.Fd >= 0) FlushOut(Stdout);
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
  // The messages' own descriptor, unless it is what failed.
  const int fd = consoleFailed ? STDERR_FILENO : (Stdout.Fd >= 0 ? Stdout.Fd : STDOUT_FILENO);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor whose reader is slow: the report waits for room, as the
      // output before it did.
      pollfd ready{fd, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      break;
    }
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
}
