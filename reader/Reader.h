// The HTML reader and the document model that every other module reads.
// In: the name of one HTML file. Out: its document tree, a list of top-level DocNodes whose
// parents lead to a pseudo-root of kind 0. Owns: the tree, its texts and parameter records,
// all in the arena and never changed after LoadDocument returns, and the reader's state for
// one load. Warnings and the fatal messages of loading go to the console channel.
#pragma once

#include <array>
#include <cstdint>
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

/// One parameter of a tag: name (never empty) and value (null when there is none).
struct TagParam {
  CText Name = nullptr;
  CText Value = nullptr;
  TagParam* Next = nullptr;
};

/// One node of the document tree.
struct DocNode {
  uint16_t Line = 0;           // the reader's line count when the node was made
  TagKind Kind = 0;
  DocNode* Parent = nullptr;   // the block open when it was made; the pseudo-root at the top
  DocNode* Next = nullptr;
  DocNode* FirstChild = nullptr;
  DocNode* PrevSibling = nullptr;
  CText Text = nullptr;        // decoded text of a text run, raw parameter text of a tag
  TagParam* Params = nullptr;  // parameters in the reverse of their written order
};

/// The text under which the diagnostics show a kind: "Unknown", "Space", "Text" or "<NAME>".
Str255 TagDisplayName(TagKind kind);

// ---------------------------------------------------------------------------------------------
// Source reader and tokenizer. The file is read in large blocks; the characters it yields are
// the file's bytes up to the size taken at open, a zero for every byte a short read left out,
// and zeros for ever once every character has been taken.

/// Bytes asked of the file in one block read; the token stream does not depend on it.
#ifdef BREVANT_SOURCE_BLOCK  // the fuzz build: tiny blocks, so that every token may straddle two
inline constexpr size_t SourceBlockSize = BREVANT_SOURCE_BLOCK;
#else
inline constexpr size_t SourceBlockSize = size_t{1} << 20;
#endif

/// The reader's state for one load: the open file, the block being read, the current
/// character, the line count, the mode and the token just read.
struct SourceReader {
  int Source = -1;                  // descriptor of the open file; -1 when closed
  std::string Name;                 // the upper-cased name, as failure reports show it
  int64_t SourceSize = 0;           // taken once, when the file is opened
  int64_t BlockTaken = 0;           // characters of the file before the current block
  char* Block = nullptr;            // SourceBlockSize + 1 bytes, kept from load to load
  const char* Pos = nullptr;        // the current character, Cur
  const char* DataEnd = nullptr;    // end of the block's characters; a zero byte lies there
  bool LastBlock = false;           // the block's characters end at SourceSize
  uint16_t LinesBefore = 0;         // line feeds before Pos, modulo 65536
  bool PreMode = false;             // preformatted mode, switched by the tree builder only
  char* Scratch = nullptr;          // where the token is assembled; grows, kept between loads
  size_t ScratchSize = 0;
  size_t TokStart = 0;              // the token's text is Scratch[TokStart, TokEnd)
  size_t TokEnd = 0;                // a zero byte follows the text of a text or tag token
  TagKind TokKind = 0;
  bool IsEndTag = false;
};

/// Opens the named file (upper-cased; resolved on the file system), sizes it, resets the
/// reader and makes the first character current. Failures end the run by the run-time rule.
void StartReading(SourceReader& reader, std::string_view name);
/// Closes the file.
void StopReading(SourceReader& reader);
/// Reads the next block of the file into the reader; called when Pos reaches DataEnd.
void ReadNextBlock(SourceReader& reader);

/// True when every character of the file has been taken (Taken > SourceSize).
inline bool AtEnd(const SourceReader& reader) {
  return reader.Pos == reader.DataEnd && reader.LastBlock;
}
/// The current character; 0 once AtEnd is true.
inline char Cur(const SourceReader& reader) { return *reader.Pos; }
/// Makes the next character of the file current.
inline void NextChar(SourceReader& reader) {
  if (reader.Pos == reader.DataEnd) return;  // every further step yields 0
  if (*reader.Pos == '\n') ++reader.LinesBefore;
  ++reader.Pos;
  if (reader.Pos == reader.DataEnd && !reader.LastBlock) ReadNextBlock(reader);
}
/// The number of line feeds made current so far (the current character included), modulo
/// 65536.
inline uint16_t LineCount(const SourceReader& reader) {
  return static_cast<uint16_t>(reader.LinesBefore + (*reader.Pos == '\n' ? 1 : 0));
}

/// With Cur on "&": decodes one escape into Scratch at TokEnd (TokEnd does not move) and
/// leaves Cur on its ";"; an escape other than lt, gt or amp ends the run with its message.
void ReadEscape(SourceReader& reader);
/// Reads the next token into TokKind, IsEndTag and Scratch; false when the input is exhausted.
bool ReadToken(SourceReader& reader);
/// The kind whose TagNames entry equals the upper-case name; 0 when none does, 2 when empty.
TagKind LookUpTagName(std::string_view upperName);

// ---------------------------------------------------------------------------------------------
// Tag parameters

/// Reads the next word of a tag's parameter text at `cursor` into `word` (quotes around it
/// left out) and moves `cursor` past it; false when no word is left.
bool ReadParamWord(const char*& cursor, CText& word);
/// Builds the node's parameter list from its Text, last written parameter first.
void ParseParams(DocNode& node);
/// The value of the named parameter in upper case, or the empty text; the parameter written
/// first in the tag wins.
Str255 FindParam(const TagParam* params, std::string_view name);

// ---------------------------------------------------------------------------------------------
// Tree builder

/// Loads the named file (an upper-cased name) and returns its first top-level node, or null.
/// Ends the program on the fatal errors of loading.
DocNode* LoadDocument(std::string_view sourceName);
