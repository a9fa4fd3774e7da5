// The tag count statistics: how many nodes of each kind, in the order of the kinds.
#include "diag/Diag.h"

void PutTagStats(ConsoleBuffer& out, const KindCounts& counts) {
  PutLineEnd(out);
  Put(out, "HTML Tag count statistics:");
  PutLineEnd(out);
  for (int kind = 0; kind < KindCount; ++kind) {
    if (counts[kind] <= 0) continue;
    // The count starts at the 14th character: no display name is longer than 12.
    Put(out, View(PadRight(TagDisplayName(static_cast<TagKind>(kind)), 12)));
    Put(out, " ");
    Put(out, View(IntToText(counts[kind])));
    PutLineEnd(out);
  }
}

void PrintTagStats(const DocNode* first) {
  KindCounts counts{};
  size_t depth = 0;
  for (const DocNode* node = first; node != nullptr; node = NextInWalk(node, depth)) ++counts[node->Kind];
  ConsoleBuffer out;
  PutTagStats(out, counts);
  FlushBuffer(out);
}
