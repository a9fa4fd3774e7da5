// Buffered writing of the output file and of standard output; every failure is fatal. The
// output file's full buffers are written by a second thread while the next one fills.
#include "common/Common.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(OutFile& file, int code, const char* verb) {
  file.Used = 0;  // nothing more is written on the way out
  RunTimeFailure(code, std::string(verb) + file.Place, file.IsConsole);
}

// Writes every byte; it returns 0, or the failure code.
int WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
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

struct WriteBehindState {
  uint64_t WrittenHere = 0;     // bytes of files written on this thread, up to WriteBehindFrom
  bool Started = false;         // the worker was asked for
  bool Running = false;         // it is there to write (the system may have refused it)
  OutFile* InFlight = nullptr;  // the file whose write was handed over and not yet waited for
  int Fd = -1;                  // the job
  const char* Data = nullptr;
  size_t Length = 0;
  int Code = 0;                 // its result: 0 or the failure code
  Handoff Job;
};

WriteBehindState Behind;

void* WriteBehindLoop(void*) {
  for (;;) {
    HandoffTake(Behind.Job);
    Behind.Code = WriteAll(Behind.Fd, Behind.Data, Behind.Length);
    HandoffDone(Behind.Job);
  }
}

// Waits for the file's write in flight, if there is one, and reports its failure.
void AwaitBehind(OutFile& file) {
  if (Behind.InFlight != &file) return;
  HandoffAwait(Behind.Job);
  Behind.InFlight = nullptr;
  if (Behind.Code != 0) Fail(file, Behind.Code, "writing ");
}

void WriteNow(OutFile& file, const char* data, size_t length) {
  if (const int code = WriteAll(file.Fd, data, length); code != 0) Fail(file, code, "writing ");
}

}  // namespace

void CreateOutFile(OutFile& file, std::string_view name) {
  // A run cut short by an ending inside a test harness leaves its file open, perhaps with a
  // write in flight: close it now.
  AwaitBehind(file);
  if (file.Fd >= 0 && !file.IsConsole) ::close(file.Fd);
  file.Place = "output file " + std::string(name);
  file.Used = 0;
  const std::string resolved = ResolveName(name);
  file.Fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file.Fd < 0) Fail(file, FailureCode(errno), "creating ");
}

void WriteOutLarge(OutFile& file, const char* data, size_t length) {
  FlushOut(file);
  if (length >= OutBufferSize) {
    AwaitBehind(file);
    WriteNow(file, data, length);
    return;
  }
  std::memcpy(file.Buffer + file.Used, data, length);
  file.Used += static_cast<uint32_t>(length);
}

void FlushOut(OutFile& file) {
  const uint32_t used = file.Used;
  file.Used = 0;
  AwaitBehind(file);
  if (file.IsConsole || used == 0 || Behind.WrittenHere < WriteBehindFrom) {
    if (!file.IsConsole) Behind.WrittenHere += used;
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
