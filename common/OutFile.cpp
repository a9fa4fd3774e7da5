// Buffered writing of the output file and of standard output; every failure is fatal. The
// output file's full buffers are written by a second thread while the next one fills.
#include "common/Common.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(OutFile& file, int code, const char* verb) {
  file.Used = 0;  // nothing more is written on the way out
  RunTimeFailure(code, std::string(verb) + file.Place, file.IsConsole);
}

// A failure of the file: reported, or kept when the file is quiet.
void Failed(OutFile& file, int code, const char* verb) {
  if (!file.Quiet) Fail(file, code, verb);
  if (file.QuietFailure == 0) file.QuietFailure = code;
}

// Writes every byte; it returns 0, or the failure code.
int WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking descriptor (standard output handed over so) whose reader is slow:
        // wait until it takes bytes again.
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return FailureCode(errno);
    }
    if (n == 0) return FailShortWrite;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

// Handing a buffer over costs a wake-up of some tens of microseconds, more than writing a
// small file: the worker starts once sixteen buffers (4 MB) were written here.
constexpr uint64_t WriteBehindFrom = 16 * uint64_t{OutBufferSize};

// One thread at a time writes files through it: the render beside the load, or this one
// once that has ended.
struct WriteBehindState {
  uint64_t WrittenHere = 0;     // bytes of files written without it, up to WriteBehindFrom
  bool Started = false;         // the worker was asked for
  bool Running = false;         // it is there to write (the system may have refused it)
  OutFile* InFlight = nullptr;  // the file whose write was handed over and not yet waited for
  int Fd = -1;                  // the job
  const char* Data = nullptr;
  size_t Length = 0;
  int Code = 0;                 // its result: 0 or the failure code
  Handoff Job;
};

alignas(CacheLine) WriteBehindState Behind;

void* WriteBehindLoop(void*) {
  for (;;) {
    HandoffTake(Behind.Job);
    Behind.Code = WriteAll(Behind.Fd, Behind.Data, Behind.Length);
    HandoffDone(Behind.Job);
  }
}

// Waits for the file's write in flight, if there is one, and reports its failure.
void AwaitBehind(OutFile& file) {
  if (!file.WriteInFlight) return;  // the file's own note: another thread may own the worker
  HandoffAwait(Behind.Job);
  Behind.InFlight = nullptr;
  file.WriteInFlight = false;
  if (Behind.Code != 0) Failed(file, Behind.Code, "writing ");
}

void WriteNow(OutFile& file, const char* data, size_t length) {
  if (file.QuietFailure != 0) return;
  if (const int code = WriteAll(file.Fd, data, length); code != 0) Failed(file, code, "writing ");
}

}  // namespace

void CreateOutFile(OutFile& file, std::string_view name) {
  // A run cut short by an ending inside a test harness leaves its file open, perhaps with a
  // write in flight: close it now.
  AwaitBehind(file);
  if (file.Fd >= 0 && !file.IsConsole) ::close(file.Fd);
  file.Place = "output file " + std::string(name);
  file.Quiet = false;
  file.CopyByHand = false;
  file.Used = 0;
  const std::string resolved = ResolveName(name);
  file.Fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file.Fd < 0) Fail(file, FailureCode(errno), "creating ");
}

void WriteOutLarge(OutFile& file, const char* data, size_t length) {
  FlushOut(file);
  if (length >= OutBufferSize) {
    if (!file.IsConsole) AwaitBehind(file);
    WriteNow(file, data, length);
    return;
  }
  std::memcpy(file.Buffer + file.Used, data, length);
  file.Used += static_cast<uint32_t>(length);
}

void FlushOut(OutFile& file) {
  const uint32_t used = file.Used;
  file.Used = 0;
  // The console never goes behind, and never touches the worker's state: a render on another
  // thread may be using it.
  if (file.IsConsole) {
    WriteNow(file, file.Buffer, used);
    return;
  }
  AwaitBehind(file);
  file.Flushed += used;
  if (used == 0 || file.QuietFailure != 0 || Behind.WrittenHere < WriteBehindFrom) {
    Behind.WrittenHere += used;
    WriteNow(file, file.Buffer, used);
    return;
  }
  if (!Behind.Started) {
    Behind.Started = true;
    Behind.Running = StartWorker(WriteBehindLoop);
  }
  if (!Behind.Running || Behind.InFlight != nullptr) {  // no thread, or it serves another file
    WriteNow(file, file.Buffer, used);
    return;
  }
  Behind.InFlight = &file;
  file.WriteInFlight = true;
  Behind.Fd = file.Fd;
  Behind.Data = file.Buffer;
  Behind.Length = used;
  HandoffAsk(Behind.Job);
  file.Buffer = file.Buffer == file.Store[0] ? file.Store[1] : file.Store[0];
}

void CloseOutFile(OutFile& file) {
  FlushOut(file);
  AwaitBehind(file);
  const int fd = file.Fd;
  file.Fd = -1;
  if (::close(fd) != 0) Fail(file, FailureCode(errno), "closing ");
}

bool OpenTempOutFile(OutFile& file, std::string_view nearName) {
  AwaitBehind(file);
  if (file.Fd >= 0) ::close(file.Fd);
  std::string dir = ResolveName(nearName);
  const size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  file.Place = "temporary file";
  file.Flushed = 0;
  file.CopyByHand = false;
  file.Quiet = true;
  file.QuietFailure = 0;
  file.Used = 0;
  file.Fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  return file.Fd >= 0;
}

int FinishTempOutFile(OutFile& file) {
  FlushOut(file);
  AwaitBehind(file);
  return file.QuietFailure;
}

bool CopyIntoOutFile(OutFile& file, int from, uint64_t* done) {
  struct stat st;
  if (::fstat(from, &st) != 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  // In the kernel where the file systems allow it, else through the buffer.
  while (*done < size && !file.CopyByHand) {
    auto at = static_cast<off_t>(*done);
    const ssize_t n = ::copy_file_range(from, &at, file.Fd, nullptr, size - *done, 0);
    if (n > 0) {
      *done += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || !(errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) return false;
    file.CopyByHand = true;
  }
  while (*done < size) {
    const ssize_t n = ::pread(from, file.Buffer, std::min<uint64_t>(OutBufferSize, size - *done), static_cast<off_t>(*done));
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
    if (const int code = WriteAll(file.Fd, file.Buffer, static_cast<size_t>(n)); code != 0) return false;
    *done += static_cast<uint64_t>(n);
  }
  return true;
}

void WriteFileToConsole(int from, char* buffer, uint64_t* done) {
  for (;;) {
    const ssize_t n = ::pread(from, buffer, OutBufferSize, static_cast<off_t>(*done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RunTimeFailure(FailureCode(errno), "reading temporary file");
    if (n == 0) return;
    ConsoleWrite({buffer, static_cast<size_t>(n)});
    *done += static_cast<uint64_t>(n);
  }
}

bool SendFileToOutFile(OutFile& file, int from, uint64_t* done) {
  if (file.CopyByHand) return false;
  struct stat st;
  if (::fstat(from, &st) != 0) return false;
  const auto size = static_cast<uint64_t>(st.st_size);
  FlushOut(file);
  while (*done < size) {
    auto at = static_cast<off_t>(*done);
    const ssize_t n = ::sendfile(file.Fd, from, &at, size - *done);
    if (n > 0) {
      *done += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
      file.CopyByHand = true;  // this pair cannot: by hand from here on
      return false;
    }
    Failed(file, n < 0 ? FailureCode(errno) : FailShortWrite, "writing ");
    return true;
  }
  return true;
}
