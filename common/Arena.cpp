// The arena of the document tree: one reserved region handed out front to back, committed in
// large steps, never freed in a run.
#include "common/Common.h"
#include "common/Platform.h"

#include <cstring>

char* ArenaBase = nullptr;
ArenaSpace ArenaFree;
uint32_t ArenaResets = 0;

namespace {

struct ArenaState {
  size_t Reserved = 0;   // bytes of address space held from ArenaBase on
  size_t Committed = 0;  // bytes made usable so far
};

ArenaState Arena;

// Committing in steps of whole huge pages lets the kernel back the tree with them: faulting
// in the pages of a large tree one by one costs more than building it. A small document's
// tree fits in the first step, committed without that advice: its first touch would clear a
// whole huge page for a few kilobytes.
constexpr size_t MaxReserve = size_t{16} << 30;  // 2^32 references of 4 bytes
constexpr size_t MinReserve = size_t{64} << 20;
constexpr size_t HugePage = size_t{2} << 20;
constexpr size_t FirstStep = HugePage;
constexpr size_t CommitStep = size_t{32} << 20;

[[noreturn]] void OutOfMemory() { RunTimeFailure(FailNoMemory, "allocating memory for the document"); }

void* TryReserve(size_t size) { return PlatformReserve(size + HugePage); }

// Address space is cheap, but a limit on it (ulimit -v) may refuse 16 GB: then the region
// takes half of the largest piece it could get, leaving the rest to the heap.
void Reserve() {
  size_t size = MaxReserve;
  void* p = TryReserve(size);
  if (p == nullptr) {
    while (p == nullptr && size > MinReserve) p = TryReserve(size /= 2);
    if (p == nullptr) OutOfMemory();
    PlatformRelease(p, size + HugePage);
    size /= 2;
    p = TryReserve(size);
    if (p == nullptr) OutOfMemory();
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  ArenaBase = reinterpret_cast<char*>((start + HugePage - 1) & ~(HugePage - 1));
  Arena.Reserved = size;
  Arena.Committed = 0;
  ArenaFree.Next = ArenaBase + ArenaAlignment;  // reference 0 stays null
  ArenaFree.Limit = ArenaBase;
}

}  // namespace

void* ArenaGrow(size_t size) {
  if (ArenaBase == nullptr) Reserve();
  const size_t used = static_cast<size_t>(ArenaFree.Next - ArenaBase);
  if (size > Arena.Reserved - used) OutOfMemory();
  const size_t end = used + ((size + ArenaAlignment - 1) & ~(ArenaAlignment - 1));
  if (end > Arena.Committed) {
    size_t target = end <= FirstStep ? FirstStep : (end + CommitStep - 1) / CommitStep * CommitStep;
    if (target > Arena.Reserved) target = Arena.Reserved;
    if (end > target) OutOfMemory();
    char* from = ArenaBase + Arena.Committed;
    const size_t length = target - Arena.Committed;
    if (!PlatformCommit(from, length)) OutOfMemory();
    if (target > FirstStep) {
      char* advised = from < ArenaBase + FirstStep ? ArenaBase + FirstStep : from;
      PlatformAdviseHuge(advised, static_cast<size_t>(ArenaBase + target - advised));
    }
    Arena.Committed = target;
  }
  ArenaFree.Limit = ArenaBase + Arena.Committed;
  char* p = ArenaFree.Next;
  ArenaFree.Next = ArenaBase + end;
  return p;
}

void ArenaRoom(size_t size) {
  // ArenaGrow commits what the request needs and hands it out; giving it back at once leaves
  // the room committed, ahead of the free space.
  ArenaFree.Next = static_cast<char*>(ArenaGrow(size));
}

CText ArenaText(const char* text, size_t length) {
  auto* p = static_cast<char*>(ArenaAlloc(length + 1));
  std::memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

void ArenaReset() {
  ++ArenaResets;
  if (ArenaBase == nullptr) return;
  // The region stays reserved; its pages past the first huge page go back to the system.
  if (Arena.Committed > HugePage && !PlatformDiscard(ArenaBase + HugePage, Arena.Committed - HugePage))
    OutOfMemory();
  ArenaFree.Next = ArenaBase + ArenaAlignment;
}
