// The tree builder: turns the token stream into the document tree under a pseudo-root, with
// the end-tag handling, the mismatch warnings and the backtracking, and the PRE mode switch.
// The open blocks are CurBlock and its chain of parents; LastChild is CurBlock's last child,
// kept so that appending never walks a sibling list.
#include "reader/Reader.h"


namespace {

struct BuilderState {
  SourceReader Reader;  // its buffers are kept from load to load
  DocNode* PseudoRoot = nullptr;
  DocNode* CurBlock = nullptr;
  DocNode* LastChild = nullptr;
  TagKind PrevKind = 0;
};

BuilderState Builder;

// The open blocks are each the last child of their parent, so climbing from CurBlock costs
// one step per block.
DocNode* ParentOf(DocNode* block) { return const_cast<DocNode*>(block->Parent()); }

void AddNode(BuilderState& b) {
  SourceReader& r = b.Reader;
  const TagKind kind = r.TokKind;
  const size_t length = r.TokEnd - r.TokStart;
  const bool params = kind != KindText && length != 0;
  DocNode* node = NewDocNode(kind, LineCount(r), r.Scratch + r.TokStart, length, !LeafKinds[kind], params);
  if (r.TokCollapsed) node->Layout = static_cast<uint8_t>(node->Layout | DocNode::Collapsed);
  AppendChild(*b.CurBlock, b.LastChild, *node);
  b.LastChild = node;

  if (params) ParseParams(*node);
  if (!LeafKinds[kind]) {
    b.CurBlock = node;
    b.LastChild = nullptr;
  }
  if (node->Kind == KindPre) r.PreMode = true;
}

// Leaves CurBlock on the innermost open block of the end tag's kind, or ends the run.
void Backtrack(BuilderState& b, TagKind kind) {
  const std::string_view name = TagNames[kind];
  std::string line = "WARNING: Token mismatch on line ";
  line += View(IntToText(LineCount(b.Reader)));
  ConsoleLine(line);
  line = "Encountered a </";
  line += name;
  line += "> but the current block is a <";
  line += TagNames[b.CurBlock->Kind];
  line += ">";
  ConsoleLine(line);
  line = "attempting to backtrack back to a <";
  line += name;
  line += ">...";
  ConsoleLine(line);
  // The pseudo-root is no open block, not even for the unknown kind it carries.
  for (DocNode* block = b.CurBlock; block != b.PseudoRoot; block = ParentOf(block)) {
    if (block->Kind == kind) {
      ConsoleLine("Backtrack successful!");
      b.CurBlock = block;
      return;
    }
  }
  ConsoleLine("Backtrack unsuccessful! Halting.");
  EndProgram(ExitError);
}

void EndTag(BuilderState& b, TagKind kind) {
  if (LeafKinds[kind]) return;
  if (b.CurBlock == b.PseudoRoot) {
    ConsoleLine("Error - extra / somewhere");
    EndProgram(ExitError);
  }
  if (kind != b.CurBlock->Kind) Backtrack(b, kind);
  // Closing a block closes every block opened inside it; it is its parent's last child.
  b.LastChild = b.CurBlock;
  b.CurBlock = ParentOf(b.CurBlock);
  if (kind == KindPre) b.Reader.PreMode = false;
}

}  // namespace

const DocNode* LoadDocument(std::string_view sourceName) {
  BuilderState& b = Builder;
  b.PseudoRoot = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  b.CurBlock = b.PseudoRoot;
  b.LastChild = nullptr;
  b.PrevKind = KindUnknown;
  SourceReader& r = b.Reader;
  StartReading(r, sourceName);
  while (ReadToken(r)) {
    const TagKind kind = r.TokKind;
    if (r.IsEndTag) {
      EndTag(b, kind);
    } else if (kind != KindSpace || KeepSpaceKinds[b.PrevKind]) {
      AddNode(b);
    }
    b.PrevKind = kind;
  }
  StopReading(r);
  return b.PseudoRoot->FirstChild();
}
