// Buffered writing of the output file and of standard output; every failure is fatal.
#include "common/Common.h"

#include <cstring>

namespace {

[[noreturn]] void Fail(OutFile& file, int code, const char* verb) {
  file.Used = 0;  // nothing more is written on the way out
  RunTimeFailure(code, std::string(verb) + file.Place, file.IsConsole);
}

// Writes every byte, or reports the failure.
void WriteAll(OutFile& file, const char* data, size_t length) {
  while (length > 0) {
    size_t n = 0;
    const int code = PlatformWrite(file.Fd, data, length, n);
    if (code != 0) Fail(file, code, "writing ");
    if (n == 0) Fail(file, FailShortWrite, "writing ");
    data += n;
    length -= n;
  }
}

}  // namespace

void CreateOutFile(OutFile& file, std::string_view name) {
  // A run cut short by an ending inside a test harness leaves its file open: close it now.
  if (file.Fd != NoFile && !file.IsConsole) PlatformClose(file.Fd);
  file.Place = "output file " + std::string(name);
  file.Used = 0;
  const std::string resolved = ResolveName(name);
  const int code = PlatformCreate(resolved, file.Fd);
  if (code != 0) {
    file.Fd = NoFile;
    Fail(file, code, "creating ");
  }
}

void WriteOutLarge(OutFile& file, const char* data, size_t length) {
  FlushOut(file);
  if (length >= OutBufferSize) {
    WriteAll(file, data, length);
    return;
  }
  std::memcpy(file.Buffer, data, length);
  file.Used = static_cast<uint32_t>(length);
}

void FlushOut(OutFile& file) {
  const uint32_t used = file.Used;
  file.Used = 0;
  WriteAll(file, file.Buffer, used);
}

void CloseOutFile(OutFile& file) {
  FlushOut(file);
  const FileHandle handle = file.Fd;
  file.Fd = NoFile;
  const int code = PlatformClose(handle);
  if (code != 0) Fail(file, code, "closing ");
}
