// Rendering while loading: one worker, one render at a time, into one temporary file.
#include "render/Render.h"

#include <unistd.h>

namespace {

struct OverlapState {
  bool Started = false;  // the worker was asked for
  bool Running = false;  // it is there (the system may have refused it)
  bool Busy = false;     // a render was handed over and not yet waited for
  const DocNode* Root = nullptr;  // the job
  bool Succeeded = false;         // its result
  Handoff Job;
};

alignas(CacheLine) OverlapState Overlap;
alignas(CacheLine) OutFile TempFile;

void* OverlapLoop(void*) {
  for (;;) {
    HandoffTake(Overlap.Job);
    Overlap.Succeeded = RenderBesideLoad(TempFile, Overlap.Root);
    HandoffDone(Overlap.Job);
  }
}

// Waits for the render handed over; the temporary file's descriptor, which the caller closes.
int AwaitOverlap() {
  HandoffAwait(Overlap.Job);
  Overlap.Busy = false;
  const int fd = TempFile.Fd;
  TempFile.Fd = -1;
  return fd;
}

}  // namespace

bool StartRenderWhileLoading(std::string_view outputName, const DocNode* pseudoRoot) {
  if (!Overlap.Started) {
    Overlap.Started = true;
    Overlap.Running = StartWorker(OverlapLoop);
  }
  if (!Overlap.Running || Overlap.Busy) return false;
  if (!OpenTempOutFile(TempFile, outputName)) return false;
  Overlap.Root = pseudoRoot;
  TreeState.store(TreeGrowing, std::memory_order_release);
  Overlap.Busy = true;
  HandoffAsk(Overlap.Job);
  return true;
}

bool FinishRenderWhileLoading(std::string_view outputName) {
  if (!Overlap.Busy) return false;
  const int temp = AwaitOverlap();
  if (!Overlap.Succeeded) {
    ::close(temp);
    return false;
  }
  CreateOutFile(OutputFile, outputName);  // its failures are reported as ever
  const bool copied = CopyIntoOutFile(OutputFile, temp);
  ::close(temp);
  if (!copied) return false;  // the render done again reports what the copy met, as ever
  CloseOutFile(OutputFile);
  return true;
}

void AbandonRenderWhileLoading() {
  if (!Overlap.Busy) return;
  uint32_t growing = TreeGrowing;
  TreeState.compare_exchange_strong(growing, TreeAbandoned, std::memory_order_acq_rel);
  ::close(AwaitOverlap());
  TreeState.store(TreeComplete, std::memory_order_release);
}
