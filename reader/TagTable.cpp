// Display names of the tag kinds.
#include "reader/Reader.h"

Str255 TagDisplayName(TagKind kind) {
  switch (kind) {
    case KindUnknown: return MakeStr255("Unknown");
    case KindSpace: return MakeStr255("Space");
    case KindText: return MakeStr255("Text");
    default: break;
  }
  // Kinds other than these three index TagNames unchecked, so kind must be below KindCount;
  // BLOCKQUOTE's yields "<BLOCKQUOTE>".
  Str255 s = MakeStr255("<");
  Append(s, TagNames[kind]);
  Append(s, ">");
  return s;
}
