// The tokens of a file, one at a time, read through the tokenizer's steps on a cursor, as the
// loader takes them.
#include "tests/support/TokenReader.h"

#include "reader/Tokenizer.h"

namespace {

// The token's text, from `start` to Out, with the zero byte the scans keep room for.
void KeepText(const ScanCursor& c, const char* start, StreamToken& token) {
  *c.Out = '\0';
  token.Text = {start, static_cast<size_t>(c.Out - start)};
}

}  // namespace

bool ReadToken(SourceReader& reader, bool preMode, StreamToken& token) {
  token = {};
  const char* const start = AimOutAtArena(reader, 0);
  ScanCursor c = Resume(reader);
  const auto done = [&](bool read) {
    token.Line = LineCount(c);
    token.InputEnded = AtEnd(c, reader);
    Park(c, reader);
    return read;
  };
  if (preMode) {
    RoomForBlock(c, reader, c.Pos);
    TakePreText(c, reader);
    if (c.Out == start && *c.Pos == '\n') {
      NextChar(c, reader);
      token.Kind = KindBr;
      return done(true);
    }
  } else {
    if (SkipWhite(c, reader)) {
      token.Kind = KindSpace;
      return done(true);
    }
    if (*c.Pos != '<') {
      RoomForBlock(c, reader, c.Pos);
      TakeText(c, reader);
    }
  }
  if (c.Out != start) {
    KeepText(c, start, token);
    token.Kind = KindText;
    token.Collapsed = !preMode;
    return done(true);
  }
  if (*c.Pos != '<') return done(false);
  bool isEndTag = false;
  token.Kind = TakeTagName(c, reader, isEndTag);
  token.IsEndTag = isEndTag;
  // The rest of the tag as the loader takes an end tag's or a long tag's: none when the name
  // ends at the ">".
  if (*c.Pos == '>') {
    StepOver(c, reader);
  } else {
    Park(c, reader);
    TakeTagRest(reader);
    c = Resume(reader);
  }
  KeepText(c, start, token);
  return done(true);
}
