// The system underneath on POSIX (Linux): mmap for the arena, descriptors for files, signals
// for a break.
#include "common/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fd(FileHandle file) { return static_cast<int>(file); }

void OnBreak(int) { _exit(255); }

}  // namespace

void* PlatformReserve(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void PlatformRelease(void* start, size_t size) { ::munmap(start, size); }

bool PlatformCommit(void* start, size_t size) { return ::mprotect(start, size, PROT_READ | PROT_WRITE) == 0; }

void PlatformAdviseHuge(void* start, size_t size) { ::madvise(start, size, MADV_HUGEPAGE); }

bool PlatformDiscard(void* start, size_t size) {
  // Private anonymous pages stay mapped: at worst their old contents stay too.
  ::madvise(start, size, MADV_DONTNEED);
  return true;
}

int PlatformOpenRead(const std::string& name, FileHandle& file) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  file = fd;
  return fd < 0 ? PlatformFailureCode(errno) : 0;
}

int PlatformOpenStdin(FileHandle& file) {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  file = fd;
  return fd < 0 ? PlatformFailureCode(errno) : 0;
}

int PlatformCreate(const std::string& name, FileHandle& file) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  file = fd;
  return fd < 0 ? PlatformFailureCode(errno) : 0;
}

int PlatformRead(FileHandle file, char* data, size_t length, size_t& got) {
  for (;;) {
    const ssize_t n = ::read(Fd(file), data, length);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) {
      got = 0;
      return PlatformFailureCode(errno);
    }
  }
}

int PlatformWrite(FileHandle file, const char* data, size_t length, size_t& done) {
  for (;;) {
    const ssize_t n = ::write(Fd(file), data, length);
    if (n >= 0) {
      done = static_cast<size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor (standard output handed over so) whose reader is slow:
      // wait until it takes bytes again.
      pollfd ready{Fd(file), POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    done = 0;
    return PlatformFailureCode(errno);
  }
}

int PlatformClose(FileHandle file) { return ::close(Fd(file)) != 0 ? PlatformFailureCode(errno) : 0; }

int PlatformFileSize(FileHandle file, bool& isStream, int64_t& size) {
  struct stat st;
  if (::fstat(Fd(file), &st) != 0) return PlatformFailureCode(errno);
  isStream = !S_ISREG(st.st_mode);
  size = isStream ? 0 : st.st_size;
  return 0;
}

FileHandle PlatformStdHandle(int which) { return which; }

int PlatformCheckStdHandle(int which) { return ::fcntl(which, F_GETFL) < 0 ? PlatformFailureCode(errno) : 0; }

void PlatformConsoleCodePage(bool) {}

const int PlatformBrokenPipe = EPIPE;

int PlatformFailureCode(int err) {
  // The exit status holds 8 bits.
  if (err == ENOSPC) return PlatformShortWrite;
  return err > 0 && err < 256 ? err : 1;
}

std::string PlatformReason(int code) { return std::strerror(code); }

void PlatformInstallBreakHandlers() {
  struct sigaction action {};
  action.sa_handler = OnBreak;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  // A reader that closes its end of standard output makes the next write fail (EPIPE), which
  // RunTimeFailure reports, instead of a signal ending the program unreported.
  signal(SIGPIPE, SIG_IGN);
  // Likewise a file-size limit: the write that passes it fails (EFBIG) and is reported.
  signal(SIGXFSZ, SIG_IGN);
}

void PlatformExit(int status) { std::_Exit(status); }
