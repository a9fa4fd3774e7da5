// The source file, read in large blocks.
// The characters are the file's bytes up to the size taken at open; bytes that a short read
// leaves out read as zero, and so does every step past the end. While the tokenizer works
// through one block a helper thread reads the next into the spare buffer (copying a large
// file out of the system's cache costs as much as a fifth of loading it); a failure of that
// read is reported when the tokenizer reaches the block, as if it had been read then.
#include "reader/Reader.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t FirstScratchSize = 65000;

[[noreturn]] void Fail(const SourceReader& reader, const char* verb) {
  const int code = FailureCode(errno);  // before building the text can touch errno
  RunTimeFailure(code, std::string(verb) + "source file " + reader.Name);
}

char* Allocate(size_t size) {
  auto* p = static_cast<char*>(std::malloc(size));
  if (p == nullptr) RunTimeFailure(FailNoMemory, "allocating memory for reading");
  return p;
}

char* AllocateBlock() {
  char* block = Allocate(SourceBlockSize + 1 + SourceBlockSlack);
  std::memset(block + SourceBlockSize + 1, 0, SourceBlockSlack);
  return block;
}

// Reads up to `want` bytes: at least one read, even of nothing (a directory opens but fails
// here), then until the bytes are in or the file ends. Returns the count, or -1 with errno.
ssize_t ReadBytes(int fd, char* to, size_t want) {
  size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, to + got, want - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    got += static_cast<size_t>(n);
    if (n == 0 || got == want) return static_cast<ssize_t>(got);
  }
}

// The helper thread and the one read it is asked for at a time.
struct ReadAhead {
  std::mutex Lock;
  std::condition_variable Wake;
  std::condition_variable Done;
  int Fd = -1;
  char* To = nullptr;
  size_t Want = 0;
  bool Asked = false;
  bool Finished = false;
  ssize_t Got = 0;
  int Error = 0;
};

ReadAhead* Ahead = nullptr;  // made once and never destroyed: the thread outlives main

void ReadAheadLoop(ReadAhead* ahead) {
  for (;;) {
    std::unique_lock<std::mutex> hold(ahead->Lock);
    ahead->Wake.wait(hold, [ahead] { return ahead->Asked; });
    ahead->Asked = false;
    const int fd = ahead->Fd;
    char* to = ahead->To;
    const size_t want = ahead->Want;
    hold.unlock();
    const ssize_t got = ReadBytes(fd, to, want);
    const int error = errno;
    hold.lock();
    ahead->Got = got;
    ahead->Error = error;
    ahead->Finished = true;
    hold.unlock();
    ahead->Done.notify_one();
  }
}

// The characters the block after the current one holds: at most SourceBlockSize, never past
// SourceSize, so a file that grows while it is read yields only what it held at open.
size_t WantAfter(const SourceReader& reader, int64_t taken) {
  return static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(SourceBlockSize), reader.SourceSize - taken));
}

void AskReadAhead(SourceReader& reader) {
  const int64_t next = reader.BlockTaken + (reader.DataEnd - reader.Block);
  if (reader.LastBlock) return;
  if (reader.Spare == nullptr) reader.Spare = AllocateBlock();
  if (Ahead == nullptr) {
    Ahead = new ReadAhead;
    std::thread(ReadAheadLoop, Ahead).detach();
  }
  {
    const std::lock_guard<std::mutex> hold(Ahead->Lock);
    Ahead->Fd = reader.Source;
    Ahead->To = reader.Spare;
    Ahead->Want = WantAfter(reader, next);
    Ahead->Asked = true;
    Ahead->Finished = false;
  }
  reader.ReadingAhead = true;
  Ahead->Wake.notify_one();
}

// Waits for the read ahead; returns its count, or -1 with errno set.
ssize_t AwaitReadAhead(SourceReader& reader) {
  std::unique_lock<std::mutex> hold(Ahead->Lock);
  Ahead->Done.wait(hold, [] { return Ahead->Finished; });
  reader.ReadingAhead = false;
  errno = Ahead->Error;
  return Ahead->Got;
}

// Makes the block's characters current: `got` of the `want` asked for arrived.
void TakeBlock(SourceReader& reader, size_t got, size_t want) {
  // A file that shrank leaves zeros; the byte after the characters is the scans' sentinel.
  std::memset(reader.Block + got, 0, want - got + 1);
  reader.Pos = reader.Block;
  reader.DataEnd = reader.Block + want;
  reader.LastBlock = reader.BlockTaken + static_cast<int64_t>(want) == reader.SourceSize;
}

// A load cut short may have left a read ahead running on the descriptor.
void SettleReadAhead(SourceReader& reader) {
  if (reader.ReadingAhead) AwaitReadAhead(reader);
}

}  // namespace

void StartReading(SourceReader& reader, std::string_view name) {
  SettleReadAhead(reader);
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
  const size_t want = WantAfter(reader, 0);
  const ssize_t got = ReadBytes(reader.Source, reader.Block, want);
  if (got < 0) Fail(reader, "reading ");
  TakeBlock(reader, static_cast<size_t>(got), want);  // the first character is now current
  AskReadAhead(reader);
}

void ReadNextBlock(SourceReader& reader) {
  reader.BlockTaken += reader.DataEnd - reader.Block;
  const size_t want = WantAfter(reader, reader.BlockTaken);
  const ssize_t got = AwaitReadAhead(reader);
  if (got < 0) Fail(reader, "reading ");
  std::swap(reader.Block, reader.Spare);
  TakeBlock(reader, static_cast<size_t>(got), want);
  AskReadAhead(reader);
}

void StopReading(SourceReader& reader) {
  SettleReadAhead(reader);
  const int fd = reader.Source;
  reader.Source = -1;
  if (::close(fd) != 0) Fail(reader, "closing ");
}
