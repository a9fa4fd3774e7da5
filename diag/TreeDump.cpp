// The tree dump: every node, indented by its depth, with its text and then its parameters
// one level deeper, before its subtree and its next sibling.
#include "diag/Diag.h"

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

void MakeDumpNames(DumpNames& names) {
  for (int kind = 0; kind < KindCount; ++kind) names[kind] = TagDisplayName(static_cast<TagKind>(kind));
}

void PutDumpHeading(ConsoleBuffer& out) {
  PutLineEnd(out);
  Put(out, "HTML tree dump:");
  PutLineEnd(out);
}

void PutDumpNode(ConsoleBuffer& out, const DocNode* node, size_t depth, const DumpNames& names) {
  PutBlanks(out, depth);
  Put(out, View(names[node->Kind]));
  if (node->Text() != nullptr) {
    Put(out, ": ");
    PutCText(out, node->Text());  // bytes unchanged, line breaks of a tag's text included
  }
  PutLineEnd(out);
  if (node->Params() != nullptr) DumpParams(out, depth + 1, node->Params());
}

void PrintTreeDump(const DocNode* first) {
  ConsoleBuffer out;
  PutDumpHeading(out);
  DumpNames names;
  MakeDumpNames(names);
  size_t depth = 0;
  for (const DocNode* node = first; node != nullptr; node = NextInWalk(node, depth)) PutDumpNode(out, node, depth, names);
  FlushBuffer(out);
}
