// The tree builder: turns the token stream into the document tree under a pseudo-root, with
// the end-tag handling, the mismatch warnings and the backtracking, and the PRE mode switch.
// The open blocks are CurBlock and its chain of parents. The builder keeps the node the next
// one follows, so that appending never walks a sibling list nor asks whether the block has
// children yet. A block's first child is the next record made after the block (its parameters,
// if any, in between): a block without a first-child slot is made with ChildAfter set, one
// with a slot gets that record's reference, and both come off again if it is left without a
// child. Of the open blocks only the innermost can be childless, since each of the others
// holds the next one.
#include "reader/Tokenizer.h"
#include "common/Console.h"

#include <cassert>
#include <cstring>

namespace {

// The reader's buffers are kept from load to load.
SourceReader Reader;

// Stands for the last child of a block that has none yet: appending a node writes its Link
// and Layout, and nothing reads them.
DocNode NoChild;

// Where the next node goes: the open block and the node it follows; a local of each mode's
// loop, as the scan cursor is.
struct TreeCursor {
  DocNode* CurBlock = nullptr;
  ArenaRef CurBlockRef = 0;      // CurBlock's reference: the Link of each of its children
  DocNode* Last = nullptr;       // CurBlock's last child, or NoChild
};

// Makes `block`, a block just opened (or the pseudo-root), the one that receives the next
// nodes; it has no children yet. A block with a first-child slot refers to `next`, where the
// next record will be made, as its first child.
inline void EnterBlock(TreeCursor& t, DocNode* block, ArenaRef blockRef, const char* next) {
  if ((block->Layout & DocNode::HasChildRef) != 0) block->Refs()[0] = RefOfNonNull(next);
  t.CurBlock = block;
  t.CurBlockRef = blockRef;
  t.Last = &NoChild;
}
// EnterBlock for a block made without a first-child slot, whose layout need not be read back.
inline void EnterSlotlessBlock(TreeCursor& t, DocNode* block, ArenaRef blockRef) {
  t.CurBlock = block;
  t.CurBlockRef = blockRef;
  t.Last = &NoChild;
}

// CurBlock is about to be left: without a child, it has none after it either.
inline void LeaveChildless(TreeCursor& t) {
  if (t.Last != &NoChild) return;
  DocNode* block = t.CurBlock;
  block->Layout = static_cast<uint8_t>(block->Layout & ~DocNode::ChildAfter);
  if ((block->Layout & DocNode::HasChildRef) != 0) block->Refs()[0] = 0;
}

// The open blocks are each the last child of their parent, so climbing from CurBlock takes
// one step per block.
DocNode* ParentOf(DocNode* block) { return const_cast<DocNode*>(block->Parent()); }

// Makes the node, made last in its list, the last child of CurBlock; it returns the node's
// reference. The first child is the next record made after its block, which already refers to
// it: nothing else is made in between.
inline ArenaRef Attach(TreeCursor& t, DocNode* node) {
  assert(t.Last != &NoChild || node == t.CurBlock->FirstChild());
  const ArenaRef ref = RefOfNonNull(node);
  node->Link = t.CurBlockRef;
  t.Last->Link = ref;
  t.Last->Layout = static_cast<uint8_t>(t.Last->Layout & ~DocNode::LastInList);
  t.Last = node;
  return ref;
}

// A record of `size` bytes (a multiple of ArenaAlignment) from the arena's free space, on the
// room the block's read left (Reader.h).
inline DocNode* NewRecord(ScanCursor& c, size_t size) {
  assert(static_cast<size_t>(c.Limit - c.Free) >= size);
  auto* node = reinterpret_cast<DocNode*>(c.Free);
  c.Free += size;
  return node;
}

// True when the arena holds the room a block read leaves (Reader.h) for the rest of the block:
// the loop of each mode starts every token with it.
[[maybe_unused]] inline bool HasBlockRoom(const ScanCursor& c) {
  return static_cast<size_t>(c.Limit - c.Free) >= RoomAtToken(static_cast<size_t>(c.DataEnd - c.Pos));
}

// Fills in the record of a node made last in its list; its references and text are the
// caller's.
inline void SetRecord(DocNode* node, TagKind kind, uint16_t line, uint8_t layout) {
  node->Line = line;
  node->Kind = kind;
  node->Layout = static_cast<uint8_t>(layout | DocNode::LastInList);
}

// Hands out the node at the free space that ends at `end`, rounded up to the alignment (the
// free space, like the arena's start, is aligned, so `end` itself is rounded).
inline void EndRecordAt(ScanCursor& c, char* end) {
  c.Free = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(end) + ArenaAlignment - 1) & ~uintptr_t{ArenaAlignment - 1});
}

// A node without text, parameters or children: a kept space, a line break of preformatted
// mode. It is the last child of CurBlock and opens nothing.
inline void AddLeaf(TreeCursor& t, ScanCursor& c, TagKind kind, uint16_t line) {
  DocNode* node = NewRecord(c, sizeof(DocNode));
  SetRecord(node, kind, line, 0);
  Attach(t, node);
}

// Makes the node at the free space of the text run just taken after its room, on line
// `line`: `layout` is Collapsed for a run of normal mode, 0 for one of preformatted mode.
inline void AddTextNode(TreeCursor& t, ScanCursor& c, uint8_t layout, uint16_t line) {
  char* const end = c.Out;
  // The block's room held the run's stores of sixteen and holds its zero byte.
  assert(c.Limit - end >= static_cast<ptrdiff_t>(TokenSlack));
  *end = '\0';
  auto* node = reinterpret_cast<DocNode*>(c.Free);
  SetRecord(node, KindText, line, static_cast<uint8_t>(layout | DocNode::HasText));
  EndRecordAt(c, end + 1);
  Attach(t, node);  // a text run opens nothing
}

// A start tag whose parameter text ScanShortTag found whole in the block, with Cur on that
// text: the node, its text and its parameters (made from the node's copy of the text) are
// made in one go, in room made for them all.
[[gnu::noinline]] DocNode* MakeShortTag(SourceReader& r, TagKind kind, const ShortTagText& tag) {
  // The ">" is read before the text's copy and its words are stored, which may touch any byte.
  const char* const after = r.Pos + tag.Length + 1;
  const bool endsBlock = after == r.DataEnd;
  const bool hasChildren = !LeafKinds[kind];
  const size_t head = sizeof(DocNode) + sizeof(ArenaRef) * (hasChildren ? 2 : 1);
  if (static_cast<size_t>(ArenaFree.Limit - ArenaFree.Next) < head + ShortTagRoom) ArenaRoom(head + ShortTagRoom);
  char* const at = ArenaFree.Next;
  auto* node = reinterpret_cast<DocNode*>(at);
  // The record but for its line, which is known after the ">".
  const int layout = (hasChildren ? DocNode::Container | DocNode::HasChildRef : 0) | DocNode::HasParamsRef | DocNode::HasText;
  node->Kind = kind;
  node->Layout = static_cast<uint8_t>(layout | DocNode::LastInList);
  ArenaRef* const paramsRef = node->Refs() + (hasChildren ? 1 : 0);
  char* const text = at + head;
  CopyShortTag(text, r.Pos);
  text[tag.Length] = '\0';
  char* free = text + ((tag.Length + ArenaAlignment) & ~(ArenaAlignment - 1));
  // A block's first-child reference starts null, as in MakeLongTag.
  node->Refs()[0] = 0;
  *paramsRef = ParamsOfShortText(free, text, tag.Length, tag.Separators);
  ArenaFree.Next = free;
  r.LinesBefore = static_cast<uint16_t>(r.LinesBefore + tag.Feeds);
  // Past the ">", which lies before the sentinel.
  r.Pos = after;
  if (endsBlock && !r.LastBlock) ReadNextBlock(r);
  node->Line = LineCount(Resume(r));
  return node;
}

// A start tag with parameter text that is not a short tag's, with Cur after its name: the text
// is taken to the arena after the room of its references, with the state parked, since the
// rest of the tag and its parameters are taken by the reader's and the arena's own steps. A
// tag with an empty name is a text node of that text. The node, when it is a block, has a
// first-child slot.
[[gnu::noinline]] DocNode* MakeLongTag(SourceReader& r, TagKind kind) {
  const bool hasChildren = !LeafKinds[kind];
  const bool hasText = !AtEnd(Resume(r), r);
  const bool hasParams = hasText && kind != KindText;
  char* at = AimOutAtArena(r, sizeof(DocNode) + sizeof(ArenaRef) * ((hasChildren ? 1 : 0) + (hasParams ? 1 : 0)));
  // A block's first-child reference, the first after the record, starts null; ParseParams
  // sets the parameters' one. Where there is no reference the text overwrites the zero.
  std::memset(at + sizeof(DocNode), 0, sizeof(ArenaRef));
  [[maybe_unused]] const char* textStart = r.Out;
  TakeTagRest(r);
  assert((r.Out != textStart) == hasText);
  auto* node = reinterpret_cast<DocNode*>(at);
  const int layout = (hasChildren ? DocNode::Container | DocNode::HasChildRef : 0) |
                     (hasParams ? DocNode::HasParamsRef : 0) | (hasText ? DocNode::HasText : 0);
  SetRecord(node, kind, LineCount(Resume(r)), static_cast<uint8_t>(layout));
  // The node ends after its references, where Out stayed, or after its text's zero byte.
  const auto size = static_cast<size_t>(r.Out + (hasText ? 1 : 0) - at);
  ArenaFree.Next = at + ((size + ArenaAlignment - 1) & ~(ArenaAlignment - 1));
  if (hasParams) ParseParams(*node);
  return node;
}

// A start tag with parameter text, with Cur after its name.
[[gnu::noinline]] DocNode* MakeTagWithText(SourceReader& r, TagKind kind) {
  ShortTagText tag;
  if (kind == KindText || !ScanShortTag(r.Pos, tag)) return MakeLongTag(r, kind);
  return MakeShortTag(r, kind, tag);
}

// The layout of the node of a start tag without a text, by kind: a block's first child is the
// next record made.
constexpr std::array<uint8_t, KindCount> MakePlainTagLayouts() {
  std::array<uint8_t, KindCount> layouts{};
  for (int kind = 0; kind < KindCount; ++kind)
    layouts[kind] = static_cast<uint8_t>(LeafKinds[kind] ? 0 : DocNode::Container | DocNode::ChildAfter);
  return layouts;
}
constexpr std::array<uint8_t, KindCount> PlainTagLayouts = MakePlainTagLayouts();

// A start tag, with Cur after its name.
inline void AddTag(TreeCursor& t, ScanCursor& c, SourceReader& r, TagKind kind) {
  if (*c.Pos == '>') {
    // Most tags end with their name: no text and no parameters, so nothing is taken and the
    // node is only the record, a block's first child being the next one.
    const uint8_t layout = PlainTagLayouts[kind];
    DocNode* node = NewRecord(c, sizeof(DocNode));
    StepOver(c, r);
    SetRecord(node, kind, LineCount(c), layout);
    const ArenaRef ref = Attach(t, node);
    if ((layout & DocNode::Container) != 0) EnterSlotlessBlock(t, node, ref);
  } else {
    Park(c, r);
    DocNode* node = MakeTagWithText(r, kind);
    c = Resume(r);
    const ArenaRef ref = Attach(t, node);
    if ((node->Layout & DocNode::Container) != 0) EnterBlock(t, node, ref, c.Free);
  }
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
  // The pseudo-root is no open block, whatever kind it carries.
  for (; block != pseudoRoot; block = ParentOf(block)) {
    if (block->Kind == kind) {
      ConsoleLine("Backtrack successful!");
      return block;
    }
  }
  ConsoleLine("Backtrack unsuccessful! Halting.");
  EndProgram(ExitError);
}

// Closes CurBlock, and with it every block opened inside it; it is its parent's last child, so
// its Link is the parent.
inline void CloseBlock(TreeCursor& t) {
  DocNode* closed = t.CurBlock;
  const ArenaRef parentRef = closed->Link;
  t.CurBlock = reinterpret_cast<DocNode*>(ArenaAtNonNull(parentRef));
  t.CurBlockRef = parentRef;
  t.Last = closed;
}

// An end tag, with Cur after its name. Its messages may end the run: the state is parked for
// them.
inline void EndTag(TreeCursor& t, ScanCursor& c, SourceReader& r, const DocNode* pseudoRoot, TagKind kind) {
  // The end tag's text is not kept; most end tags have none.
  if (*c.Pos == '>') {
    StepOver(c, r);
  } else {
    Park(c, r);
    AimOutAtArena(r, 0);
    TakeTagRest(r);
    c = Resume(r);
  }
  if (LeafKinds[kind]) return;
  LeaveChildless(t);
  // While the tree is built the pseudo-root carries a kind no tag has (RootKindWhileLoading),
  // so this one test also finds an end tag with no open block; the pseudo-root it changed is
  // never read after that ending.
  if (kind != t.CurBlock->Kind) [[unlikely]] {
    Park(c, r);
    if (t.CurBlock == pseudoRoot) {
      ConsoleLine("Error - extra / somewhere");
      EndProgram(ExitError);
    }
    t.CurBlock = Backtrack(t.CurBlock, pseudoRoot, kind, LineCount(c));
  }
  CloseBlock(t);
}


// The pseudo-root's kind while the tree is built: the kind of a space, which no tag has.
constexpr TagKind RootKindWhileLoading = KindSpace;

constexpr bool NoTagHasRootKind() {
  for (size_t slot = 0; slot < tokenizer::NameSlots; ++slot)
    if (tokenizer::NameSlotKinds[slot] == RootKindWhileLoading || tokenizer::ShortSlots[slot].Kind == RootKindWhileLoading)
      return false;
  return true;
}
static_assert(NoTagHasRootKind(), "a tag name finds the pseudo-root's kind");

// What preformatted mode hands back to the normal mode's loop.
struct PreformattedEnd {
  TreeCursor Tree;
  bool KeepSpace = false;  // from the PRE end tag
  bool InputEnded = false;
};

// Preformatted mode, from a PRE start tag on, with the reader's state parked: the tokens up to
// the PRE end tag, which ends the mode (a PRE start tag in it changes nothing), or to the end
// of the input. A loop of its own, so that the normal mode's loop neither keeps nor asks the
// mode; the cursors come in and go out by value.
[[gnu::noinline]] PreformattedEnd LoadPreformatted(TreeCursor t, SourceReader& r, const DocNode* pseudoRoot) {
  ScanCursor c = Resume(r);
  bool keepSpace = false;
  bool inputEnded = false;
  for (;;) {
    assert(HasBlockRoom(c));
    c.Out = c.Free + sizeof(DocNode);  // the text goes after its node's record
    TakePreText(c, r);
    if (c.Out != c.Free + sizeof(DocNode)) {
      AddTextNode(t, c, 0, LineCount(c));
      keepSpace = KeepSpaceKinds[KindText];
      continue;
    }
    if (*c.Pos == '\n') {
      NextChar(c, r);
      AddLeaf(t, c, KindBr, LineCount(c));
      keepSpace = KeepSpaceKinds[KindBr];
      continue;
    }
    if (AtEnd(c, r)) {
      inputEnded = true;
      break;
    }
    bool isEndTag = false;
    const TagKind kind = TakeTagName(c, r, isEndTag);
    keepSpace = KeepSpaceKinds[kind];
    if (isEndTag) {
      EndTag(t, c, r, pseudoRoot, kind);
      if (kind == KindPre) break;
    } else {
      AddTag(t, c, r, kind);
    }
  }
  Park(c, r);
  return {t, keepSpace, inputEnded};
}

}  // namespace

const DocNode* LoadDocument(std::string_view sourceName) {
  DocNode* const pseudoRoot = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  pseudoRoot->Kind = RootKindWhileLoading;
  TreeCursor t;
  SourceReader& r = Reader;
  StartReading(r, sourceName);
  ForgetSharedNames();
  // The reader's hot state in locals for the whole load (Tokenizer.h).
  ScanCursor c = Resume(r);
  EnterBlock(t, pseudoRoot, RefOfNonNull(pseudoRoot), c.Free);
  // Whether a space token becomes a node, from the token before it.
  bool keepSpace = KeepSpaceKinds[KindUnknown];
  // Each token goes straight to where its node keeps it; spaces, line breaks and end tags
  // store nothing. In normal mode a space is followed by text, a tag or the end, and text by
  // a tag or the end, so one round takes them in that order without asking again.
  for (;;) {
    assert(HasBlockRoom(c));
    // Many tags follow a tag at once.
    if (*c.Pos != '<') {
      if (SkipWhite(c, r)) {
        // Cur is past the white space, so on no line feed: the line count is Lines.
        if (keepSpace) AddLeaf(t, c, KindSpace, c.Lines);
        keepSpace = KeepSpaceKinds[KindSpace];
      }
      if (*c.Pos != '<') {
        if (AtEnd(c, r)) break;
        // The text goes after its node's record, on the block's room.
        c.Out = c.Free + sizeof(DocNode);
        TakeText(c, r);
        // White space came out as single blanks. Cur is a "<" or the end's zero, so on no
        // line feed: the line count is Lines.
        AddTextNode(t, c, DocNode::Collapsed, c.Lines);
        keepSpace = KeepSpaceKinds[KindText];
        if (*c.Pos != '<') break;  // TakeText stops at a "<" or the end of the input
      }
    }
    // Most end tags close the current block, in the spelling its end tag is mostly written in
    // (the pseudo-root's kind has none).
    if (const TagKind open = t.CurBlock->Kind; TakeEndTagOf(c, open)) {
      keepSpace = KeepSpaceKinds[open];
      StepOver(c, r);
      LeaveChildless(t);
      CloseBlock(t);
      continue;
    }
    bool isEndTag = false;
    const TagKind kind = TakeTagName(c, r, isEndTag);
    keepSpace = KeepSpaceKinds[kind];
    if (isEndTag) {
      EndTag(t, c, r, pseudoRoot, kind);  // a PRE end tag in normal mode changes no mode
    } else {
      AddTag(t, c, r, kind);
      if (kind != KindPre) [[likely]] continue;
      Park(c, r);
      const PreformattedEnd end = LoadPreformatted(t, r, pseudoRoot);
      c = Resume(r);
      t = end.Tree;
      keepSpace = end.KeepSpace;
      if (end.InputEnded) break;
    }
  }
  Park(c, r);
  LeaveChildless(t);
  StopReading(r);
  pseudoRoot->Kind = KindUnknown;
  return pseudoRoot->FirstChild();
}
