// Diagnostics while loading: one worker, one walk of the growing tree, two temporary files
// (the reports, and the hyperlinks until the walk ends, since they come after the statistics).
#include "diag/Diag.h"

#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

struct DiagOverlapState {
  bool Started = false;  // the worker was asked for
  bool Running = false;  // it is there (the system may have refused it)
  bool Busy = false;     // a walk was handed over and not yet waited for
  DiagChoice Choice;     // the job
  const DocNode* Root = nullptr;
  uint64_t Limit = 0;    // the most the temporary files may take
  bool Succeeded = false;  // its result
  Handoff Job;
};

alignas(CacheLine) DiagOverlapState Overlap;
alignas(CacheLine) OutFile Reports;
alignas(CacheLine) OutFile LinkList;

// The ancestors of a walk through a growing tree: a node's parent is known for certain only
// from the walk itself (its link is the parent only once its list is final). Nodes[d] is the
// parent of the nodes at depth d.
struct Ancestors {
  const DocNode** Nodes = nullptr;
  size_t Capacity = 0;
  bool Failed = false;  // out of memory: the walk ended early
};

bool SetAncestor(Ancestors& a, size_t depth, const DocNode* node) {
  if (depth >= a.Capacity) {
    const size_t capacity = a.Capacity == 0 ? 256 : a.Capacity * 2;
    auto* grown = static_cast<const DocNode**>(std::realloc(a.Nodes, capacity * sizeof(const DocNode*)));
    if (grown == nullptr) return false;
    a.Nodes = grown;
    a.Capacity = capacity;
  }
  a.Nodes[depth] = node;
  return true;
}

// NextInWalk through the growing tree, each step waiting until it is final.
const DocNode* NextInGrowingWalk(Ancestors& a, const DocNode* node, size_t& depth) {
  if (const DocNode* child = FinalFirstChild(node); child != nullptr) {
    if (!SetAncestor(a, depth + 1, node)) {
      a.Failed = true;
      return nullptr;
    }
    ++depth;
    return child;
  }
  for (;;) {
    if (const DocNode* next = FinalNext(node, a.Nodes[depth]); next != nullptr) return next;
    if (depth == 0) return nullptr;
    node = a.Nodes[depth--];
  }
}

// The worker's walk: false when anything failed (the reports are then printed as ever). A
// dump can be far larger than its document (deep nesting is indented on every line): past
// twice the source and some slack, the temporary file is given up on, since printing costs
// no disk.
constexpr uint64_t ReportsSlack = uint64_t{64} << 20;

bool WriteReports(const DiagChoice& choice, const DocNode* root, uint64_t limit) {
  ConsoleBuffer dump;
  dump.File = &Reports;
  ConsoleBuffer links;
  links.File = &LinkList;
  KindCounts counts{};
  DumpNames names;
  if (choice.Dump) {
    MakeDumpNames(names);
    PutDumpHeading(dump);
  }
  if (choice.Links) PutLinksHeading(links);
  Ancestors ancestors;
  if (!SetAncestor(ancestors, 0, root)) return false;
  size_t depth = 0;
  for (const DocNode* node = FinalFirstChild(root); node != nullptr; node = NextInGrowingWalk(ancestors, node, depth)) {
    if (choice.Dump) PutDumpNode(dump, node, depth, names);
    if (choice.Stats) ++counts[node->Kind];
    if (choice.Links) PutNodeLinks(links, node, choice.FullUrlsOnly);
    if (Reports.Flushed + LinkList.Flushed > limit) {
      ancestors.Failed = true;
      break;
    }
  }
  std::free(ancestors.Nodes);
  if (ancestors.Failed) return false;
  if (choice.Stats) PutTagStats(dump, counts);
  FlushBuffer(dump);
  if (FinishTempOutFile(Reports) != 0) return false;
  if (!choice.Links) return true;
  FlushBuffer(links);
  uint64_t copied = 0;
  return FinishTempOutFile(LinkList) == 0 && CopyIntoOutFile(Reports, LinkList.Fd, &copied) &&
         FinishTempOutFile(Reports) == 0;
}

void* DiagLoop(void*) {
  for (;;) {
    HandoffTake(Overlap.Job);
    Overlap.Succeeded = WriteReports(Overlap.Choice, Overlap.Root, Overlap.Limit);
    HandoffDone(Overlap.Job);
  }
}

// Waits for the walk handed over; the reports' descriptor, which the caller closes.
int AwaitOverlap() {
  HandoffAwait(Overlap.Job);
  Overlap.Busy = false;
  if (LinkList.Fd >= 0) ::close(LinkList.Fd);
  LinkList.Fd = -1;
  const int fd = Reports.Fd;
  Reports.Fd = -1;
  return fd;
}

}  // namespace

bool StartDiagnosticsWhileLoading(const DiagChoice& choice, const DocNode* pseudoRoot, int64_t sourceSize,
                                  std::string_view nearName) {
  if (!Overlap.Started) {
    Overlap.Started = true;
    Overlap.Running = StartWorker(DiagLoop);
  }
  if (!Overlap.Running || Overlap.Busy) return false;
  SkipConsoleBytes(0);
  if (!OpenTempOutFile(Reports, nearName)) return false;
  if (choice.Links && !OpenTempOutFile(LinkList, nearName)) {
    ::close(Reports.Fd);
    Reports.Fd = -1;
    return false;
  }
  Overlap.Choice = choice;
  Overlap.Root = pseudoRoot;
  Overlap.Limit = 2 * static_cast<uint64_t>(sourceSize) + ReportsSlack;
  StartTreeGrowth();
  Overlap.Busy = true;
  HandoffAsk(Overlap.Job);
  return true;
}

bool FinishDiagnosticsWhileLoading() {
  if (!Overlap.Busy) return false;
  // What the worker has written goes to the console while it writes the rest, the dump at
  // least: the statistics and the hyperlinks come at its end. Should the walk fail, the
  // reports are printed as ever, less what was shown already.
  uint64_t shown = 0;
  char buffer[OutBufferSize];
  while (!HandoffDoneYet(Overlap.Job)) {
    const uint64_t before = shown;
    ConsoleWriteFile(Reports.Fd, buffer, &shown);
    if (shown == before) {
      const timespec pause{0, 100'000};
      nanosleep(&pause, nullptr);
    }
  }
  const int fd = AwaitOverlap();
  if (!Overlap.Succeeded) {
    ::close(fd);
    SkipConsoleBytes(shown);
    return false;
  }
  ConsoleWriteFile(fd, buffer, &shown);
  ::close(fd);
  return true;
}

void AbandonDiagnosticsWhileLoading() {
  if (!Overlap.Busy) return;
  AbandonTreeGrowth();
  ::close(AwaitOverlap());
  SkipConsoleBytes(0);
  EndTreeGrowth();
}
