// The tag count statistics: how many nodes of each kind, in the order of the kinds.
#include "diag/Diag.h"

#include <array>

void PrintTagStats(const DocNode* first) {
  std::array<int32_t, KindCount> counts{};
  for (TreeWalk walk = StartWalk(first); walk.Node != nullptr; NextEvent(walk))
    if (walk.Entering) ++counts[walk.Node->Kind];
  ConsoleBuffer out;
  PutHeading(out, "HTML Tag count statistics:");
  for (int kind = 0; kind < KindCount; ++kind) {
    if (counts[kind] <= 0) continue;
    // The count starts at the 14th character: no display name is longer than 12.
    Put(out, View(PadRight(TagDisplayName(static_cast<TagKind>(kind)), 12)));
    Put(out, " ");
    Put(out, View(IntToText(counts[kind])));
    PutLineEnd(out);
  }
  FlushBuffer(out);
}
