// The tag count statistics: how many nodes of each kind, in the order of the kinds.
#include "diag/Diag.h"

#include <array>

namespace {

using KindCounts = std::array<int32_t, KindCount>;

void CountKinds(KindCounts& counts, const DocNode* node) {
  size_t depth = 0;
  for (; node != nullptr; node = NextInWalk(node, depth)) ++counts[node->Kind];
}

}  // namespace

void PrintTagStats(const DocNode* first) {
  KindCounts counts{};
  CountKinds(counts, first);
  ConsoleBuffer out;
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
  FlushBuffer(out);
}
