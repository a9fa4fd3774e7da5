// Buffered writing of the output file and of standard output; every failure is fatal.
#include "common/Common.h"

#include <cstring>

namespace {

[[noreturn]] void Fail(OutFile& file, int code, const char* verb) {
  file.Used = 0;  // nothing more is written on the way out
  if (file.Borrowed && code == PlatformBrokenPipe) QuietFailure(code);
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

// Under -8 the bytes leave through a staging buffer, a part of the output buffer at a time.
constexpr size_t Utf8Part = size_t{1} << 14;
char Utf8Staging[3 * Utf8Part];

// Hands the bytes on: to the sink or the descriptor, as UTF-8 under -8.
void Emit(OutFile& file, const char* data, size_t length) {
  if (!file.Utf8 && file.Sink == nullptr) {
    WriteAll(file, data, length);
    return;
  }
  while (length > 0) {
    const size_t part = length < Utf8Part ? length : Utf8Part;
    const char* bytes = data;
    size_t count = part;
    if (file.Utf8) {
      count = EncodeCp437Utf8(data, part, Utf8Staging);
      bytes = Utf8Staging;
    }
    if (file.Sink != nullptr) {
      file.Sink({bytes, count});
    } else {
      WriteAll(file, bytes, count);
    }
    data += part;
    length -= part;
  }
}

}  // namespace

void CreateOutFile(OutFile& file, std::string_view name) {
  // A run cut short by an ending inside a test harness leaves its file open: close it now.
  if (file.Fd != NoFile && !file.IsConsole && !file.Borrowed) PlatformClose(file.Fd);
  file.Place = "output file " + std::string(name);
  file.Used = 0;
  file.Utf8 = Options.Utf8Out;
  file.Borrowed = false;
  file.Sink = nullptr;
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
    Emit(file, data, length);
    return;
  }
  std::memcpy(file.Buffer, data, length);
  file.Used = static_cast<uint32_t>(length);
}

void FlushOut(OutFile& file) {
  const uint32_t used = file.Used;
  file.Used = 0;
  Emit(file, file.Buffer, used);
}

void CloseOutFile(OutFile& file) {
  FlushOut(file);
  if (file.Borrowed || file.Sink != nullptr) return;
  const FileHandle handle = file.Fd;
  file.Fd = NoFile;
  const int code = PlatformClose(handle);
  if (code != 0) Fail(file, code, "closing ");
}
