// The arena of the document tree: one reserved region handed out front to back, committed in
// large steps, never freed in a run.
#include "common/Common.h"
#include "common/Platform.h"

#include <algorithm>
#include <cstring>

char* ArenaBase = nullptr;
ArenaSpace ArenaFree;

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
// Under a limit on the address space the largest piece is found to this step, and the heap
// keeps an eighth of it, at least HeapShareMin: the source block is taken before the arena is
// reserved, and what the heap takes after it (the frames of deep nesting, the table measures)
// grows with the document, as the tree does.
constexpr size_t ProbeStep = size_t{1} << 20;
constexpr size_t HeapShareMin = size_t{4} << 20;
constexpr size_t HeapShareDivisor = 8;
constexpr size_t HugePage = size_t{2} << 20;
constexpr size_t FirstStep = HugePage;
constexpr size_t CommitStep = size_t{32} << 20;

[[noreturn]] void OutOfMemory() { RunTimeFailure(FailNoMemory, "allocating memory for the document"); }

// Address space for `size` bytes from a huge-page boundary on, neither usable nor backed yet;
// null when the system refuses it.
void* TryReserve(size_t size) { return PlatformReserve(size + HugePage); }

void Unreserve(void* p, size_t size) { PlatformRelease(p, size + HugePage); }

// The largest size, in whole probe steps below MaxReserve, that TryReserve gets now; 0 when
// not one step.
size_t LargestReservable() {
  size_t fits = 0;                        // steps known to fit
  size_t refused = MaxReserve / ProbeStep;  // steps known to be refused
  while (refused - fits > 1) {
    const size_t steps = fits + (refused - fits) / 2;
    void* p = TryReserve(steps * ProbeStep);
    if (p == nullptr) {
      refused = steps;
    } else {
      Unreserve(p, steps * ProbeStep);
      fits = steps;
    }
  }
  return fits * ProbeStep;
}

// The region's size under a limit on the address space, for a first request of `need` bytes:
// the largest piece less the heap's share, but never less than the request.
size_t LimitedReserve(size_t need) {
  const size_t largest = LargestReservable();
  const size_t share = std::max(HeapShareMin, largest / HeapShareDivisor);
  const size_t wanted = std::max(need, FirstStep);
  if (largest > share && largest - share >= wanted) return largest - share;
  if (largest >= need) return std::min(largest, wanted);
  OutOfMemory();
}

// Address space is cheap, but a limit on it (ulimit -v) may refuse 16 GB: then the region
// takes the largest piece it can get less the heap's share, so that a small page converts
// under a small limit and a large one can use most of a large limit.
void Reserve(size_t need) {
  size_t size = MaxReserve;
  void* p = TryReserve(size);
  if (p == nullptr) {
    size = LimitedReserve(need);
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
  // The first request, its alignment and the null reference before it.
  if (ArenaBase == nullptr) Reserve(std::min(size, MaxReserve) + 2 * ArenaAlignment);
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

void ArenaReset() {
  if (ArenaBase == nullptr) return;
  // The region stays reserved; its pages past the first huge page go back to the system.
  if (Arena.Committed > HugePage && !PlatformDiscard(ArenaBase + HugePage, Arena.Committed - HugePage))
    OutOfMemory();
  ArenaFree.Next = ArenaBase + ArenaAlignment;
}
