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
#include <utility>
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

// Reads `want` characters of the file into `block`, with the sentinel after them; it returns
// 0, or the errno of a failed read. At least one read is made, even of nothing: a directory
// opens but fails here.
int ReadBlock(int fd, char* block, size_t want) {
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += static_cast<size_t>(n);
    if (n == 0 || got == want) break;
  }
  // A file that shrank leaves zeros; the byte after the characters is the scans' sentinel.
  std::memset(block + got, 0, want - got + 1);
  return 0;
}

// The size of the block after the current one: at most SourceBlockSize, never past
// SourceSize, so a file that grows while it is read yields only what it held at open.
size_t NextBlockSize(const SourceReader& reader, int64_t taken) {
  return static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(SourceBlockSize), reader.SourceSize - taken));
}

void UseBlock(SourceReader& reader, size_t size) {
  reader.Pos = reader.Block;
  reader.DataEnd = reader.Block + size;
  reader.LastBlock = reader.BlockTaken + static_cast<int64_t>(size) == reader.SourceSize;
}

char* AllocateBlock() {
  char* block = Allocate(SourceBlockSize + 1 + SourceBlockSlack);
  std::memset(block + SourceBlockSize + 1, 0, SourceBlockSlack);
  return block;
}

// Read-ahead: for a large file a second thread reads the next block into a second buffer
// while the tokenizer takes the current one, so the copy out of the file cache costs this
// thread nothing; ReadNextBlock swaps the two. One read is in flight at a time, in the file's
// order, so the characters are those a read of each block in turn would give.
// Handing a block over costs a wake-up of some tens of microseconds, more than the copy of
// a small file: the worker starts from sixteen blocks on (4 MB).
constexpr int64_t ReadAheadFrom = 16 * int64_t{SourceBlockSize};

struct ReadAheadState {
  bool Started = false;   // the worker was asked for; Back is null when the system refused it
  const SourceReader* For = nullptr;  // the reader whose next block is in flight, if any
  char* Back = nullptr;   // the buffer the worker fills
  int Fd = -1;            // the job: the file and how many characters
  size_t Want = 0;
  int Error = 0;          // its result: 0 or the read's errno
  Handoff Job;
};

alignas(CacheLine) ReadAheadState Ahead;

void* ReadAheadLoop(void*) {
  for (;;) {
    HandoffTake(Ahead.Job);
    Ahead.Error = ReadBlock(Ahead.Fd, Ahead.Back, Ahead.Want);
    HandoffDone(Ahead.Job);
  }
}

// Asks the worker for the block after the current one, when there is one, the file is large
// enough to gain from it and no other reader's block is in flight.
void AskAhead(SourceReader& reader) {
  if (reader.LastBlock || reader.SourceSize < ReadAheadFrom || Ahead.For != nullptr) return;
  if (!Ahead.Started) {
    Ahead.Started = true;
    if (!StartWorker(ReadAheadLoop)) return;  // the reads stay on this thread
    Ahead.Back = AllocateBlock();
  }
  if (Ahead.Back == nullptr) return;
  Ahead.Fd = reader.Source;
  Ahead.Want = NextBlockSize(reader, reader.BlockTaken + (reader.DataEnd - reader.Block));
  Ahead.For = &reader;
  HandoffAsk(Ahead.Job);
}

// Waits for the block in flight; it returns the read's errno (0 when it succeeded).
int AwaitAhead() {
  HandoffAwait(Ahead.Job);
  Ahead.For = nullptr;
  return Ahead.Error;
}

// Fills the block with the next characters, here.
void FillBlock(SourceReader& reader) {
  const size_t want = NextBlockSize(reader, reader.BlockTaken);
  if (const int error = ReadBlock(reader.Source, reader.Block, want); error != 0) {
    errno = error;
    Fail(reader, "reading ");
  }
  UseBlock(reader, want);
}

}  // namespace

void StartReading(SourceReader& reader, std::string_view name) {
  if (Ahead.For == &reader) AwaitAhead();  // a load cut short may leave a block in flight
  if (reader.Source >= 0) ::close(reader.Source);  // left open by a load that was cut short
  reader.Source = -1;
  reader.Name = name;
  if (reader.Block == nullptr) reader.Block = AllocateBlock();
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
  AskAhead(reader);
}

void ReadNextBlock(SourceReader& reader) {
  const size_t size = static_cast<size_t>(reader.DataEnd - reader.Block);
  if (Ahead.For != &reader) {
    reader.BlockTaken += static_cast<int64_t>(size);
    FillBlock(reader);
    return;
  }
  const int error = AwaitAhead();
  reader.BlockTaken += static_cast<int64_t>(size);
  if (error != 0) {
    errno = error;
    Fail(reader, "reading ");
  }
  std::swap(reader.Block, Ahead.Back);
  UseBlock(reader, Ahead.Want);
  AskAhead(reader);
}

void StopReading(SourceReader& reader) {
  if (Ahead.For == &reader) AwaitAhead();
  const int fd = reader.Source;
  reader.Source = -1;
  if (::close(fd) != 0) Fail(reader, "closing ");
}
