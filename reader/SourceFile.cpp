// The source file, read in large blocks.
// The characters are the file's bytes up to the size taken at open; bytes that a short read
// leaves out read as zero, and so does every step past the end.
#include "reader/Reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef BREVANT_FIRST_SCRATCH  // the fuzz build: a small area, so that tokens outgrow it
constexpr size_t FirstScratchSize = BREVANT_FIRST_SCRATCH;
#else
constexpr size_t FirstScratchSize = 65000;
#endif

[[noreturn]] void Fail(const SourceReader& reader, const char* verb) {
  const int code = FailureCode(errno);  // before building the text can touch errno
  RunTimeFailure(code, std::string(verb) + "source file " + reader.Name);
}

char* Allocate(size_t size) {
  auto* p = static_cast<char*>(std::malloc(size));
  if (p == nullptr) RunTimeFailure(FailNoMemory, "allocating memory for reading");
  return p;
}

// Fills the block with the next characters: at most SourceBlockSize, never past SourceSize,
// so a file that grows while it is read yields only what it held at open.
void FillBlock(SourceReader& reader) {
  const size_t want = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(SourceBlockSize), reader.SourceSize - reader.BlockTaken));
  size_t got = 0;
  // At least one read, even of nothing: a directory opens but fails here.
  for (;;) {
    const ssize_t n = ::read(reader.Source, reader.Block + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(reader, "reading ");
    }
    got += static_cast<size_t>(n);
    if (n == 0 || got == want) break;
  }
  // A file that shrank leaves zeros; the byte after the characters is the scans' sentinel.
  std::memset(reader.Block + got, 0, want - got + 1);
  reader.Pos = reader.Block;
  reader.DataEnd = reader.Block + want;
  reader.LastBlock = reader.BlockTaken + static_cast<int64_t>(want) == reader.SourceSize;
}

}  // namespace

void StartReading(SourceReader& reader, std::string_view name) {
  if (reader.Source >= 0) ::close(reader.Source);  // left open by a load that was cut short
  reader.Source = -1;
  reader.Name = name;
  if (reader.Block == nullptr) {
    reader.Block = Allocate(SourceBlockSize + 1 + SourceBlockSlack);
    std::memset(reader.Block + SourceBlockSize + 1, 0, SourceBlockSlack);
  }
  if (reader.Scratch == nullptr) {
    reader.Scratch = Allocate(FirstScratchSize);
    reader.ScratchSize = FirstScratchSize;
  }
  reader.Source = ::open(ResolveName(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (reader.Source < 0) Fail(reader, "opening ");
  struct stat st;
  if (::fstat(reader.Source, &st) != 0) Fail(reader, "sizing ");
  reader.SourceSize = st.st_size;
  reader.BlockTaken = 0;
  reader.LinesBefore = 0;
  reader.PreMode = false;
  reader.TokStart = 0;
  reader.TokEnd = 0;
  reader.TokKind = KindUnknown;
  reader.IsEndTag = false;
  FillBlock(reader);  // the first character is now current
}

void ReadNextBlock(SourceReader& reader) {
  reader.BlockTaken += reader.DataEnd - reader.Block;
  FillBlock(reader);
}

void StopReading(SourceReader& reader) {
  const int fd = reader.Source;
  reader.Source = -1;
  if (::close(fd) != 0) Fail(reader, "closing ");
}
