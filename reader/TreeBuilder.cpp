// The tree builder: turns the token stream into the document tree under a pseudo-root, with
// the end-tag handling, the mismatch warnings and the backtracking, and the PRE mode switch.
// The open blocks are CurBlock and its chain of parents. The builder keeps where the next
// node's reference goes, which node's Layout changes when it comes and how, so that
// appending never walks a sibling list nor asks whether the block has children yet.
#include "reader/Reader.h"
#include "driver/Console.h"

#include <cassert>
#include <cstring>

namespace {

struct BuilderState {
  SourceReader Reader;  // its buffers are kept from load to load
  DocNode* PseudoRoot = nullptr;
  DocNode* CurBlock = nullptr;
  ArenaRef CurBlockRef = 0;      // CurBlock's reference: the Link of each of its children
  ArenaRef* LinkSlot = nullptr;  // CurBlock's first-child slot, the Link of its last child,
                                 // or NoSlot
  uint8_t* LastLayout = nullptr; // the Layout of CurBlock's last child, or NoLastChild, or
                                 // CurBlock's own when it has no first-child slot
  uint8_t LayoutFlip = 0;        // the bit the next node flips there: LastInList off the last
                                 // child, ChildAfter on a block without a slot
  ArenaRef NoSlot = 0;           // stands for the slot of a block that has none
  uint8_t NoLastChild = 0;       // stands for the last child's Layout while there is none
};

BuilderState Builder;

// Makes `block`, a block just opened (or the pseudo-root), the one that receives the next
// nodes; it has no children yet.
inline void EnterBlock(BuilderState& b, DocNode* block, ArenaRef blockRef) {
  b.CurBlock = block;
  b.CurBlockRef = blockRef;
  if ((block->Layout & DocNode::HasChildRef) != 0) {
    b.LinkSlot = &block->Refs()[0];
    b.LastLayout = &b.NoLastChild;
  } else {
    b.LinkSlot = &b.NoSlot;
    b.LastLayout = &block->Layout;
    b.LayoutFlip = DocNode::ChildAfter;
  }
}

// The open blocks are each the last child of their parent, so climbing from CurBlock takes
// one step per block.
DocNode* ParentOf(DocNode* block) { return const_cast<DocNode*>(block->Parent()); }

// Makes the node, made last in its list, the last child of CurBlock; it returns the node's
// reference.
// A block without a slot finds its first child as the next record: nothing else is made
// between a block and its first child.
inline ArenaRef Attach(BuilderState& b, DocNode* node) {
  assert(b.LinkSlot != &b.NoSlot || node == b.CurBlock + 1);
  const ArenaRef ref = RefOfNonNull(node);
  node->Link = b.CurBlockRef;
  *b.LinkSlot = ref;
  *b.LastLayout = static_cast<uint8_t>(*b.LastLayout ^ b.LayoutFlip);
  b.LinkSlot = &node->Link;
  b.LastLayout = &node->Layout;
  b.LayoutFlip = DocNode::LastInList;
  return ref;
}

// Makes the node the last child of CurBlock, and opens it when it is a block.
void AddNode(BuilderState& b, DocNode* node) {
  const ArenaRef ref = Attach(b, node);
  if ((node->Layout & DocNode::Container) != 0) EnterBlock(b, node, ref);
}

// A node without text, parameters or children: a kept space, a line break of preformatted
// mode. It is the last child of CurBlock and opens nothing.
inline void AddLeaf(BuilderState& b, TagKind kind, uint16_t line) {
  auto* node = static_cast<DocNode*>(ArenaAlloc(sizeof(DocNode)));
  node->Line = line;
  node->Kind = kind;
  node->Layout = DocNode::LastInList;
  Attach(b, node);
}

// Makes the node at `at` of the text run just taken to the arena after its room, on line
// `line`: `layout` is Collapsed for a run of normal mode, 0 for one of preformatted mode.
[[gnu::always_inline]] inline void AddTextNode(BuilderState& b, char* at, uint8_t layout, uint16_t line) {
  SourceReader& r = b.Reader;
  *r.Out = '\0';  // the room made for the scan holds it
  DocNode* node = PlaceDocNode(at, KindText, line, static_cast<uint8_t>(layout | DocNode::HasText), r.Out);
  Attach(b, node);  // a text run opens nothing
}

// A start tag, with Cur after its name: its parameter text is taken to the arena after the
// room of its references. A tag with an empty name is a text node of that text.
void AddTag(BuilderState& b, TagKind kind) {
  SourceReader& r = b.Reader;
  const bool hasChildren = !LeafKinds[kind];
  if (Cur(r) == '>') {
    // Most tags end with their name: no text and no parameters, so nothing is taken and the
    // node is only the record, a block's first child being the next one.
    auto* node = static_cast<DocNode*>(ArenaAlloc(sizeof(DocNode)));
    StepOver(r);
    node->Line = LineCount(r);
    node->Kind = kind;
    node->Layout = static_cast<uint8_t>(DocNode::LastInList | (hasChildren ? DocNode::Container : 0));
    AddNode(b, node);
    if (kind == KindPre) r.PreMode = true;
    return;
  }
  const bool hasText = !AtEnd(r);
  const bool hasParams = hasText && kind != KindText;
  const uint8_t layout = static_cast<uint8_t>((hasChildren ? DocNode::Container | DocNode::HasChildRef : 0) |
                                              (hasParams ? DocNode::HasParamsRef : 0) |
                                              (hasText ? DocNode::HasText : 0));
  char* at = AimOutAtArena(r, sizeof(DocNode) + sizeof(ArenaRef) * ((hasChildren ? 1 : 0) + (hasParams ? 1 : 0)));
  // A block's first-child reference, the first after the record, starts null; ParseParams
  // sets the parameters' one. Where there is no reference the text overwrites the zero.
  std::memset(at + sizeof(DocNode), 0, sizeof(ArenaRef));
  [[maybe_unused]] const char* textStart = r.Out;
  TakeTagText(r);
  assert((r.Out != textStart) == hasText);
  auto* node = reinterpret_cast<DocNode*>(at);
  node->Line = LineCount(r);
  node->Kind = kind;
  node->Layout = static_cast<uint8_t>(layout | DocNode::LastInList);
  // The node ends after its references, where Out stayed, or after its text's zero byte.
  const auto size = static_cast<size_t>(r.Out + (hasText ? 1 : 0) - at);
  ArenaFree.Next = at + ((size + ArenaAlignment - 1) & ~(ArenaAlignment - 1));
  if (hasParams) ParseParams(*node);
  AddNode(b, node);
  if (kind == KindPre) r.PreMode = true;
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
  // Closing a block closes every block opened inside it; it is its parent's last child, so
  // its Link is the parent.
  DocNode* closed = b.CurBlock;
  const ArenaRef parentRef = closed->Link;
  b.CurBlock = reinterpret_cast<DocNode*>(ArenaAtNonNull(parentRef));
  b.CurBlockRef = parentRef;
  b.LinkSlot = &closed->Link;
  b.LastLayout = &closed->Layout;
  b.LayoutFlip = DocNode::LastInList;
  if (kind == KindPre) b.Reader.PreMode = false;
}

}  // namespace

const DocNode* LoadDocument(std::string_view sourceName) {
  BuilderState& b = Builder;
  b.PseudoRoot = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  EnterBlock(b, b.PseudoRoot, RefOfNonNull(b.PseudoRoot));
  SourceReader& r = b.Reader;
  StartReading(r, sourceName);
  // Whether a space token becomes a node, from the token before it.
  bool keepSpace = KeepSpaceKinds[KindUnknown];
  // Each token goes straight to where its node keeps it; spaces, line breaks and end tags
  // store nothing. In normal mode a space is followed by text, a tag or the end, and text by
  // a tag or the end, so one round takes them in that order without asking again.
  for (;;) {
    if (!r.PreMode) {
      if (SkipWhite(r)) {
        // Cur is past the white space, so on no line feed: the line count is LinesBefore.
        if (keepSpace) AddLeaf(b, KindSpace, r.LinesBefore);
        keepSpace = KeepSpaceKinds[KindSpace];
      }
      if (Cur(r) != '<') {
        if (AtEnd(r)) break;
        char* at = AimOutPastArena(r, sizeof(DocNode));
        TakeText(r);
        // White space came out as single blanks. Cur is a "<" or the end's zero, so on no
        // line feed: the line count is LinesBefore.
        AddTextNode(b, at, DocNode::Collapsed, r.LinesBefore);
        keepSpace = KeepSpaceKinds[KindText];
        if (Cur(r) != '<') break;  // TakeText stops at a "<" or the end of the input
      }
    } else {
      char* at = AimOutAtArena(r, sizeof(DocNode));
      TakePreText(r);
      if (r.Out != at + sizeof(DocNode)) {
        AddTextNode(b, at, 0, LineCount(r));
        keepSpace = KeepSpaceKinds[KindText];
        continue;
      }
      if (Cur(r) == '\n') {
        NextChar(r);
        AddLeaf(b, KindBr, LineCount(r));
        keepSpace = KeepSpaceKinds[KindBr];
        continue;
      }
      if (AtEnd(r)) break;
    }
    const TagKind kind = TakeTagName(r);
    if (r.IsEndTag) {
      // The end tag's text is not kept; most end tags have none.
      if (Cur(r) == '>') {
        StepOver(r);
      } else {
        AimOutAtArena(r, 0);
        TakeTagText(r);
      }
      EndTag(b, kind);
    } else {
      AddTag(b, kind);
    }
    keepSpace = KeepSpaceKinds[kind];
  }
  StopReading(r);
  return b.PseudoRoot->FirstChild();
}
