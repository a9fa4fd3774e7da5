// The records of the document tree: the operations on them that are not inline in the
// reader's header.
#include "reader/Reader.h"

#include <ctime>
#include <sched.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

alignas(CacheLine) std::atomic<uint32_t> TreeState{TreeComplete};
alignas(CacheLine) const char* GrowingWalkClear = nullptr;

namespace {

template <typename T>
T LoadAcquire(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}

// The render has caught up with the loader: spin a little, then give the processor away,
// then sleep in short steps, so that a render waiting on a stalled load costs next to nothing.
void Backoff(unsigned& round) {
  ++round;
  if (round < 64) {
#if defined(__SSE2__)
    _mm_pause();
#endif
  } else if (round < 128) {
    sched_yield();
  } else {
    const timespec step{0, 50'000};
    nanosleep(&step, nullptr);
  }
}

// A render close behind the loader shares the cache lines the loader is writing, which slows
// both: the walk keeps this far behind what the arena has handed out (a lead that grows a
// huge page at a time) until the load ends.
constexpr size_t WalkLag = size_t{1} << 20;

bool TooClose(const DocNode* node) {
  const char* out = ArenaHandedOut.load(std::memory_order_relaxed);
  if (TreeState.load(std::memory_order_acquire) != TreeGrowing) {
    GrowingWalkClear = reinterpret_cast<const char*>(UINTPTR_MAX);  // the load is over
    return false;
  }
  if (reinterpret_cast<const char*>(node) + WalkLag > out) return true;
  GrowingWalkClear = out - WalkLag;
  return false;
}

}  // namespace

const DocNode* NextOfGrowing(const DocNode* node, const DocNode* parent) {
  for (unsigned round = 0; TooClose(node); Backoff(round)) {
  }
  for (unsigned round = 0;; Backoff(round)) {
    // The link is written before the bit is cleared, and never again after.
    if ((node->Bits(std::memory_order_acquire) & DocNode::LastInList) == 0) return DocNode::At(LoadAcquire(node->Link));
    const uint32_t state = TreeState.load(std::memory_order_acquire);
    if (state == TreeAbandoned) return nullptr;
    if (state == TreeComplete || (parent->Bits(std::memory_order_acquire) & DocNode::Closed) != 0) {
      // No sibling comes any more; one may have come before the close.
      return node->Next();
    }
  }
}

const DocNode* FirstChildOfGrowing(const DocNode* node) {
  if ((node->Bits() & DocNode::HasChildRef) == 0) return nullptr;
  for (unsigned round = 0;; Backoff(round)) {
    if (const ArenaRef first = LoadAcquire(node->Refs()[0]); first != 0) return DocNode::At(first);
    const uint32_t state = TreeState.load(std::memory_order_acquire);
    if (state == TreeAbandoned) return nullptr;
    if (state == TreeComplete || (node->Bits(std::memory_order_acquire) & DocNode::Closed) != 0)
      return DocNode::At(LoadAcquire(node->Refs()[0]));
  }
}

void SetParams(DocNode& node, const TagParam* first) {
  node.Refs()[(node.Layout & DocNode::HasChildRef) != 0 ? 1 : 0] = RefOf(first);
}

const DocNode* DocNode::PrevSibling() const {
  const DocNode* parent = Parent();
  if (parent == nullptr) return nullptr;
  const DocNode* prev = nullptr;
  for (const DocNode* n = parent->FirstChild(); n != this && n != nullptr; n = n->Next()) prev = n;
  return prev;
}
