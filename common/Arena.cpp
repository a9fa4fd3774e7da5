// The arena of the document tree: one reserved region handed out front to back, committed in
// large steps, never freed in a run.
#include "common/Common.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <thread>

char* ArenaBase = nullptr;
ArenaSpace ArenaFree;

namespace {

struct ArenaState {
  size_t Reserved = 0;   // bytes of address space held from ArenaBase on
  size_t Committed = 0;  // bytes made usable so far; ArenaFree.Limit is at most their end
};

ArenaState Arena;

// Committing in steps of whole huge pages lets the kernel back the tree with them: faulting
// in the pages of a large tree one by one costs more than building it. Once a tree is large,
// the region is committed one step ahead of the cursor, and a helper thread faults that step
// in while the tree builder fills the one before: the kernel clears the pages on another
// processor. The thread never writes to the arena; at most one step is faulted in and not
// used.
constexpr size_t MaxReserve = size_t{16} << 30;  // 2^32 references of 4 bytes
constexpr size_t MinReserve = size_t{64} << 20;
constexpr size_t HugePage = size_t{2} << 20;
constexpr size_t CommitStep = size_t{4} << 20;
constexpr size_t PrefaultFrom = size_t{32} << 20;  // smaller trees fault their own pages

struct Prefaulter {
  std::mutex Lock;
  std::condition_variable Wake;
  char* From = nullptr;
  size_t Length = 0;
};

Prefaulter* Ahead = nullptr;  // made once and never destroyed: the thread outlives main

void PrefaultLoop(Prefaulter* ahead) {
  for (;;) {
    std::unique_lock<std::mutex> hold(ahead->Lock);
    ahead->Wake.wait(hold, [ahead] { return ahead->Length != 0; });
    char* from = ahead->From;
    const size_t length = ahead->Length;
    ahead->Length = 0;
    hold.unlock();
    ::madvise(from, length, MADV_POPULATE_WRITE);  // a kernel without it simply says no
  }
}

void PrefaultLater(char* from, size_t length) {
  if (Ahead == nullptr) {
    Ahead = new Prefaulter;
    std::thread(PrefaultLoop, Ahead).detach();
  }
  {
    const std::lock_guard<std::mutex> hold(Ahead->Lock);
    if (Ahead->Length != 0) return;  // still busy: the builder faults what it reaches first
    Ahead->From = from;
    Ahead->Length = length;
  }
  Ahead->Wake.notify_one();
}

[[noreturn]] void OutOfMemory() { RunTimeFailure(FailNoMemory, "allocating memory for the document"); }

void* TryReserve(size_t size) {
  void* p = ::mmap(nullptr, size + HugePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Address space is cheap, but a limit on it (ulimit -v) may refuse 16 GB: then the region
// takes half of the largest piece it could get, leaving the rest to the heap.
void Reserve() {
  size_t size = MaxReserve;
  void* p = TryReserve(size);
  if (p == nullptr) {
    while (p == nullptr && size > MinReserve) p = TryReserve(size /= 2);
    if (p == nullptr) OutOfMemory();
    ::munmap(p, size + HugePage);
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
  if (end > static_cast<size_t>(ArenaFree.Limit - ArenaBase)) {
    // The free space ends where the step holding `end` ends; a large tree also has the step
    // after it committed, and the helper thread faults that one in.
    size_t limit = (end + CommitStep - 1) / CommitStep * CommitStep;
    if (limit > Arena.Reserved) limit = Arena.Reserved;
    if (end > limit) OutOfMemory();
    const bool large = limit >= PrefaultFrom && limit + CommitStep <= Arena.Reserved;
    const size_t committed = large ? limit + CommitStep : limit;
    if (committed > Arena.Committed) {
      char* from = ArenaBase + Arena.Committed;
      const size_t length = committed - Arena.Committed;
      if (::mprotect(from, length, PROT_READ | PROT_WRITE) != 0) OutOfMemory();
      ::madvise(from, length, MADV_HUGEPAGE);
      Arena.Committed = committed;
    }
    if (large) PrefaultLater(ArenaBase + limit, CommitStep);
    ArenaFree.Limit = ArenaBase + limit;
  }
  char* p = ArenaFree.Next;
  ArenaFree.Next = ArenaBase + end;
  return p;
}

CText ArenaText(const char* text, size_t length) {
  auto* p = static_cast<char*>(ArenaAlloc(length + 1));
  std::memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

void ArenaReset() {
  if (ArenaBase == nullptr) return;
  // The region stays reserved; its pages past the first huge page go back to the system.
  if (Arena.Committed > HugePage) ::madvise(ArenaBase + HugePage, Arena.Committed - HugePage, MADV_DONTNEED);
  ArenaFree.Next = ArenaBase + ArenaAlignment;
}

size_t ArenaBytesUsed() {
  return ArenaBase == nullptr ? 0 : static_cast<size_t>(ArenaFree.Next - ArenaBase) - ArenaAlignment;
}
