// The tokenizer's steps on a cursor, for the reader's own files: the loader's token loop is
// made of them, and the tests compose the same steps into a stream of tokens. The cursor is
// the reader's hot state, copied into a local of its caller for the length of a loop.
//
// Conventions of the tokenizer (this header and Tokenizer.cpp):
// - Cursor: a function that takes a ScanCursor holds the state in it; one that takes only
//   the SourceReader finds it parked in the reader and the arena (Park) and leaves it there.
//   The cursor parks around every step of the second kind (another block, an escape spelled
//   out, a tag's parameter text, the arena's growth, a message) and resumes after it.
// - Sentinel: a zero byte lies at DataEnd, and every scan stops at a zero byte. When the
//   zero is at DataEnd the scan reads the next block (NextBlockAt) or, in the last block,
//   has met the end of the input; anywhere else it is a character of the file.
// - Slack: SourceBlockSlack bytes after the sentinel may be read, whatever they hold, so a
//   scan may load sixteen characters from anywhere up to the sentinel.
// - Pos: a scan works on a local pointer p and writes it back to Pos before every step that
//   uses the cursor's own (NextChar, another block, an escape) and when it ends. Whatever
//   moves Pos adds the line feeds it steps off to Lines; the text scans never step over one,
//   since a line feed stops them all.
// - Out: where the token's next character goes, in the arena's free space. The text scans
//   store on the room that every block read leaves (Reader.h), which covers all the block
//   holds; the tag scan of Tokenizer.cpp makes its own (RoomForBlock). TokenSlack bytes more
//   let a store move sixteen characters at once and hold the zero byte that ends a token.
//   Out is always just past the last character kept, where that zero byte goes.
#pragma once

#include "common/Moves.h"
#include "reader/Reader.h"
#include "reader/TagNameTables.h"

#include <bit>
#include <cstring>

/// The reader's hot state, copied out of the reader and the arena into a local of the loop
/// that scans with it.
struct ScanCursor {
  const char* Pos = nullptr;      // the current character (the reader's Pos)
  const char* DataEnd = nullptr;  // the end of the block's characters
  char* Out = nullptr;            // where the token's next character goes
  char* Free = nullptr;           // the arena's free space (ArenaFree.Next)
  char* Limit = nullptr;          // its end (ArenaFree.Limit)
  uint16_t Lines = 0;             // line feeds before Pos (LinesBefore)
};

/// The state parked in the reader and the arena, as a cursor.
inline ScanCursor Resume(const SourceReader& r) {
  return ScanCursor{r.Pos, r.DataEnd, r.Out, ArenaFree.Next, ArenaFree.Limit, r.LinesBefore};
}
/// Parks the cursor's state in the reader and the arena, for a step that uses theirs.
inline void Park(const ScanCursor& c, SourceReader& r) {
  r.Pos = c.Pos;
  r.LinesBefore = c.Lines;
  r.Out = c.Out;
  ArenaFree.Next = c.Free;
  ArenaFree.Limit = c.Limit;
}

// ---------------------------------------------------------------------------------------------
// Character classes (the tag names' tables are in TagNameTables.h)

namespace tokenizer {

enum : uint8_t {
  WhiteClass = 1,  // line feed, carriage return, blank
  TextStop = 2,    // ends a run of text characters in normal mode
  ZeroClass = 4,   // the zero byte: a character of the file, or the sentinel at DataEnd
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : {'\n', '\r', ' '}) classes[c] |= WhiteClass | TextStop;
  for (unsigned char c : {'<', '&', '\0'}) classes[c] |= TextStop;
  classes[0] |= ZeroClass;
  return classes;
}
inline constexpr std::array<uint8_t, 256> Classes = MakeClasses();

inline uint8_t ClassOf(char c) { return Classes[static_cast<uint8_t>(c)]; }
inline bool IsWhite(char c) { return (ClassOf(c) & WhiteClass) != 0; }

}  // namespace tokenizer

/// With Cur on "<": true when the tag is the end tag of `kind` spelled as it is mostly written
/// ("</TD>"); Cur is then on its ">". Reading eight characters past the "</" is safe: the
/// sentinel, which no name holds, ends the match, and the block's slack lies past it.
inline bool TakeEndTagOf(ScanCursor& c, TagKind kind) {
  using namespace tokenizer;
  const char* p = c.Pos + 2;
  uint64_t word = 0;
  std::memcpy(&word, p, sizeof word);
  const EndTagWord& end = EndTagWords[kind];
  if (c.Pos[1] != '/' || (word & end.Mask) != end.Key) return false;
  c.Pos = p + TagNames[kind].size();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The steps of the parked state (Tokenizer.cpp)

/// Makes room for `count` characters and the slack from Out on; the arena's free space grows
/// in place, and Out stays where it is.
void GrowOut(SourceReader& reader, size_t count);
/// With Cur on "&": reads the escape a character at a time up to its ";", where Cur stays,
/// and stores the character it stands for at Out, which stays; ends the run on one that is
/// not lt, gt or amp.
void DecodeEscapeSlowly(SourceReader& reader);
/// TakeTagName for the names the quick scan leaves: eight characters or more (`lo` keys the
/// first eight, from `name` on), or cut by the block's end or a line feed; sets IsEndTag.
TagKind TakeTagNameAside(SourceReader& reader, const char* name, uint64_t lo, size_t length, bool isEndTag);
/// Steps over the blanks after a tag's name, across blocks.
void SkipBlanks(SourceReader& reader);
/// With Cur on a tag's parameter text (not its ">"): takes the rest of the tag to Out raw,
/// puts a zero byte after it (Out stays on that byte) and steps past its ">". A tag that the
/// input ends in ends there, as if ">" followed.
void TakeTagRest(SourceReader& reader);

// ---------------------------------------------------------------------------------------------
// Short tags: most parameter texts are a few words that lie whole in the block. One scan finds
// the ">", counts the line feeds and marks the separators of the words, and the parameter
// records are made from those marks; the rest take TakeTagRest and ParseParams.

/// Characters a short tag's parameter text has at most: its marks fit one 64-bit word.
inline constexpr size_t ShortTagMax = 63;

/// What the scan of a short tag's parameter text found.
struct ShortTagText {
  size_t Length = 0;        // characters before the ">", at most ShortTagMax
  uint64_t Separators = 0;  // bit i: character i is a blank, "=", line feed or carriage return
  uint32_t Feeds = 0;       // line feeds among the characters
};

/// The arena room a short tag takes after its references: its text stored sixteen characters
/// at a time (64), its words (at most 32, four bytes of zero and alignment each over their
/// characters), a record per name, the sixteen bytes a word's store may write past its end and
/// the sixteen a word's key may read past its text's 64.
inline constexpr size_t ShortTagRoom = 64 + (ShortTagMax + 32 * 4) + 32 * sizeof(TagParam) + 16 + 16;

/// Builds the parameter list of a short tag's text, `length` characters at `text` whose
/// separators `separators` marks, at `free` (room made: ShortTagRoom from the text on), and
/// moves free past it; returns the list's reference, 0 for none. The list is ParseParams's.
ArenaRef ParamsOfShortText(char*& free, const char* text, size_t length, uint64_t separators);

// ---------------------------------------------------------------------------------------------
// The steps of the cursor

/// Reads the next block; called with Pos at DataEnd, in a block that is not the last.
[[gnu::always_inline]] inline void NextBlock(ScanCursor& c, SourceReader& r) {
  Park(c, r);
  ReadNextBlock(r);
  c = Resume(r);
}

/// True when every character of the file has been taken.
inline bool AtEnd(const ScanCursor& c, const SourceReader& r) { return c.Pos == c.DataEnd && r.LastBlock; }
/// The number of line feeds made current so far (the current character included), modulo
/// 65536: the line of a node made now.
inline uint16_t LineCount(const ScanCursor& c) { return static_cast<uint16_t>(c.Lines + (*c.Pos == '\n' ? 1 : 0)); }

/// Makes the next character current.
inline void NextChar(ScanCursor& c, SourceReader& r) {
  if (c.Pos == c.DataEnd) return;  // every further step yields 0
  if (*c.Pos == '\n') ++c.Lines;
  ++c.Pos;
  if (c.Pos == c.DataEnd && !r.LastBlock) NextBlock(c, r);
}
/// NextChar from a current character that is neither a line feed nor the end of the block's
/// characters (a ">", say).
inline void StepOver(ScanCursor& c, SourceReader& r) {
  ++c.Pos;
  if (c.Pos == c.DataEnd && !r.LastBlock) NextBlock(c, r);
}

/// A scan at `p` met a zero byte: when it is the sentinel of a block that is not the last,
/// the next block is read and p moves to its start (true); a zero of the file, or the end of
/// the input, leaves both as they are (false).
inline bool NextBlockAt(ScanCursor& c, SourceReader& r, const char*& p) {
  if (p != c.DataEnd || r.LastBlock) return false;
  c.Pos = p;
  NextBlock(c, r);
  p = c.Pos;
  return true;
}

/// Room for `count` more characters, the slack of a run store and the zero byte after them.
/// Out may lie past Limit (a text's node is aimed before the room is made), hence the signed
/// comparison.
inline void RoomForChars(ScanCursor& c, SourceReader& r, size_t count) {
  if (c.Limit - c.Out < static_cast<ptrdiff_t>(count + TokenSlack)) {
    Park(c, r);
    GrowOut(r, count);
    c = Resume(r);
  }
}
/// Room for what is left of the block from p on: a run of source characters never yields
/// more characters than it holds, so the stores until the next block check nothing.
inline void RoomForBlock(ScanCursor& c, SourceReader& r, const char* p) {
  RoomForChars(c, r, static_cast<size_t>(c.DataEnd - p));
}

/// Runs come from the block, whose slack makes reading up to 15 characters past a run safe,
/// and the token area keeps as many to spare: runs move sixteen characters at a time.
inline void StoreRun(ScanCursor& c, const char* from, size_t count) {
  MoveBlocks16(c.Out, from, count);
  c.Out += count;
}

/// With Cur on "&": decodes one escape to Out, keeps it and steps past its ";". The three
/// escapes, whole in the block (so with no line feed in them), are decoded where they stand,
/// and Cur may then be the sentinel at DataEnd: the text scans read the next block there. The
/// rest, and those cut by the block's end, a character at a time.
inline void TakeEscape(ScanCursor& c, SourceReader& r) {
  const char* p = c.Pos;
  if (c.DataEnd - p > 4) {
    const auto folded = [p](int i) { return static_cast<char>(p[i] | 0x20); };  // letters only
    char decoded = 0;
    const char* last = p + 3;
    if (p[3] == ';') {
      if (folded(2) == 't') decoded = folded(1) == 'l' ? '<' : folded(1) == 'g' ? '>' : 0;
    } else if (p[4] == ';' && folded(1) == 'a' && folded(2) == 'm' && folded(3) == 'p') {
      decoded = '&';
      last = p + 4;
    }
    if (decoded != 0) {
      *c.Out++ = decoded;
      c.Pos = last + 1;
      return;
    }
  }
  Park(c, r);
  DecodeEscapeSlowly(r);
  c = Resume(r);
  ++c.Out;
  NextChar(c, r);
}

/// Steps over a run of the character `ch`, across blocks.
template <char ch>
inline void SkipEvery(ScanCursor& c, SourceReader& r) {
  const char* p = c.Pos;
  for (;;) {
    while (*p == ch) ++p;
    if (*p == '\0' && NextBlockAt(c, r, p)) continue;
    break;
  }
  c.Pos = p;
}

/// SkipWhite from a white character on.
inline bool SkipWhiteRun(ScanCursor& c, SourceReader& r) {
  const char* p = c.Pos;
  bool blank = false;
  for (;;) {
    const char ch = *p;
    if (ch == ' ') {
      blank = true;
    } else if (ch == '\n') {
      blank = false;
      ++c.Lines;
    } else if (ch != '\r') {
      if (ch == '\0' && NextBlockAt(c, r, p)) continue;
      break;
    }
    ++p;
  }
  c.Pos = p;
  return blank;
}

/// Normal mode, between tokens: steps over white space; true when a blank came after its last
/// line feed (a space token).
inline bool SkipWhite(ScanCursor& c, SourceReader& r) {
  // Most white space between tokens is one blank or one line end before a printing character
  // (so one within the block): stepped over here.
  const char* p = c.Pos;
  const auto printing = [](char next) { return static_cast<uint8_t>(next) > ' '; };
  if (p[0] == ' ' && printing(p[1])) {
    c.Pos = p + 1;
    return true;
  }
  if (p[0] == '\r' && p[1] == '\n' && printing(p[2])) {
    ++c.Lines;
    c.Pos = p + 2;
    return false;
  }
  const char ch = *p;
  return (ch == ' ' || ch == '\n' || ch == '\r') && SkipWhiteRun(c, r);
}

namespace tokenizer {

// Copies the source from p on to `out` up to the first character that TakeText must look at:
// a stop character other than a blank, or a blank followed by white space or a zero; p and
// `out` move alike. Sixteen characters at a time: each group is stored whole as it is scanned
// (the token area keeps as many to spare), the block's slack makes reading past the sentinel
// safe, and the sentinel stops the scan. The scan looks for the line feed, the carriage
// return and the zero as any character up to a carriage return, and for white space after a
// blank as any character up to a blank, so it also stops at the other control characters
// (tabs, mostly), which TakeText steps over.
inline void CopyPlainText(const char*& p, char*& out) {
  const Block16 lt = Splat16('<');
  const Block16 amp = Splat16('&');
  const Block16 lastHard = Splat16('\r');  // the zero and the line feed lie below it
  const Block16 blank = Splat16(' ');       // so do the other white characters
  const char* from = p;
  char* to = out;
  for (;;) {
    const Block16 v = Load16(from);
    const Block16 n = Load16(from + 1);
    Store16(to, v);
    const Block16 hard = Or16(Or16(Equal16(v, lt), Equal16(v, amp)), AtMost16(v, lastHard));
    const Block16 soft = And16(Equal16(v, blank), AtMost16(n, blank));
    if (const uint32_t mask = Mask16(Or16(hard, soft)); mask != 0) {
      const int k = std::countr_zero(mask);
      p = from + k;
      out = to + k;
      return;
    }
    from += 16;
    to += 16;
  }
}

}  // namespace tokenizer

/// Normal mode: takes a text run up to a "<" or the end of the input to Out, each run of
/// white space as one blank.
/// Where the source already reads as its collapsed text (words with single blanks between
/// them) it is copied as it is scanned; the characters at which the scan stops and that stand
/// for themselves are already stored, and only stepped over. Out is kept in a local while the
/// scan stays in the block. The room is the block's: a run never yields more characters than
/// it holds.
inline void TakeText(ScanCursor& c, SourceReader& r) {
  using namespace tokenizer;
  const char* p = c.Pos;
  char* out = c.Out;
  for (;;) {
    CopyPlainText(p, out);
    const char ch = *p;
    if (ch == '<') break;  // most runs end at a tag, asked first
    if (IsWhite(ch)) {  // next most at white space after a blank, or at a line end
      // A lone blank stands for itself (before a tab, say); p[1] is at most the sentinel at
      // DataEnd.
      if (ch == ' ' && (ClassOf(p[1]) & (WhiteClass | ZeroClass)) == 0) {
        ++p;
        ++out;
        continue;
      }
      *out++ = ' ';
      // The common line ends between two words (a line feed, after a blank or a carriage
      // return or both), stepped over here; each step is onto a blank or a carriage return,
      // so never past the sentinel, and the next character is a word's.
      const char* feed = ch == ' ' ? p + 1 : p;
      if (*feed == '\r') ++feed;
      if (*feed == '\n' && (ClassOf(feed[1]) & (WhiteClass | ZeroClass)) == 0) {
        ++c.Lines;
        p = feed + 1;
        if (*p == '<') break;
        continue;
      }
      c.Pos = p;
      c.Out = out;  // the room of a block read starts past the run's characters
      SkipWhiteRun(c, r);
      p = c.Pos;
      if (*p == '<' || AtEnd(c, r)) break;
    } else if ((ClassOf(ch) & TextStop) == 0 || (ch == '\0' && p != c.DataEnd)) {
      // A control character, or a zero byte of the file: a character like the others.
      ++p;
      ++out;
      continue;
    } else if (ch == '&') {
      c.Pos = p;
      c.Out = out;
      TakeEscape(c, r);
      p = c.Pos;
      out = c.Out;
    } else if (ch == '\0' && !r.LastBlock) {
      c.Pos = p;
      c.Out = out;
      NextBlock(c, r);
      p = c.Pos;
    } else {
      break;  // "<" or the end of the input
    }
  }
  c.Pos = p;
  c.Out = out;
}

namespace tokenizer {

// Copies the source from p on to `out` up to its first stop of preformatted mode (a line feed,
// a carriage return, a "<", a "&" or a zero); p and `out` move alike. Sixteen characters at a
// time, stored whole as they are scanned, as CopyPlainText does.
inline void CopyPreText(const char*& p, char*& out) {
  const char* from = p;
  char* to = out;
  for (;;) {
    const Block16 v = Load16(from);
    Store16(to, v);
    const Block16 stops = Or16(Or16(Or16(Equal16(v, Splat16('<')), Equal16(v, Splat16('&'))),
                                    Or16(Equal16(v, Splat16('\n')), Equal16(v, Splat16('\r')))),
                               Equal16(v, Splat16('\0')));
    if (const uint32_t mask = Mask16(stops); mask != 0) {
      const int k = std::countr_zero(mask);
      p = from + k;
      out = to + k;
      return;
    }
    from += 16;
    to += 16;
  }
}

}  // namespace tokenizer

/// Preformatted mode: takes characters up to a line feed, a carriage return, a "<" or the end
/// of the input, decoding escapes, on the block's room.
inline void TakePreRun(ScanCursor& c, SourceReader& r) {
  using namespace tokenizer;
  const char* p = c.Pos;
  for (;;) {
    CopyPreText(p, c.Out);
    const char ch = *p;
    if (ch == '&') {
      c.Pos = p;
      TakeEscape(c, r);
      p = c.Pos;
      continue;
    }
    if (ch == '\0') {
      if (p != c.DataEnd) {  // a zero byte of the file is a character like any other
        *c.Out++ = ch;
        ++p;
        continue;
      }
      if (!r.LastBlock) {
        c.Pos = p;
        NextBlock(c, r);
        p = c.Pos;
        continue;
      }
    }
    break;
  }
  c.Pos = p;
}

/// Preformatted mode: takes text to Out up to a "<", a line feed or the end of the input,
/// dropping carriage returns. Blanks and tabs stay; a line feed is a token of its own.
inline void TakePreText(ScanCursor& c, SourceReader& r) {
  for (;;) {
    SkipEvery<'\r'>(c, r);
    TakePreRun(c, r);
    const char ch = *c.Pos;
    if (ch == '<' || ch == '\n' || AtEnd(c, r)) break;
  }
}

/// With Cur on "<": steps over it, an end tag's "/", the name and the blanks after it, sets
/// isEndTag and returns the name's kind; Cur is then on the tag's parameter text, its ">" or
/// the end of the input.
/// A short name that lies in the block with no line feed in it (the common one) is keyed as
/// it is scanned, here; the others aside. Reading up to eight characters on is safe: the scan
/// stops at the sentinel, and the block's slack lies past it.
inline TagKind TakeTagName(ScanCursor& c, SourceReader& r, bool& isEndTag) {
  using namespace tokenizer;
  const char* p = c.Pos + 1;  // past the "<"; at most the sentinel
  isEndTag = *p == '/';
  p += isEndTag ? 1 : 0;
  uint64_t lo = 0;
  size_t length = 0;
  for (; length < 8; ++length) {
    const uint8_t ch = NameChars[static_cast<uint8_t>(p[length])];
    if (ch == 0) break;
    lo |= uint64_t{ch} << (8 * length);
  }
  const char* end = p + length;
  // Most names end at their ">", which is never the sentinel.
  if (length < 8 && *end == '>') {
    c.Pos = end;
    return FindShortKey(lo);
  }
  if (length == 8 || end >= c.DataEnd || *end == '\n') {
    Park(c, r);
    const TagKind kind = TakeTagNameAside(r, p, lo, length, isEndTag);
    c = Resume(r);
    isEndTag = r.IsEndTag;
    return kind;
  }
  // The blanks after the name; the reader's own steps only when they reach the end of a block
  // that is not the last.
  const char* rest = end;
  while (*rest == ' ') ++rest;
  c.Pos = rest;
  if (rest == c.DataEnd && !r.LastBlock) {
    Park(c, r);
    SkipBlanks(r);
    c = Resume(r);
  }
  return FindShortKey(lo);
}

namespace tokenizer {

// ScanShortTag a character at a time, for the texts with a control character, which the quick
// scan leaves to it.
inline bool ScanShortTagSlowly(const char* p, ShortTagText& tag) {
  uint64_t separators = 0;
  uint32_t feeds = 0;
  size_t length = 0;
  for (;; ++length) {
    if (length > ShortTagMax) return false;
    const char ch = p[length];
    if (ch == '>' || ch == '\0') break;
    if (ch == ' ' || ch == '=' || ch == '\n' || ch == '\r') separators |= uint64_t{1} << length;
    if (ch == '\n') ++feeds;
  }
  if (p[length] != '>') return false;
  tag = {length, separators, feeds};
  return true;
}

}  // namespace tokenizer

/// With p on a tag's parameter text: true when a ">" ends it within ShortTagMax characters
/// and no zero byte comes before (so it lies whole in the block), with what the scan found.
/// The quick scan takes the texts without a control character (most of them), sixteen
/// characters at a time: it stops at the ">" or at any character below a blank, after which
/// the text is scanned again a character at a time. Reading 64 characters on is safe: the
/// scan stops at the sentinel, and the block's slack lies past it.
inline bool ScanShortTag(const char* p, ShortTagText& tag) {
  const Block16 blank = Splat16(' ');
  uint64_t separators = 0;
  for (size_t at = 0; at < 64; at += 16) {
    const Block16 v = Load16(p + at);
    const Block16 blanks = Equal16(v, blank);
    const Block16 seps = Or16(blanks, Equal16(v, Splat16('=')));
    const Block16 stops = Or16(Equal16(v, Splat16('>')), AndNot16(blanks, AtMost16(v, blank)));
    separators |= uint64_t{Mask16(seps)} << at;
    if (const uint32_t stop = Mask16(stops); stop != 0) {
      const size_t length = at + static_cast<size_t>(std::countr_zero(stop));
      if (p[length] != '>') return tokenizer::ScanShortTagSlowly(p, tag);
      tag = {length, separators & ((uint64_t{1} << length) - 1), 0};
      return true;
    }
  }
  return false;
}

/// Copies a short tag's text (as ScanShortTag found it) to `to`, which has room for 64: the
/// text is moved in four moves of sixteen, the block's slack making the reads safe.
inline void CopyShortTag(char* to, const char* from) { MoveBlocks16(to, from, ShortTagMax + 1); }
