// The tree dump: every node, indented by its depth, with its text and then its parameters
// one level deeper, before its subtree and its next sibling.
#include "diag/Diag.h"

#include <array>

namespace {

void DumpParams(ConsoleBuffer& out, size_t depth, const TagParam* param) {
  for (; param != nullptr; param = param->Next()) {
    PutBlanks(out, depth);
    Put(out, "(Param: ");  // no closing parenthesis
    PutCText(out, param->Name());
    if (param->Value() != nullptr) {
      Put(out, " = ");
      PutCText(out, param->Value());
    }
    PutLineEnd(out);
  }
}

}  // namespace

void PrintTreeDump(const DocNode* first) {
  ConsoleBuffer out;
  PutHeading(out, "HTML tree dump:");
  std::array<Str255, KindCount> names;
  for (int kind = 0; kind < KindCount; ++kind) names[kind] = TagDisplayName(static_cast<TagKind>(kind));
  for (TreeWalk walk = StartWalk(first); walk.Node != nullptr; NextEvent(walk)) {
    if (!walk.Entering) continue;
    const DocNode* node = walk.Node;
    PutBlanks(out, walk.Depth);
    Put(out, View(names[node->Kind]));
    if (node->Text() != nullptr) {
      Put(out, ": ");
      PutCText(out, node->Text());  // bytes unchanged, line breaks of a tag's text included
    }
    PutLineEnd(out);
    if (node->Params() != nullptr) DumpParams(out, walk.Depth + 1, node->Params());
  }
  FlushBuffer(out);
}
