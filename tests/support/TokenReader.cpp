// The tokens of a file, one at a time, read through the tokenizer's steps.
#include "tests/support/TokenReader.h"

bool ReadToken(SourceReader& reader, StreamToken& token) {
  token = {};
  reader.IsEndTag = false;
  const char* const start = AimOutAtArena(reader, 0);
  if (reader.PreMode) {
    TakePreText(reader);
    if (reader.Out == start && Cur(reader) == '\n') {
      NextChar(reader);
      token.Kind = KindBr;
      return true;
    }
  } else {
    if (SkipWhite(reader)) {
      token.Kind = KindSpace;
      return true;
    }
    if (Cur(reader) != '<') TakeText(reader);
  }
  if (reader.Out != start) {
    *reader.Out = '\0';  // the scans keep room for it
    token.Kind = KindText;
    token.Text = {start, static_cast<size_t>(reader.Out - start)};
    token.Collapsed = !reader.PreMode;
    return true;
  }
  if (Cur(reader) != '<') return false;
  token.Kind = TakeTagName(reader);
  token.IsEndTag = reader.IsEndTag;
  TakeTagText(reader);
  token.Text = {start, static_cast<size_t>(reader.Out - start)};
  return true;
}
