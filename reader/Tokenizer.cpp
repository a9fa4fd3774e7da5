// The tokenizer: text runs, spaces and tags from the source reader's characters. The scans
// read the block sixteen characters at a time, or one at a time against a table of the
// characters that stop them.
//
// Conventions of this file:
// - Sentinel: a zero byte lies at DataEnd, and every scan stops at a zero byte. When the
//   zero is at DataEnd the scan reads the next block (NextBlockAt) or, in the last block,
//   has met the end of the input; anywhere else it is a character of the file.
// - Slack: SourceBlockSlack bytes after the sentinel may be read, whatever they hold, so a
//   scan may load sixteen characters from anywhere up to the sentinel.
// - Pos: a scan works on a local pointer p and writes it back to Pos before every step that
//   uses the reader's own (NextChar, ReadNextBlock, an escape) and when it ends. Whatever
//   moves Pos adds the line feeds it steps off to LinesBefore; the text scans never step
//   over one, since a line feed stops them all.
// - Out: where the token's next character goes, in the arena's free space. A scan makes room
//   (RoomForBlock) for all the block has left before it stores, and again after every step
//   that may have read another block; TokenSlack bytes more let a store move sixteen
//   characters at once and hold the zero byte that ends a token. Out is always just past
//   the last character kept, where that zero byte goes.
#include "reader/Reader.h"
#include "driver/Console.h"

#include <cstring>
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
#include <emmintrin.h>
#endif

namespace {

enum : uint8_t {
  WhiteClass = 1,  // line feed, carriage return, blank
  TextStop = 2,    // ends a run of text characters in normal mode
  PreStop = 4,     // ends a run of text characters in preformatted mode
  ZeroClass = 8,   // the zero byte: a character of the file, or the sentinel at DataEnd
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : {'\n', '\r', ' '}) classes[c] |= WhiteClass | TextStop;
  for (unsigned char c : {'<', '&', '\0'}) classes[c] |= TextStop | PreStop;
  for (unsigned char c : {'\n', '\r'}) classes[c] |= PreStop;
  classes[0] |= ZeroClass;
  return classes;
}
constexpr std::array<uint8_t, 256> Classes = MakeClasses();

inline bool IsWhite(char c) { return (Classes[static_cast<uint8_t>(c)] & WhiteClass) != 0; }

// ---------------------------------------------------------------------------------------------
// Tag names: a table of the 57 names built at compile time, in which each has a slot of its
// own, keyed by the upper-case name packed into two words (a name of the table has at most
// ten characters, and none has a zero byte, so names of different lengths have different
// keys). The names are distinct, so the one equal entry is also the last equal one.

constexpr size_t NameSlots = 256;
constexpr size_t LongestName = 10;  // "BLOCKQUOTE"
constexpr size_t KeyBytes = 16;     // a longer name has no key: it is unknown

struct NameKey {
  uint64_t Lo = 0;  // characters 0 to 7, the first in the lowest byte
  uint64_t Hi = 0;  // characters 8 to 15
  constexpr bool operator==(const NameKey&) const = default;
};

// Adds the upper-case character at position `at` (below KeyBytes) of a name.
constexpr void AddToKey(NameKey& key, size_t at, char upper) {
  const uint64_t c = static_cast<uint8_t>(upper);
  if (at < 8) {
    key.Lo |= c << (8 * at);
  } else {
    key.Hi |= c << (8 * (at - 8));
  }
}

constexpr NameKey KeyOf(std::string_view upperName) {
  NameKey key;
  for (size_t i = 0; i < upperName.size() && i < KeyBytes; ++i) AddToKey(key, i, upperName[i]);
  return key;
}

constexpr size_t KeySlot(NameKey key, uint64_t factor) {
  return static_cast<size_t>(((key.Lo + key.Hi * 31u) * factor) >> 56) & (NameSlots - 1);
}

constexpr std::array<NameKey, KindCount> MakeNameKeys() {
  std::array<NameKey, KindCount> keys{};
  for (int kind = KindHtml; kind < KindCount; ++kind) keys[kind] = KeyOf(TagNames[kind]);
  return keys;
}
constexpr std::array<NameKey, KindCount> NameKeys = MakeNameKeys();  // 0, 1, 2: no name

// A factor that gives every name a slot of its own (found by a search over random odd
// factors), so that a lookup compares one slot; NamesDistinctAndFound below checks it.
constexpr uint64_t NameFactor = 0x53a1b5b254d6f493ull;

constexpr std::array<TagKind, NameSlots> MakeNameSlots() {
  std::array<TagKind, NameSlots> slots{};
  for (int kind = KindHtml; kind < KindCount; ++kind) slots[KeySlot(NameKeys[kind], NameFactor)] = static_cast<TagKind>(kind);
  return slots;
}
constexpr std::array<TagKind, NameSlots> NameSlotKinds = MakeNameSlots();  // 0 where no name is

// The kind of a name of `length` characters whose key is `key`. An empty slot holds kind 0,
// whose key is no name's.
constexpr TagKind FindKey(NameKey key, size_t length) {
  if (length == 0) return KindText;  // equals entries 0, 1 and 2; the last one wins
  if (length > LongestName) return KindUnknown;
  const TagKind kind = NameSlotKinds[KeySlot(key, NameFactor)];
  if (NameKeys[kind] == key) return kind;
  return KindUnknown;
}

// The names of fewer than eight characters again, each slot holding its name's low key word
// beside its kind: the first eight characters of a longer name hold no zero byte, so for a
// short name the low words alone decide, and its slot holds all the lookup compares.
struct ShortSlot {
  uint64_t Lo = 0;
  TagKind Kind = KindUnknown;
};

constexpr std::array<ShortSlot, NameSlots> MakeShortSlots() {
  std::array<ShortSlot, NameSlots> slots{};
  for (int kind = KindHtml; kind < KindCount; ++kind)
    if (TagNames[kind].size() < 8) slots[KeySlot(NameKeys[kind], NameFactor)] = {NameKeys[kind].Lo, static_cast<TagKind>(kind)};
  return slots;
}
constexpr std::array<ShortSlot, NameSlots> ShortSlots = MakeShortSlots();

// FindKey for a name of fewer than eight characters, whose key is `lo` alone.
constexpr TagKind FindShortKey(uint64_t lo, size_t length) {
  if (length == 0) return KindText;  // equals entries 0, 1 and 2; the last one wins
  const ShortSlot& slot = ShortSlots[KeySlot({lo, 0}, NameFactor)];
  return slot.Lo == lo ? slot.Kind : TagKind{KindUnknown};
}

constexpr bool ShortNamesFound() {
  for (int kind = KindHtml; kind < KindCount; ++kind) {
    const std::string_view name = TagNames[kind];
    if (name.size() < 8 && FindShortKey(KeyOf(name).Lo, name.size()) != kind) return false;
  }
  return FindShortKey(KeyOf("BLOCKQ").Lo, 6) == KindUnknown && FindShortKey(0, 0) == KindText;
}
static_assert(ShortNamesFound(), "short name table is not a faithful index of TagNames");

constexpr TagKind FindName(std::string_view upperName) { return FindKey(KeyOf(upperName), upperName.size()); }

constexpr bool NamesDistinctAndFound() {
  for (int kind = KindHtml; kind < KindCount; ++kind) {
    if (TagNames[kind].empty() || TagNames[kind].size() > LongestName) return false;
    if (FindName(TagNames[kind]) != kind) return false;
  }
  return true;
}
static_assert(NamesDistinctAndFound(), "tag name table is not a faithful index of TagNames");

// ---------------------------------------------------------------------------------------------
// The token area: the arena's free space, which grows in place. Every scan makes room, where
// it starts and after each step that may have read another block, for as many characters as
// the block has left: a run of source characters never yields more characters than it
// holds, so the stores in between check nothing.

// Makes room for `count` characters and the slack from Out on; the arena's free space
// grows, and Out stays where it is.
[[gnu::noinline]] void GrowOut(SourceReader& reader, size_t count) {
  ArenaRoom(static_cast<size_t>(reader.Out - ArenaFree.Next) + count + TokenSlack);
  reader.OutLimit = ArenaFree.Limit;
}

// Room for `count` more characters, the slack of a run store and the zero byte after them.
// Out may lie past OutLimit (AimOutPastArena), hence the signed comparison.
inline void RoomForChars(SourceReader& reader, size_t count) {
  if (reader.OutLimit - reader.Out < static_cast<ptrdiff_t>(count + TokenSlack)) GrowOut(reader, count);
}

// Room for what is left of the block from p on.
inline void RoomForBlock(SourceReader& reader, const char* p) {
  RoomForChars(reader, static_cast<size_t>(reader.DataEnd - p));
}

// Runs come from the block, whose slack makes reading up to 15 characters past a run safe,
// and the token area keeps as many to spare: runs move sixteen characters at a time.
inline void StoreRun(SourceReader& reader, const char* from, size_t count) {
  char* to = reader.Out;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  for (size_t i = 0; i < count; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#else
  std::memcpy(to, from, count);
#endif
  reader.Out = to + count;
}

// An escape decoded at Out: keeps it and steps past its ";".
inline void TakeEscape(SourceReader& reader) {
  ReadEscape(reader);
  ++reader.Out;
  NextChar(reader);
}

// ---------------------------------------------------------------------------------------------
// Scans

// A scan at `p` met a zero byte: when it is the sentinel of a block that is not the last,
// the next block is read and p moves to its start (true); a zero of the file, or the end of
// the input, leaves both as they are (false).
inline bool NextBlockAt(SourceReader& reader, const char*& p) {
  if (p != reader.DataEnd || reader.LastBlock) return false;
  reader.Pos = p;
  ReadNextBlock(reader);
  p = reader.Pos;
  return true;
}

// Steps over a run of the character `c`, across blocks.
template <char c>
void SkipEvery(SourceReader& reader) {
  const char* p = reader.Pos;
  for (;;) {
    while (*p == c) ++p;
    if (*p == '\0' && NextBlockAt(reader, p)) continue;
    break;
  }
  reader.Pos = p;
}

// Steps over carriage returns.
inline void SkipReturns(SourceReader& reader) { SkipEvery<'\r'>(reader); }

// Preformatted mode: takes characters up to a line feed, a carriage return, a "<" or the end
// of the input, decoding escapes.
void TakePreRun(SourceReader& reader) {
  constexpr uint8_t stop = PreStop;
  const char* p = reader.Pos;
  for (;;) {
    RoomForBlock(reader, p);
    const char* start = p;
    while ((Classes[static_cast<uint8_t>(*p)] & stop) == 0) ++p;
    if (p != start) StoreRun(reader, start, static_cast<size_t>(p - start));
    const char c = *p;
    if (c == '&') {
      reader.Pos = p;
      TakeEscape(reader);
      p = reader.Pos;
      continue;
    }
    if (c == '\0') {
      if (p != reader.DataEnd) {  // a zero byte of the file is a character like any other
        *reader.Out++ = c;
        ++p;
        continue;
      }
      if (!reader.LastBlock) {
        reader.Pos = p;
        ReadNextBlock(reader);
        p = reader.Pos;
        continue;
      }
    }
    break;
  }
  reader.Pos = p;
}

// Copies the source from p on to `out` up to the first character that TakeText must look at:
// a stop character other than a blank, or a blank followed by white space or a zero; p and
// `out` move alike. Sixteen characters at a time where the processor allows: each group is
// stored whole as it is scanned (the token area keeps as many to spare), the block's slack
// makes reading past the sentinel safe, and the sentinel stops the scan. That scan looks for
// the line feed, the carriage return and the zero as any character up to a carriage return,
// and for white space after a blank as any character up to a blank, so it also stops at the
// other control characters (tabs, mostly), which TakeText steps over.
inline void CopyPlainText(const char*& p, char*& out) {
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  const __m128i lt = _mm_set1_epi8('<');
  const __m128i amp = _mm_set1_epi8('&');
  const __m128i lastHard = _mm_set1_epi8('\r');  // the zero and the line feed lie below it
  const __m128i blank = _mm_set1_epi8(' ');        // so do the other white characters
  const char* from = p;
  char* to = out;
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
    const __m128i hard = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                      _mm_cmpeq_epi8(_mm_min_epu8(v, lastHard), v));
    const __m128i soft = _mm_and_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(_mm_min_epu8(n, blank), n));
    const int mask = _mm_movemask_epi8(_mm_or_si128(hard, soft));
    if (mask != 0) {
      const int k = __builtin_ctz(static_cast<unsigned>(mask));
      p = from + k;
      out = to + k;
      return;
    }
    from += 16;
    to += 16;
  }
#else
  for (;;) {
    while ((Classes[static_cast<uint8_t>(*p)] & TextStop) == 0) *out++ = *p++;
    *out = *p;  // stored like the rest, as TakeText expects
    if (*p != ' ' || (Classes[static_cast<uint8_t>(p[1])] & (WhiteClass | ZeroClass)) != 0) return;
    ++out;
    ++p;
  }
#endif
}

// The number of bits set: the line feeds of a group of a tag's characters, mostly none.
inline uint32_t CountBits(unsigned bits) {
  uint32_t n = 0;
  for (; bits != 0; bits &= bits - 1) ++n;
  return n;
}

// The name of a tag ends at a blank, its ">", or a zero byte (of the file, or the sentinel).
inline bool EndsName(char c) { return c == ' ' || c == '>' || c == '\0'; }

// The characters of a name in upper case; 0 for those that end it and for a line feed, which
// only the slow scan counts.
constexpr std::array<uint8_t, 256> MakeNameChars() {
  std::array<uint8_t, 256> chars{};
  for (int c = 1; c < 256; ++c) chars[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (unsigned char c : {' ', '>', '\n'}) chars[c] = 0;
  return chars;
}
constexpr std::array<uint8_t, 256> NameChars = MakeNameChars();

std::string EscapeLine(std::string_view head, std::string_view name, std::string_view tail,
                       uint16_t line) {
  std::string text(head);
  text += "\"&";
  text += name;
  text += tail;
  text += "\" on line ";
  text += View(IntToText(line));
  return text;
}

// The escape at Cur taken a character at a time: the names that fail, and those that
// straddle two blocks.
void ReadEscapeSlowly(SourceReader& reader) {
  char name[32];
  size_t length = 0;
  NextChar(reader);
  while (Cur(reader) != ';' && !AtEnd(reader) && length < sizeof name) {
    name[length++] = UpperChar(Cur(reader));
    NextChar(reader);
  }
  const std::string_view escape(name, length);
  if (Cur(reader) != ';') {
    ConsoleLine(EscapeLine("malformed escape sequence, ", escape, "", LineCount(reader)));
    EndProgram(ExitError);
  }
  char decoded;
  if (escape == "LT") {
    decoded = '<';
  } else if (escape == "GT") {
    decoded = '>';
  } else if (escape == "AMP") {
    decoded = '&';
  } else {
    ConsoleLine(EscapeLine("unknown escape sequence, ", escape, ";", LineCount(reader)));
    EndProgram(ExitError);
  }
  *reader.Out = decoded;
}

// Steps over the blanks after a tag's name, across blocks; rarely needed.
[[gnu::noinline]] void SkipBlanks(SourceReader& reader) { SkipEvery<' '>(reader); }

// The name of a tag a character at a time: names that straddle two blocks or hold a line
// feed.
[[gnu::noinline]] TagKind TakeTagNameSlowly(SourceReader& reader) {
  NextChar(reader);  // past the "<"
  reader.IsEndTag = Cur(reader) == '/';
  if (reader.IsEndTag) NextChar(reader);
  // Only a blank ends the name: a tab or a line break after it becomes part of it. A name
  // longer than every name of the table is unknown, however it goes on.
  NameKey key;
  size_t length = 0;
  const char* p = reader.Pos;
  for (;;) {
    const char c = *p;
    if (EndsName(c)) {
      if (c == '\0' && NextBlockAt(reader, p)) continue;
      break;
    }
    if (c == '\n') ++reader.LinesBefore;
    if (length < KeyBytes) AddToKey(key, length, UpperChar(c));
    ++length;
    ++p;
  }
  reader.Pos = p;
  SkipBlanks(reader);
  return FindKey(key, length);
}


// The blanks after a tag's name, from `end` on: the reader's own steps are taken only when
// they reach the end of a block that is not the last.
inline const char* SkipBlanksFrom(SourceReader& reader, const char* end) {
  const char* rest = end;
  while (*rest == ' ') ++rest;
  if (rest == reader.DataEnd && !reader.LastBlock) {
    reader.Pos = rest;
    SkipBlanks(reader);
    rest = reader.Pos;
  }
  return rest;
}

// TakeTagName for a name whose first eight characters, keyed in `lo`, lie from p on: a long
// name of the table (BLOCKQUOTE, say) goes on into the key's high word; one of KeyBytes or
// more is unknown, and left to the slow scan to step over, as is one that the block or a line
// feed interrupts. Reading up to KeyBytes characters on is safe: the scan stops at the
// sentinel, and the block's slack lies past it.
[[gnu::noinline]] TagKind TakeLongTagName(SourceReader& reader, const char* p, uint64_t lo, bool isEndTag) {
  uint64_t hi = 0;
  size_t length = 8;
  for (; length < KeyBytes; ++length) {
    const uint8_t c = NameChars[static_cast<uint8_t>(p[length])];
    if (c == 0) break;
    hi |= uint64_t{c} << (8 * (length - 8));
  }
  const char* end = p + length;
  if (length == KeyBytes || end >= reader.DataEnd || *end == '\n') return TakeTagNameSlowly(reader);
  reader.IsEndTag = isEndTag;
  reader.Pos = SkipBlanksFrom(reader, end);
  return FindKey({lo, hi}, length);
}

}  // namespace

void ReadEscape(SourceReader& reader) {
  // The three escapes, whole in the block (so with no line feed in them), are decoded where
  // they stand; the rest, and those cut by the block's end, a character at a time.
  const char* p = reader.Pos;
  if (reader.DataEnd - p > 4) {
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
      *reader.Out = decoded;
      reader.Pos = last;
      return;
    }
  }
  ReadEscapeSlowly(reader);
}

bool SkipWhiteRun(SourceReader& reader) {
  const char* p = reader.Pos;
  bool blank = false;
  for (;;) {
    const char c = *p;
    if (c == ' ') {
      blank = true;
    } else if (c == '\n') {
      blank = false;
      ++reader.LinesBefore;
    } else if (c != '\r') {
      if (c == '\0' && NextBlockAt(reader, p)) continue;
      break;
    }
    ++p;
  }
  reader.Pos = p;
  return blank;
}

// Where the source already reads as its collapsed text (words with single blanks between
// them) it is copied as it is scanned; the characters at which the scan stops and that stand
// for themselves are already stored, and only stepped over. Out is kept in a local while the
// scan stays in the block, written back only around the steps that use the reader's own
// (an escape, white space that needs the full step, another block), and the room is made
// again after those steps alone: only they may have read another block.
void TakeText(SourceReader& reader) {
  const char* p = reader.Pos;
  RoomForBlock(reader, p);
  char* out = reader.Out;
  for (;;) {
    CopyPlainText(p, out);
    const char c = *p;
    if (c == '<') break;  // most runs end at a tag, asked first
    if (IsWhite(c)) {  // next most at white space after a blank, or at a line end
      // A lone blank stands for itself (before a tab, say); p[1] is at most the sentinel at
      // DataEnd.
      if (c == ' ' && (Classes[static_cast<uint8_t>(p[1])] & (WhiteClass | ZeroClass)) == 0) {
        ++p;
        ++out;
        continue;
      }
      *out++ = ' ';
      // The common line ends between two words (a line feed, after a blank or a carriage
      // return or both), stepped over here; each step is onto a blank or a carriage return,
      // so never past the sentinel, and the next character is a word's.
      const char* feed = c == ' ' ? p + 1 : p;
      if (*feed == '\r') ++feed;
      if (*feed == '\n' && (Classes[static_cast<uint8_t>(feed[1])] & (WhiteClass | ZeroClass)) == 0) {
        ++reader.LinesBefore;
        p = feed + 1;
        if (*p == '<') break;
        continue;
      }
      reader.Pos = p;
      SkipWhiteRun(reader);
      p = reader.Pos;
      if (*p == '<' || AtEnd(reader)) break;
    } else if ((Classes[static_cast<uint8_t>(c)] & TextStop) == 0 || (c == '\0' && p != reader.DataEnd)) {
      // A control character, or a zero byte of the file: a character like the others.
      ++p;
      ++out;
      continue;
    } else if (c == '&') {
      reader.Pos = p;
      reader.Out = out;
      TakeEscape(reader);
      p = reader.Pos;
      out = reader.Out;
    } else if (c == '\0' && !reader.LastBlock) {
      reader.Pos = p;
      ReadNextBlock(reader);
      p = reader.Pos;
    } else {
      break;  // "<" or the end of the input
    }
    reader.Out = out;
    RoomForBlock(reader, p);
    out = reader.Out;
  }
  reader.Pos = p;
  reader.Out = out;
}

void TakePreText(SourceReader& reader) {
  // Blanks and tabs stay, carriage returns go; a line feed is a token of its own.
  for (;;) {
    SkipReturns(reader);
    TakePreRun(reader);
    const char c = Cur(reader);
    if (c == '<' || c == '\n' || AtEnd(reader)) break;
  }
}

TagKind TakeTagName(SourceReader& reader) {
  // A short name that lies in the block with no line feed in it (the common one) is keyed
  // as it is scanned, without the reader's steps.
  const char* p = reader.Pos + 1;  // past the "<"; at most the sentinel
  const bool isEndTag = *p == '/';
  p += isEndTag ? 1 : 0;
  uint64_t lo = 0;
  size_t length = 0;
  for (; length < 8; ++length) {
    const uint8_t c = NameChars[static_cast<uint8_t>(p[length])];
    if (c == 0) break;
    lo |= uint64_t{c} << (8 * length);
  }
  const char* end = p + length;
  if (length == 8) return TakeLongTagName(reader, p, lo, isEndTag);
  if (end >= reader.DataEnd || *end == '\n') return TakeTagNameSlowly(reader);
  reader.IsEndTag = isEndTag;
  reader.Pos = SkipBlanksFrom(reader, end);
  return FindShortKey(lo, length);
}

// Tags are short: one plain scan finds the ">" and counts the line feeds on the way.
void TakeTagRest(SourceReader& reader) {
  for (;;) {
    const char* start = reader.Pos;
    const char* p = start;
    uint32_t feeds = 0;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
    const __m128i close = _mm_set1_epi8('>');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (;;) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const auto stops = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, close), _mm_cmpeq_epi8(v, zero))));
      const auto lines = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
      if (stops == 0) {
        feeds += CountBits(lines);
        p += 16;
        continue;
      }
      const int k = __builtin_ctz(stops);
      feeds += CountBits(lines & ((1u << k) - 1));
      p += k;
      if (*p == '>' || p == reader.DataEnd) break;
      ++p;  // a zero byte of the file is a character of the tag
    }
#else
    for (;;) {
      const char c = *p;
      if (c == '>') break;
      if (c == '\n') ++feeds;
      if (c == '\0' && p == reader.DataEnd) break;
      ++p;
    }
#endif
    reader.LinesBefore = static_cast<uint16_t>(reader.LinesBefore + feeds);
    if (p != start) {
      RoomForBlock(reader, start);
      StoreRun(reader, start, static_cast<size_t>(p - start));
    }
    reader.Pos = p;
    if (*p == '>') {
      StepOver(reader);  // a ">" is no line feed, and lies before the sentinel
      break;
    }
    if (reader.LastBlock) break;
    ReadNextBlock(reader);
  }
  *reader.Out = '\0';  // the room made for the scan holds it
}
