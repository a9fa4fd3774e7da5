// The arena of the document tree: large blocks handed out front to back, never freed in a run.
#include "common/Common.h"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

struct ArenaBlock {
  ArenaBlock* Prev;
  size_t Size;
};

struct ArenaState {
  ArenaBlock* Last = nullptr;
  char* Cursor = nullptr;
  char* Limit = nullptr;
  size_t Used = 0;
};

ArenaState Arena;

// Large blocks that the kernel may back with huge pages: faulting in the pages of a large
// tree one by one costs more than building it.
// The fuzzer builds with small blocks: a sanitizer poisons every byte of a large block anew
// for each input, and small blocks make the block-crossing paths common.
#ifdef BREVANT_ARENA_BLOCK
constexpr size_t BlockSize = BREVANT_ARENA_BLOCK;
#else
constexpr size_t BlockSize = size_t{32} << 20;
#endif
constexpr uintptr_t PageSize = 4096;
constexpr size_t Alignment = alignof(std::max_align_t);

void NewBlock(size_t atLeast) {
  const size_t size = atLeast + sizeof(ArenaBlock) + Alignment > BlockSize
                          ? atLeast + sizeof(ArenaBlock) + Alignment
                          : BlockSize;
  auto* block = static_cast<ArenaBlock*>(std::malloc(size));
  if (block == nullptr) RunTimeFailure(FailNoMemory, "allocating memory for the document");
  const uintptr_t firstPage = (reinterpret_cast<uintptr_t>(block) + PageSize - 1) & ~(PageSize - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(block) + size;
  if (end > firstPage) ::madvise(reinterpret_cast<void*>(firstPage), end - firstPage, MADV_HUGEPAGE);
  block->Prev = Arena.Last;
  block->Size = size;
  Arena.Last = block;
  Arena.Cursor = reinterpret_cast<char*>(block) + sizeof(ArenaBlock);
  Arena.Limit = reinterpret_cast<char*>(block) + size;
}

}  // namespace

void* ArenaAlloc(size_t size) {
  size = (size + Alignment - 1) & ~(Alignment - 1);
  auto misalign = reinterpret_cast<uintptr_t>(Arena.Cursor) & (Alignment - 1);
  if (misalign != 0) Arena.Cursor += Alignment - misalign;
  if (Arena.Cursor == nullptr || static_cast<size_t>(Arena.Limit - Arena.Cursor) < size) {
    NewBlock(size);
    misalign = reinterpret_cast<uintptr_t>(Arena.Cursor) & (Alignment - 1);
    if (misalign != 0) Arena.Cursor += Alignment - misalign;
  }
  void* p = Arena.Cursor;
  Arena.Cursor += size;
  Arena.Used += size;
  return p;
}

CText ArenaText(const char* text, size_t length) {
  // Texts need no alignment: take them byte-exact from the current block.
  if (Arena.Cursor == nullptr || static_cast<size_t>(Arena.Limit - Arena.Cursor) < length + 1)
    NewBlock(length + 1);
  char* p = Arena.Cursor;
  std::memcpy(p, text, length);
  p[length] = '\0';
  Arena.Cursor += length + 1;
  Arena.Used += length + 1;
  return p;
}

void ArenaReset() {
  while (Arena.Last != nullptr) {
    ArenaBlock* prev = Arena.Last->Prev;
    std::free(Arena.Last);
    Arena.Last = prev;
  }
  Arena = ArenaState{};
}

size_t ArenaBytesUsed() { return Arena.Used; }
