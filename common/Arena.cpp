// The arena of the document tree: one reserved region handed out front to back, committed in
// large steps, never freed in a run.
#include "common/Common.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/mman.h>

char* ArenaBase = nullptr;
alignas(CacheLine) ArenaSpace ArenaFree;
alignas(CacheLine) std::atomic<const char*> ArenaHandedOut{nullptr};

namespace {

struct ArenaState {
  size_t Reserved = 0;   // bytes of address space held from ArenaBase on
  size_t Committed = 0;  // bytes made usable so far
  bool Prefaulting = false;  // the prefault worker was asked for
};

alignas(CacheLine) ArenaState Arena;

// Committing in steps of whole huge pages lets the kernel back the tree with them: faulting
// in the pages of a large tree one by one costs more than building it.
constexpr size_t MaxReserve = size_t{16} << 30;  // 2^32 references of 4 bytes
constexpr size_t MinReserve = size_t{64} << 20;
constexpr size_t HugePage = size_t{2} << 20;
constexpr size_t CommitStep = size_t{32} << 20;
// Free space is handed out a huge page at a time, so that the prefault thread learns how far
// the tree has come. It keeps PrefaultLead bytes past that faulted in, zeroed by the kernel on
// another processor while this one builds the tree; it starts only once the tree passes
// PrefaultFrom, where the lead is a small part of the memory the document needs anyway.
constexpr size_t HandOutStep = HugePage;
constexpr size_t PrefaultLead = size_t{4} << 20;
constexpr size_t PrefaultFrom = size_t{32} << 20;

// The end of the region the prefault thread is asked to fault in, as an offset from ArenaBase.
alignas(CacheLine) std::atomic<size_t> PrefaultWanted{0};
size_t PrefaultStart = 0;  // where the worker begins: the free space's end when it started

void* Prefault(void*) {
  // Both set before the worker starts (the first request may already be past the start).
  char* const base = ArenaBase;
  size_t done = PrefaultStart;
  for (;;) {
    size_t want = PrefaultWanted.load(std::memory_order_acquire);
    while (want <= done) {
      PrefaultWanted.wait(want, std::memory_order_acquire);
      want = PrefaultWanted.load(std::memory_order_acquire);
    }
    // Faulting in never changes what a page holds, so racing the tree's own writes is harmless;
    // a failure only leaves the faults to the builder.
    ::madvise(base + done, want - done, MADV_POPULATE_WRITE);
    done = want;
  }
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
  size_t limit = (end + HandOutStep - 1) / HandOutStep * HandOutStep;
  if (limit + PrefaultLead > Arena.Committed) {
    size_t target = (limit + PrefaultLead + CommitStep - 1) / CommitStep * CommitStep;
    if (target > Arena.Reserved) target = Arena.Reserved;
    if (end > target) OutOfMemory();
    char* from = ArenaBase + Arena.Committed;
    const size_t length = target - Arena.Committed;
    if (length > 0) {
      if (::mprotect(from, length, PROT_READ | PROT_WRITE) != 0) OutOfMemory();
      ::madvise(from, length, MADV_HUGEPAGE);
    }
    Arena.Committed = target;
  }
  if (limit > Arena.Committed) limit = Arena.Committed;
  ArenaFree.Limit = ArenaBase + limit;
  if (end >= PrefaultFrom) {
    if (!Arena.Prefaulting) {
      Arena.Prefaulting = true;
      PrefaultStart = limit;
      PrefaultWanted.store(limit, std::memory_order_release);
      StartWorker(Prefault);  // without it the builder faults the pages in itself, as ever
    }
    const size_t want = std::min(limit + PrefaultLead, Arena.Committed);
    if (want > PrefaultWanted.load(std::memory_order_relaxed)) {
      PrefaultWanted.store(want, std::memory_order_release);
      PrefaultWanted.notify_one();
    }
  }
  char* p = ArenaFree.Next;
  ArenaHandedOut.store(p, std::memory_order_relaxed);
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
