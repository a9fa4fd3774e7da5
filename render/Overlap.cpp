// Rendering while loading: one worker, one render at a time, into one temporary file.
#include "render/Render.h"

#include <ctime>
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
  StartTreeGrowth();
  Overlap.Busy = true;
  HandoffAsk(Overlap.Job);
  return true;
}

bool FinishRenderWhileLoading(std::string_view outputName) {
  if (!Overlap.Busy) return false;
  // The output file can be made now: what the worker has written is copied while it writes
  // the rest. A failed render is rendered again, which starts the file afresh.
  CreateOutFile(OutputFile, outputName);  // its failures are reported as ever
  uint64_t copied = 0;
  bool copying = true;
  while (copying && !HandoffDoneYet(Overlap.Job)) {
    const uint64_t before = copied;
    copying = CopyIntoOutFile(OutputFile, TempFile.Fd, &copied);
    if (copying && copied == before) {
      const timespec pause{0, 100'000};
      nanosleep(&pause, nullptr);
    }
  }
  const int temp = AwaitOverlap();
  copying = copying && Overlap.Succeeded && CopyIntoOutFile(OutputFile, temp, &copied);
  ::close(temp);
  if (!copying) return false;  // the render done again reports what the copy met, as ever
  CloseOutFile(OutputFile);
  return true;
}

void AbandonRenderWhileLoading() {
  if (!Overlap.Busy) return;
  AbandonTreeGrowth();
  ::close(AwaitOverlap());
  EndTreeGrowth();
}
