// Workers and their handoffs: a detached thread per kind of job, a futex-backed atomic per
// handoff. The process's end takes the threads with it, so none is ever joined.
#include "common/Common.h"

#include <pthread.h>

namespace {

enum : uint32_t { Idle = 0, Asked = 1, Done = 2 };

void WaitFor(Handoff& h, uint32_t wanted) {
  uint32_t phase = h.Phase.load(std::memory_order_acquire);
  while (phase != wanted) {
    h.Phase.wait(phase, std::memory_order_acquire);
    phase = h.Phase.load(std::memory_order_acquire);
  }
}

void Set(Handoff& h, uint32_t phase) {
  h.Phase.store(phase, std::memory_order_release);
  h.Phase.notify_one();
}

}  // namespace

bool StartWorker(void* (*loop)(void*)) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, loop, nullptr) != 0) return false;
  pthread_detach(thread);
  return true;
}

void HandoffAsk(Handoff& h) { Set(h, Asked); }

void HandoffAwait(Handoff& h) {
  WaitFor(h, Done);
  h.Phase.store(Idle, std::memory_order_relaxed);
}

bool HandoffDoneYet(const Handoff& h) { return h.Phase.load(std::memory_order_acquire) == Done; }

void HandoffTake(Handoff& h) { WaitFor(h, Asked); }

void HandoffDone(Handoff& h) { Set(h, Done); }
