// The source file, read in large blocks.
// The characters of a regular file are its bytes up to the size taken at open; bytes that a
// short read leaves out read as zero, and so does every step past the end. A pipe, a FIFO, a
// device and a regular file whose size reads as 0 have no size: they are read until their end
// of file.
#include "reader/Reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

// Makes the block hold at least `capacity` characters, the sentinel and the slack. A small
// file gets a block of its own size, not the large one: a one-page document need not map it.
void EnsureBlock(SourceReader& reader, size_t capacity) {
  if (reader.Block != nullptr && reader.BlockCapacity >= capacity) return;
  std::free(reader.Block);
  reader.Block = Allocate(capacity + 1 + SourceBlockSlack);
  reader.BlockCapacity = capacity;
  std::memset(reader.Block + capacity + 1, 0, SourceBlockSlack);
}

// Reads a stream's next block: as many characters as come before the block is full or the
// stream ends; the sentinel follows them. It returns 0, or the errno of a failed read.
int ReadStreamBlock(SourceReader& reader, size_t* got) {
  *got = 0;
  for (;;) {
    const ssize_t n = ::read(reader.Source, reader.Block + *got, SourceBlockSize - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) {
      reader.StreamEnded = true;
      break;
    }
    *got += static_cast<size_t>(n);
    if (*got == SourceBlockSize) break;
  }
  reader.Block[*got] = '\0';
  return 0;
}

// The room in the arena that a block read leaves for the block's tokens (Reader.h).
void MakeBlockRoom(const SourceReader& reader, size_t size) {
  const auto free = reinterpret_cast<uintptr_t>(ArenaFree.Next);
  const auto out = reinterpret_cast<uintptr_t>(reader.Out);
  const size_t room = (out > free ? out - free : 0) + RoomOfBlock(size);
  if (static_cast<size_t>(ArenaFree.Limit - ArenaFree.Next) < room) ArenaRoom(room);
}

// Fills the block with the next characters.
void FillBlock(SourceReader& reader) {
  size_t size = 0;
  int error = 0;
  if (reader.IsStream) {
    error = ReadStreamBlock(reader, &size);
  } else {
    size = NextBlockSize(reader, reader.BlockTaken);
    error = ReadBlock(reader.Source, reader.Block, size);
  }
  if (error != 0) {
    errno = error;
    Fail(reader, "reading ");
  }
  reader.Pos = reader.Block;
  reader.DataEnd = reader.Block + size;
  reader.LastBlock = reader.IsStream ? reader.StreamEnded
                                     : reader.BlockTaken + static_cast<int64_t>(size) == reader.SourceSize;
  MakeBlockRoom(reader, size);
}

}  // namespace

void StartReading(SourceReader& reader, std::string_view name) {
  if (reader.Source >= 0) ::close(reader.Source);  // left open by a load that was cut short
  reader.Source = -1;
  reader.Name = name;
  // Standard input is read through a descriptor of its own, which StopReading closes.
  reader.Source = Options.SourceIsStdin ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                        : ::open(ResolveName(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (reader.Source < 0) Fail(reader, "opening ");
  struct stat st;
  if (::fstat(reader.Source, &st) != 0) Fail(reader, "sizing ");
  // Only a regular file has a size to stop at; one whose size reads as 0 may still hold text
  // (the files of /proc and /sys are made as they are read), so it is read to its end.
  reader.IsStream = !S_ISREG(st.st_mode) || st.st_size == 0;
  reader.StreamEnded = false;
  reader.SourceSize = reader.IsStream ? 0 : st.st_size;
  // The tokens of a file of known size make at most RoomPerSourceChar bytes a character; the
  // arena need not hold more (a byte a character and a megabyte spare).
  if (!reader.IsStream)
    ArenaPlan(static_cast<size_t>(std::min<int64_t>(reader.SourceSize, int64_t{1} << 36)) * (RoomPerSourceChar + 1) +
              (size_t{1} << 20));
  EnsureBlock(reader, reader.IsStream ? SourceBlockSize : NextBlockSize(reader, 0));
  reader.BlockTaken = 0;
  reader.LinesBefore = 0;
  reader.IsEndTag = false;
  reader.Out = nullptr;  // no token's characters are in the arena yet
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
