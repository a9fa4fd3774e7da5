// The source file, read in large blocks.
// The characters of a regular file are its bytes up to the size taken at open; bytes that a
// short read leaves out read as zero, and so does every step past the end. A pipe, a FIFO, a
// device and a regular file whose size reads as 0 have no size: they are read until their end
// of file.
#include "reader/Reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void Fail(const SourceReader& reader, int code, const char* verb) {
  RunTimeFailure(code, std::string(verb) + "source file " + reader.Name);
}

char* Allocate(size_t size) {
  auto* p = static_cast<char*>(std::malloc(size));
  if (p == nullptr) RunTimeFailure(FailNoMemory, "allocating memory for reading");
  return p;
}

// Reads `want` characters of the file into `block`, with the sentinel after them; it returns
// 0, or the failure number of a failed read. At least one read is made, even of nothing: a
// directory opens but fails here.
int ReadBlock(FileHandle file, char* block, size_t want) {
  size_t got = 0;
  for (;;) {
    size_t n = 0;
    const int code = PlatformRead(file, block + got, want - got, n);
    if (code != 0) return code;
    got += n;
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
// stream ends; the sentinel follows them. It returns 0, or the failure number of a failed read.
int ReadStreamBlock(SourceReader& reader, size_t* got) {
  *got = 0;
  for (;;) {
    size_t n = 0;
    const int code = PlatformRead(reader.Source, reader.Block + *got, SourceBlockSize - *got, n);
    if (code != 0) return code;
    if (n == 0) {
      reader.StreamEnded = true;
      break;
    }
    *got += n;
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
  if (error != 0) Fail(reader, error, "reading ");
  reader.Pos = reader.Block;
  reader.DataEnd = reader.Block + size;
  reader.LastBlock = reader.IsStream ? reader.StreamEnded
                                     : reader.BlockTaken + static_cast<int64_t>(size) == reader.SourceSize;
  MakeBlockRoom(reader, size);
}

}  // namespace

void StartReading(SourceReader& reader, std::string_view name) {
  if (reader.Source != NoFile) PlatformClose(reader.Source);  // left open by a load cut short
  reader.Source = NoFile;
  reader.Name = name;
  // Standard input is read through a handle of its own, which StopReading closes.
  int code = Options.SourceIsStdin ? PlatformOpenStdin(reader.Source)
                                   : PlatformOpenRead(ResolveName(name), reader.Source);
  if (code != 0) {
    reader.Source = NoFile;
    Fail(reader, code, "opening ");
  }
  // Only a regular file has a size to stop at; one whose size reads as 0 may still hold text
  // (the files of /proc and /sys are made as they are read), so it is read to its end.
  code = PlatformFileSize(reader.Source, reader.IsStream, reader.SourceSize);
  if (code != 0) Fail(reader, code, "sizing ");
  reader.IsStream = reader.IsStream || reader.SourceSize == 0;
  reader.StreamEnded = false;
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
  const FileHandle file = reader.Source;
  reader.Source = NoFile;
  const int code = PlatformClose(file);
  if (code != 0) Fail(reader, code, "closing ");
}
