// The HTML reader and the document model that every other module reads.
// In: the name of one HTML file. Out: its document tree, a list of top-level DocNodes whose
// parents lead to a pseudo-root of kind 0. Owns: the tree, its texts and parameter records,
// all in the arena and never changed after LoadDocument returns, and the reader's state for
// one load. Warnings and the fatal messages of loading go to the console channel.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Common.h"

/// What a node is: 0 unknown tag, 1 space, 2 text, 3 to 59 the tags of TagNames.
using TagKind = uint8_t;

/// Kinds with a meaning of their own beyond the table index.
enum : TagKind {
  KindUnknown = 0,
  KindSpace = 1,
  KindText = 2,
  KindHtml = 3,
  KindTitle = 4,
  KindBody = 5,
  KindH1 = 6,
  KindH8 = 13,
  KindP = 14,
  KindUl = 15,
  KindOl = 16,
  KindDl = 17,
  KindLi = 18,
  KindDd = 19,
  KindDt = 20,
  KindCenter = 40,
  KindPre = 42,
  KindBlockquote = 44,
  KindBr = 45,
  KindHr = 46,
  KindTable = 53,
  KindTr = 54,
  KindTd = 55,
  KindTh = 56,
  KindA = 58,
  KindBang = 59,
};

/// Number of kinds, 0 to 59.
inline constexpr int KindCount = 60;

/// The upper-case tag names indexed by kind; 0, 1 and 2 are empty.
inline constexpr std::array<std::string_view, KindCount> TagNames = {
    "",        "",      "",        "HTML",   "TITLE",   "BODY",      "H1",     "H2",
    "H3",      "H4",    "H5",      "H6",     "H7",      "H8",        "P",      "UL",
    "OL",      "DL",    "LI",      "DD",     "DT",      "ADDRESS",   "B",      "CITE",
    "DFN",     "DIR",   "EM",      "I",      "KBD",     "LISTING",   "PLAINTEXT", "S",
    "SAMP",    "STRIKE", "STRONG", "TT",     "U",       "VAR",       "XMP",    "CODE",
    "CENTER",  "NOBR",  "PRE",     "WBR",    "BLOCKQUOTE", "BR",     "HR",     "IMG",
    "FORM",    "INPUT", "ISINDEX", "SELECT", "OPTION",  "TABLE",     "TR",     "TD",
    "TH",      "MENU",  "A",       "!"};

static_assert(TagNames[KindTable] == "TABLE" && TagNames[KindBang] == "!",
              "tag table and kind constants disagree");

/// A set of kinds, indexed by kind.
using KindSet = std::array<bool, KindCount>;

namespace detail {
constexpr KindSet MakeKindSet(std::initializer_list<int> kinds) {
  KindSet set{};
  for (int k : kinds) set[k] = true;
  return set;
}
}  // namespace detail

/// Kinds that never receive children and whose end tags are ignored.
inline constexpr KindSet LeafKinds =
    detail::MakeKindSet({1, 2, 14, 18, 19, 20, 45, 46, 47, 49, 50, 52, 59});
/// Kinds after whose start or end tag a space token becomes a node.
inline constexpr KindSet KeepSpaceKinds =
    detail::MakeKindSet({21, 22, 23, 24, 26, 27, 28, 31, 32, 33, 34, 35, 36, 37, 39, 58});

/// One parameter of a tag: name (never empty) and value (null when there is none). The three
/// references are read through the members named like them.
struct TagParam {
  ArenaRef NameRef = 0;
  ArenaRef ValueRef = 0;
  ArenaRef NextRef = 0;

  /// The parameter's name.
  CText Name() const { return ArenaAt(NameRef); }
  /// Its value, or null.
  CText Value() const { return ArenaAt(ValueRef); }
  /// The parameter after it in the list, or null.
  const TagParam* Next() const { return reinterpret_cast<const TagParam*>(ArenaAt(NextRef)); }
};

/// One node of the document tree, a record of the arena of 8 bytes and what the node needs
/// after them: a reference to its first child (a block with a text), one to its parameters
/// (tags with a text) and its text, zero-terminated. A block without a text has no
/// first-child reference: its first child, when it has one, is the record made right after
/// it, since every node made while a block is open is its child and a block once left is
/// never entered again (ChildAfter says there is one). The last node of a sibling
/// list refers to its parent where the others refer to their next sibling, so Parent is
/// found from the end of the list: one step from the last child (every open block of the
/// tree builder, every ancestor a walk climbs to), a walk along the list from the others.
/// Only the tree builder changes a node once it is made (the tests that build trees by hand
/// aside).
struct DocNode {
  uint16_t Line = 0;    // the reader's line count when the node was made
  TagKind Kind = 0;
  uint8_t Layout = 0;   // which of the parts below the node has: the Has... bits
  ArenaRef Link = 0;    // the next sibling, or the parent when LastInList is set

  // Collapsed: the text holds no two blanks in a row (normal-mode text), so the renderer
  // need not look for them. Container: a kind that can have children; HasChildRef: it keeps
  // its first child's reference after the record; ChildAfter: it has none, and its first
  // child is the next record.
  enum : uint8_t {
    LastInList = 1,
    HasChildRef = 2,
    HasParamsRef = 4,
    HasText = 8,
    Collapsed = 16,
    Container = 32,
    ChildAfter = 64,
  };

  /// The next sibling in document order; null for the last node of a list.
  const DocNode* Next() const { return (Layout & LastInList) != 0 ? nullptr : At(Link); }
  /// The block open when the node was made; the pseudo-root at the top, null for it.
  const DocNode* Parent() const {
    const DocNode* node = this;
    while ((node->Layout & LastInList) == 0) node = At(node->Link);
    return At(node->Link);
  }
  /// The first node of the child list; null when there is none.
  const DocNode* FirstChild() const {
    if ((Layout & HasChildRef) != 0) return At(Refs()[0]);
    return (Layout & ChildAfter) != 0 ? this + 1 : nullptr;
  }
  /// Decoded text of a text run, raw parameter text of a tag; null when there is none.
  CText Text() const {
    return (Layout & HasText) != 0 ? reinterpret_cast<CText>(Refs() + RefCount()) : nullptr;
  }
  /// Text() of a text node, which keeps no references: its text lies right after the record.
  CText RunText() const { return (Layout & HasText) != 0 ? reinterpret_cast<CText>(this + 1) : nullptr; }
  /// Parameters in the reverse of their written order; null when there are none.
  const TagParam* Params() const {
    return (Layout & HasParamsRef) != 0
               ? reinterpret_cast<const TagParam*>(ArenaAt(Refs()[(Layout & HasChildRef) != 0 ? 1 : 0]))
               : nullptr;
  }

  /// The references that follow the record.
  ArenaRef* Refs() { return reinterpret_cast<ArenaRef*>(this + 1); }
  /// The same, read-only.
  const ArenaRef* Refs() const { return reinterpret_cast<const ArenaRef*>(this + 1); }
  /// How many references follow the record.
  int RefCount() const {
    return ((Layout & HasChildRef) != 0 ? 1 : 0) + ((Layout & HasParamsRef) != 0 ? 1 : 0);
  }
  /// The node a reference stands for.
  static const DocNode* At(ArenaRef ref) { return reinterpret_cast<const DocNode*>(ArenaAt(ref)); }
};

static_assert(sizeof(DocNode) == 8 && alignof(DocNode) <= ArenaAlignment, "DocNode is one 8-byte record");

/// A walk of a sibling list and everything below it in document order, one event at a time:
/// every node is entered, and a node that can have children (a Container) is left once its
/// children are done, even when it has none. The last node of a list leads to
/// its parent, so the walk keeps no stack: only the depth of the current node below the list
/// it began with.
struct TreeWalk {
  const DocNode* Node = nullptr;  // the current event's node; null once the walk is over
  bool Entering = true;           // the event enters Node (or leaves it)
  uint32_t Depth = 0;             // Node's depth below the first list: 0 for its nodes
};

/// A walk whose first event enters `first` (none when it is null).
inline TreeWalk StartWalk(const DocNode* first) { return TreeWalk{first, true, 0}; }
/// Moves the walk to its next event.
inline void NextEvent(TreeWalk& walk) {
  const DocNode* node = walk.Node;
  if (walk.Entering && (node->Layout & DocNode::Container) != 0) {
    if (const DocNode* child = node->FirstChild(); child != nullptr) {
      walk.Node = child;
      ++walk.Depth;
    } else {
      walk.Entering = false;
    }
    return;
  }
  if ((node->Layout & DocNode::LastInList) == 0) {
    walk.Node = DocNode::At(node->Link);
    walk.Entering = true;
  } else if (walk.Depth == 0) {
    walk.Node = nullptr;
  } else {
    walk.Node = DocNode::At(node->Link);
    walk.Entering = false;
    --walk.Depth;
  }
}

/// A node made in the arena with every link null: `text` (null or empty for none) is copied
/// after it; withChildren and withParams give it room for a first child and parameters.
inline DocNode* NewDocNode(TagKind kind, uint16_t line, const char* text, size_t length,
                           bool withChildren, bool withParams) {
  const bool hasText = text != nullptr && length > 0;
  const size_t refs = (withChildren ? 1u : 0u) + (withParams ? 1u : 0u);
  const size_t size = sizeof(DocNode) + refs * sizeof(ArenaRef) + (hasText ? length + 1 : 0);
  auto* node = static_cast<DocNode*>(ArenaAlloc(size));
  node->Line = line;
  node->Kind = kind;
  node->Layout = static_cast<uint8_t>(DocNode::LastInList |
                                      (withChildren ? DocNode::Container | DocNode::HasChildRef : 0) |
                                      (withParams ? DocNode::HasParamsRef : 0) |
                                      (hasText ? DocNode::HasText : 0));
  node->Link = 0;
  ArenaRef* slots = node->Refs();
  if (refs > 0) slots[0] = 0;
  if (refs > 1) slots[1] = 0;
  if (hasText) {
    char* to = reinterpret_cast<char*>(slots + refs);
    std::memcpy(to, text, length);
    to[length] = '\0';
  }
  return node;
}
/// Sets the head of the node's parameter list; the node must have been made withParams.
void SetParams(DocNode& node, const TagParam* first);

/// The text under which the diagnostics show a kind: "Unknown", "Space", "Text" or "<NAME>".
Str255 TagDisplayName(TagKind kind);

// ---------------------------------------------------------------------------------------------
// Source reader. The file is read in large blocks; the characters it yields are the file's
// bytes up to the size taken at open, a zero for every byte a short read left out, and zeros
// for ever once every character has been taken. The tokenizer's steps on these characters
// are the reader's own (Tokenizer.h).

/// Bytes asked of the file in one block read; the token stream does not depend on it.
#ifdef BREVANT_SOURCE_BLOCK  // the fuzz build: tiny blocks, so that every token may straddle two
inline constexpr size_t SourceBlockSize = BREVANT_SOURCE_BLOCK;
#else
inline constexpr size_t SourceBlockSize = size_t{256} << 10;
#endif
/// Bytes after the sentinel that a scan may read 16 at a time (their values never matter).
inline constexpr size_t SourceBlockSlack = 64;

// The arena room of a block. Every block read leaves room in the arena for all that the
// block's tokens can make, so that the loader makes the nodes of text runs, spaces and tags
// without a text, and the scans store a run's characters, without asking for room:
// RoomOfBlock of the block's characters, from the free space on, or from Out when a token's
// characters lie past it. Each token starts with RoomAtToken of the characters left in the
// block. A tag with a text asks for room of its own, and makes less than RoomPerSourceChar
// per character it takes, so that what it leaves still holds the rest of the block's room.

/// Room a store of a run may write past its characters (it moves sixteen at a time), the
/// zero byte after a token's text included.
inline constexpr size_t TokenSlack = 17;
/// Room per source character: no token makes more (the densest are below).
inline constexpr size_t RoomPerSourceChar = 12;
/// Room at every token's start beyond its characters' share: its stores and its last node.
inline constexpr size_t RoomSlack = 64;
/// What a block read of `chars` characters leaves: their room and a slack for the token cut
/// by the block's end.
constexpr size_t RoomOfBlock(size_t chars) { return RoomPerSourceChar * chars + 2 * RoomSlack; }
/// What every token starts with while `charsLeft` characters of the block are left.
constexpr size_t RoomAtToken(size_t charsLeft) { return RoomPerSourceChar * charsLeft + RoomSlack; }

namespace detail {
constexpr size_t Aligned(size_t n) { return (n + ArenaAlignment - 1) & ~(ArenaAlignment - 1); }
// The densest tokens, per character they take: a text run of one character (its record, the
// character and its zero byte); a space, a line break of preformatted mode, a tag without a
// text ("<P>"): one record each; a word of one character in a tag's text with the separator
// before it (its record, its copy with its zero byte, and the two characters in the tag's
// copy of its text); the head of a tag with a text, a block's with two references, and the
// zero byte of that text, over its "<", name, separator and ">".
static_assert(Aligned(sizeof(DocNode) + 2) <= RoomPerSourceChar, "a text run of one character");
static_assert(sizeof(DocNode) <= RoomPerSourceChar, "a space, a line break, a tag without a text");
static_assert(sizeof(TagParam) + Aligned(1 + 1) + 2 <= 2 * RoomPerSourceChar, "a word of a tag's text");
static_assert(sizeof(DocNode) + 2 * sizeof(ArenaRef) + ArenaAlignment <= 4 * RoomPerSourceChar, "a tag's head");
static_assert(RoomSlack >= TokenSlack + sizeof(DocNode) + ArenaAlignment, "a run's stores and its node fit the slack");
}  // namespace detail

/// The reader's state for one load: the open file, the block being read, the current
/// character, the line count and where the token being read goes. A token's
/// characters are assembled from Out on, in the arena's free space, after the room of the
/// node they will belong to.
struct SourceReader {
  FileHandle Source = NoFile;       // the open file's descriptor (HANDLE); NoFile when closed
  std::string Name;                 // the upper-cased name, as failure reports show it
  int64_t SourceSize = 0;           // taken once, when the file is opened (0 for a stream)
  bool IsStream = false;            // not a regular file: read until its end of file
  bool StreamEnded = false;         // the stream's end of file has been read
  int64_t BlockTaken = 0;           // characters of the file before the current block
  char* Block = nullptr;            // BlockCapacity + 1 bytes and the slack, kept
  size_t BlockCapacity = 0;         // at most SourceBlockSize; grown for a larger file
  const char* Pos = nullptr;        // the current character, Cur
  const char* DataEnd = nullptr;    // end of the block's characters; a zero byte lies there
  bool LastBlock = false;           // the block's characters end at SourceSize
  uint16_t LinesBefore = 0;         // line feeds before Pos, modulo 65536
  char* Out = nullptr;              // where the token's next character goes
  bool IsEndTag = false;            // the tag whose name was just taken is an end tag
};

/// Opens the named file (upper-cased; resolved on the file system), sizes it, resets the
/// reader and makes the first character current. Failures end the run through RunTimeFailure.
void StartReading(SourceReader& reader, std::string_view name);
/// Closes the file.
void StopReading(SourceReader& reader);
/// Reads the next block of the file into the reader; called when Pos reaches DataEnd.
void ReadNextBlock(SourceReader& reader);

/// Aims the token at the arena's free space, `room` bytes on, and returns that free space.
/// The room and the slack after it are made usable; the scans make room for what they store.
inline char* AimOutAtArena(SourceReader& reader, size_t room) {
  if (static_cast<size_t>(ArenaFree.Limit - ArenaFree.Next) < room + TokenSlack) ArenaRoom(room + TokenSlack);
  reader.Out = ArenaFree.Next + room;
  return ArenaFree.Next;
}

// ---------------------------------------------------------------------------------------------
// Tag parameters

/// Builds the node's parameter list from its Text, last written parameter first; the node
/// must have been made withParams.
void ParseParams(DocNode& node);
/// The lists of one load share the copies of the names they repeat: a load starts by
/// forgetting those of the one before (LoadDocument does), as must a caller of ParseParams
/// after ArenaReset.
void ForgetSharedNames();
/// The record of the named parameter (its name compared with a to z folded), or null; the
/// parameter written first in the tag wins.
const TagParam* FindParamRecord(const TagParam* params, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Tree builder

/// Loads the named file (an upper-cased name) and returns its first top-level node, or null.
/// Ends the program on the fatal errors of loading.
const DocNode* LoadDocument(std::string_view sourceName);
