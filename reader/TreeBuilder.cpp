// The tree builder: turns the token stream into the document tree under a pseudo-root, with
// the end-tag handling, the mismatch warnings and the backtracking, and the PRE mode switch.
// The open blocks are CurBlock and its chain of parents. The builder keeps where the next
// node's reference goes and which node it follows, so that appending never walks a sibling
// list nor asks whether the block has children yet. A block without a first-child slot is
// made with ChildAfter set, which comes off again if it is left without a child: of the open
// blocks only the innermost can be childless, since each of the others holds the next one.
#include "reader/Reader.h"
#include "driver/Console.h"

#include <cassert>
#include <cstring>

namespace {

// The reader's buffers are kept from load to load.
SourceReader Reader;

// Stand for the Layout of the last child of a block with a first-child slot that has no
// child yet, and for the slot of a block that has none.
uint8_t NoLastChild = 0;
ArenaRef NoSlot = 0;

// Where the next node goes: the open block, the slot for the next node's reference and the
// Layout of the node it follows. A local of LoadDocument whose address is never taken, so
// that it lives in registers: the node stores, through byte pointers, cannot touch it.
struct TreeCursor {
  DocNode* CurBlock = nullptr;
  ArenaRef CurBlockRef = 0;      // CurBlock's reference: the Link of each of its children
  ArenaRef* LinkSlot = nullptr;  // CurBlock's first-child slot, the Link of its last child,
                                 // or NoSlot while a block without a slot has no child
  uint8_t* LastLayout = nullptr; // the Layout of CurBlock's last child, or NoLastChild
};

// Makes `block`, a block just opened (or the pseudo-root), the one that receives the next
// nodes; it has no children yet. `slot`: its first-child slot, or NoSlot.
inline void EnterBlock(TreeCursor& t, DocNode* block, ArenaRef blockRef, ArenaRef* slot) {
  t.CurBlock = block;
  t.CurBlockRef = blockRef;
  t.LinkSlot = slot;
  t.LastLayout = &NoLastChild;
}

// CurBlock is about to be left: without a child, it has none after it either.
inline void LeaveChildless(TreeCursor& t) {
  if (t.LinkSlot == &NoSlot) t.CurBlock->Layout = static_cast<uint8_t>(t.CurBlock->Layout & ~DocNode::ChildAfter);
}

// The open blocks are each the last child of their parent, so climbing from CurBlock takes
// one step per block.
DocNode* ParentOf(DocNode* block) { return const_cast<DocNode*>(block->Parent()); }

// Makes the node, made last in its list, the last child of CurBlock; it returns the node's
// reference. A block without a slot finds its first child as the next record: nothing else
// is made between a block and its first child.
inline ArenaRef Attach(TreeCursor& t, DocNode* node) {
  assert(t.LinkSlot != &NoSlot || node == t.CurBlock + 1);
  const ArenaRef ref = RefOfNonNull(node);
  node->Link = t.CurBlockRef;
  *t.LinkSlot = ref;
  *t.LastLayout = static_cast<uint8_t>(*t.LastLayout & ~DocNode::LastInList);
  t.LinkSlot = &node->Link;
  t.LastLayout = &node->Layout;
  return ref;
}

// Makes the node the last child of CurBlock, and opens it when it is a block (one with a
// first-child slot).
inline void AddNode(TreeCursor& t, DocNode* node) {
  const ArenaRef ref = Attach(t, node);
  if ((node->Layout & DocNode::Container) != 0) EnterBlock(t, node, ref, &node->Refs()[0]);
}

// A node without text, parameters or children: a kept space, a line break of preformatted
// mode. It is the last child of CurBlock and opens nothing.
inline void AddLeaf(TreeCursor& t, TagKind kind, uint16_t line) {
  auto* node = static_cast<DocNode*>(ArenaAlloc(sizeof(DocNode)));
  node->Line = line;
  node->Kind = kind;
  node->Layout = DocNode::LastInList;
  Attach(t, node);
}

// Makes the node at `at` of the text run just taken to the arena after its room, on line
// `line`: `layout` is Collapsed for a run of normal mode, 0 for one of preformatted mode.
[[gnu::always_inline]] inline void AddTextNode(TreeCursor& t, SourceReader& r, char* at, uint8_t layout, uint16_t line) {
  char* const end = r.Out;
  *end = '\0';  // the room made for the scan holds it
  DocNode* node = PlaceDocNode(at, KindText, line, static_cast<uint8_t>(layout | DocNode::HasText), end);
  Attach(t, node);  // a text run opens nothing
}

// A start tag, with Cur after its name: its parameter text is taken to the arena after the
// room of its references. A tag with an empty name is a text node of that text.
[[gnu::always_inline]] inline void AddTag(TreeCursor& t, SourceReader& r, TagKind kind) {
  const bool hasChildren = !LeafKinds[kind];
  if (Cur(r) == '>') {
    // Most tags end with their name: no text and no parameters, so nothing is taken and the
    // node is only the record, a block's first child being the next one.
    auto* node = static_cast<DocNode*>(ArenaAlloc(sizeof(DocNode)));
    StepOver(r);
    node->Line = LineCount(r);
    node->Kind = kind;
    node->Layout = static_cast<uint8_t>(DocNode::LastInList |
                                        (hasChildren ? DocNode::Container | DocNode::ChildAfter : 0));
    const ArenaRef ref = Attach(t, node);
    if (hasChildren) EnterBlock(t, node, ref, &NoSlot);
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
  AddNode(t, node);
  if (kind == KindPre) r.PreMode = true;
}

// The innermost open block, from `block` out to the pseudo-root, of the end tag's kind, after
// the mismatch warning; ends the run when there is none.
[[gnu::noinline]] DocNode* Backtrack(DocNode* block, const DocNode* pseudoRoot, TagKind kind, uint16_t lineCount) {
  const std::string_view name = TagNames[kind];
  std::string line = "WARNING: Token mismatch on line ";
  line += View(IntToText(lineCount));
  ConsoleLine(line);
  line = "Encountered a </";
  line += name;
  line += "> but the current block is a <";
  line += TagNames[block->Kind];
  line += ">";
  ConsoleLine(line);
  line = "attempting to backtrack back to a <";
  line += name;
  line += ">...";
  ConsoleLine(line);
  // The pseudo-root is no open block, not even for the unknown kind it carries.
  for (; block != pseudoRoot; block = ParentOf(block)) {
    if (block->Kind == kind) {
      ConsoleLine("Backtrack successful!");
      return block;
    }
  }
  ConsoleLine("Backtrack unsuccessful! Halting.");
  EndProgram(ExitError);
}

[[gnu::always_inline]] inline void EndTag(TreeCursor& t, SourceReader& r, const DocNode* pseudoRoot, TagKind kind) {
  if (LeafKinds[kind]) return;
  if (t.CurBlock == pseudoRoot) {
    ConsoleLine("Error - extra / somewhere");
    EndProgram(ExitError);
  }
  LeaveChildless(t);
  if (kind != t.CurBlock->Kind) t.CurBlock = Backtrack(t.CurBlock, pseudoRoot, kind, LineCount(r));
  // Closing a block closes every block opened inside it; it is its parent's last child, so
  // its Link is the parent.
  DocNode* closed = t.CurBlock;
  const ArenaRef parentRef = closed->Link;
  t.CurBlock = reinterpret_cast<DocNode*>(ArenaAtNonNull(parentRef));
  t.CurBlockRef = parentRef;
  t.LinkSlot = &closed->Link;
  t.LastLayout = &closed->Layout;
  if (kind == KindPre) r.PreMode = false;
}

}  // namespace

const DocNode* LoadDocument(std::string_view sourceName) {
  DocNode* const pseudoRoot = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  TreeCursor t;
  EnterBlock(t, pseudoRoot, RefOfNonNull(pseudoRoot), &pseudoRoot->Refs()[0]);
  SourceReader& r = Reader;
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
        if (keepSpace) AddLeaf(t, KindSpace, r.LinesBefore);
        keepSpace = KeepSpaceKinds[KindSpace];
      }
      if (Cur(r) != '<') {
        if (AtEnd(r)) break;
        char* at = AimOutPastArena(r, sizeof(DocNode));
        TakeText(r);
        // White space came out as single blanks. Cur is a "<" or the end's zero, so on no
        // line feed: the line count is LinesBefore.
        AddTextNode(t, r, at, DocNode::Collapsed, r.LinesBefore);
        keepSpace = KeepSpaceKinds[KindText];
        if (Cur(r) != '<') break;  // TakeText stops at a "<" or the end of the input
      }
    } else {
      char* at = AimOutAtArena(r, sizeof(DocNode));
      TakePreText(r);
      if (r.Out != at + sizeof(DocNode)) {
        AddTextNode(t, r, at, 0, LineCount(r));
        keepSpace = KeepSpaceKinds[KindText];
        continue;
      }
      if (Cur(r) == '\n') {
        NextChar(r);
        AddLeaf(t, KindBr, LineCount(r));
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
      EndTag(t, r, pseudoRoot, kind);
    } else {
      AddTag(t, r, kind);
    }
    keepSpace = KeepSpaceKinds[kind];
  }
  LeaveChildless(t);
  StopReading(r);
  return pseudoRoot->FirstChild();
}
