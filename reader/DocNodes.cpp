// The records of the document tree and the names of their kinds: what is not inline in the
// reader's header.
#include "reader/Reader.h"

void SetParams(DocNode& node, const TagParam* first) {
  node.Refs()[(node.Layout & DocNode::HasChildRef) != 0 ? 1 : 0] = RefOf(first);
}

Str255 TagDisplayName(TagKind kind) {
  switch (kind) {
    case KindUnknown: return MakeStr255("Unknown");
    case KindSpace: return MakeStr255("Space");
    case KindText: return MakeStr255("Text");
    default: break;
  }
  Str255 s = MakeStr255("<");
  Append(s, TagNames[kind]);
  Append(s, ">");
  return s;
}
