// The tokenizer: text runs, spaces and tags from the source reader's characters. The steps on
// a cursor are inline in Tokenizer.h, with the file's conventions; here are the rare steps,
// which find the state parked in the reader.
#include "reader/Tokenizer.h"
#include "common/Console.h"

#include <bit>
#include <cstring>

using namespace tokenizer;

namespace {

// The name of a tag ends at a blank, its ">", or a zero byte (of the file, or the sentinel).
inline bool EndsName(char c) { return c == ' ' || c == '>' || c == '\0'; }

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

// The name of a tag a character at a time: names that straddle two blocks or hold a line
// feed.
TagKind TakeTagNameSlowly(SourceReader& reader) {
  ScanCursor c = Resume(reader);
  NextChar(c, reader);  // past the "<"
  reader.IsEndTag = *c.Pos == '/';
  if (reader.IsEndTag) NextChar(c, reader);
  // Only a blank ends the name: a tab or a line break after it becomes part of it. A name
  // longer than every name of the table is unknown, however it goes on.
  NameKey key;
  size_t length = 0;
  const char* p = c.Pos;
  for (;;) {
    const char ch = *p;
    if (EndsName(ch)) {
      if (ch == '\0' && NextBlockAt(c, reader, p)) continue;
      break;
    }
    if (ch == '\n') ++c.Lines;
    if (length < KeyBytes) AddToKey(key, length, UpperChar(ch));
    ++length;
    ++p;
  }
  c.Pos = p;
  Park(c, reader);
  SkipBlanks(reader);
  return FindKey(key, length);
}

// TakeTagName for a name whose first eight characters, keyed in `lo`, lie from p on: a long
// name of the table (BLOCKQUOTE, say) goes on into the key's high word; one of KeyBytes or
// more is unknown, and left to the slow scan to step over, as is one that the block or a line
// feed interrupts. Reading up to KeyBytes characters on is safe: the scan stops at the
// sentinel, and the block's slack lies past it.
TagKind TakeLongTagName(SourceReader& reader, const char* p, uint64_t lo, bool isEndTag) {
  uint64_t hi = 0;
  size_t length = 8;
  for (; length < KeyBytes; ++length) {
    const uint8_t ch = NameChars[static_cast<uint8_t>(p[length])];
    if (ch == 0) break;
    hi |= uint64_t{ch} << (8 * (length - 8));
  }
  const char* end = p + length;
  if (length == KeyBytes || end >= reader.DataEnd || *end == '\n') return TakeTagNameSlowly(reader);
  reader.IsEndTag = isEndTag;
  const char* rest = end;
  while (*rest == ' ') ++rest;
  reader.Pos = rest;
  if (rest == reader.DataEnd && !reader.LastBlock) SkipBlanks(reader);
  return FindKey({lo, hi}, length);
}

}  // namespace

void GrowOut(SourceReader& reader, size_t count) {
  ArenaRoom(static_cast<size_t>(reader.Out - ArenaFree.Next) + count + TokenSlack);
}

void DecodeEscapeSlowly(SourceReader& reader) {
  char name[32];
  size_t length = 0;
  ScanCursor c = Resume(reader);
  NextChar(c, reader);
  while (*c.Pos != ';' && !AtEnd(c, reader) && length < sizeof name) {
    name[length++] = UpperChar(*c.Pos);
    NextChar(c, reader);
  }
  Park(c, reader);
  const std::string_view escape(name, length);
  if (*c.Pos != ';') {
    ConsoleLine(EscapeLine("malformed escape sequence, ", escape, "", LineCount(c)));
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
    ConsoleLine(EscapeLine("unknown escape sequence, ", escape, ";", LineCount(c)));
    EndProgram(ExitError);
  }
  *c.Out = decoded;
}

TagKind TakeTagNameAside(SourceReader& reader, const char* name, uint64_t lo, size_t length, bool isEndTag) {
  return length == 8 ? TakeLongTagName(reader, name, lo, isEndTag) : TakeTagNameSlowly(reader);
}

void SkipBlanks(SourceReader& reader) {
  ScanCursor c = Resume(reader);
  SkipEvery<' '>(c, reader);
  Park(c, reader);
}

// Tags are short: one plain scan finds the ">" and counts the line feeds on the way.
void TakeTagRest(SourceReader& reader) {
  ScanCursor c = Resume(reader);
  for (;;) {
    const char* start = c.Pos;
    const char* p = start;
    uint32_t feeds = 0;
    const Block16 close = Splat16('>');
    const Block16 zero = Splat16('\0');
    for (;;) {
      const Block16 v = Load16(p);
      const uint32_t stops = Mask16(Or16(Equal16(v, close), Equal16(v, zero)));
      const uint32_t lines = MatchMask16(v, '\n');  // mostly none
      if (stops == 0) {
        feeds += static_cast<uint32_t>(std::popcount(lines));
        p += 16;
        continue;
      }
      const int k = std::countr_zero(stops);
      feeds += static_cast<uint32_t>(std::popcount(lines & ((1u << k) - 1)));
      p += k;
      if (*p == '>' || p == c.DataEnd) break;
      ++p;  // a zero byte of the file is a character of the tag
    }
    c.Lines = static_cast<uint16_t>(c.Lines + feeds);
    if (p != start) {
      RoomForBlock(c, reader, start);
      StoreRun(c, start, static_cast<size_t>(p - start));
    }
    c.Pos = p;
    if (*p == '>') {
      StepOver(c, reader);  // a ">" is no line feed, and lies before the sentinel
      break;
    }
    if (reader.LastBlock) break;
    NextBlock(c, reader);
  }
  *c.Out = '\0';  // the room made for the scan holds it
  Park(c, reader);
}
