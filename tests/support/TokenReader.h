// The token stream of a file, one token at a time, composed of the tokenizer's steps as the
// loader takes them: what the reader tests compare with a character-at-a-time model of the
// reader and with the nodes the loader makes.
#pragma once

#include <string_view>

#include "reader/Reader.h"

/// One token: its kind, whether it is an end tag, its text (a text run's decoded characters,
/// a tag's parameter text; empty for a space and a line break) and whether it is a text run
/// of normal mode, whose white space came out as single blanks; the line count once it is read,
/// which a node made of it gets; and whether the input ended with it.
struct StreamToken {
  TagKind Kind = KindUnknown;
  bool IsEndTag = false;
  std::string_view Text;
  bool Collapsed = false;
  uint16_t Line = 0;
  bool InputEnded = false;
};

/// Reads the next token into `token`, in preformatted mode when `preMode` is set (the caller
/// switches it as the tree builder does); false when no token is left. The text lies in
/// the arena's free space, followed by a zero byte for a text run or a tag, and is not handed
/// out: it lasts until the next token is read or the arena is used.
bool ReadToken(SourceReader& reader, bool preMode, StreamToken& token);
