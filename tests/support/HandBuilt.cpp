// Trees built by hand for the tests.
#include "tests/support/HandBuilt.h"

#include <cstring>
#include <new>

CText ArenaText(const char* text, size_t length) {
  auto* p = static_cast<char*>(ArenaAlloc(length + 1));
  std::memcpy(p, text, length);
  p[length] = '\0';
  return p;
}

// A child's Link leads to its next sibling, but the last child's leads back to the parent, and
// LastInList tells the two apart. Appending B after A therefore turns A's Link from the parent to
// B and clears A's flag.
void AppendChild(DocNode& parent, DocNode* lastChild, DocNode& node) {
  if (lastChild == nullptr) {
    parent.Refs()[0] = RefOfNonNull(&node);
  } else {
    lastChild->Link = RefOfNonNull(&node);
    lastChild->Layout = static_cast<uint8_t>(lastChild->Layout & ~DocNode::LastInList);
  }
  node.Link = RefOfNonNull(&parent);
  node.Layout = static_cast<uint8_t>(node.Layout | DocNode::LastInList);
}

TagParam* NewTagParam(CText name, CText value, const TagParam* next) {
  return new (ArenaAlloc(sizeof(TagParam))) TagParam{RefOf(name), RefOf(value), RefOf(next)};
}

Str255 FindParam(const TagParam* params, std::string_view name) {
  const TagParam* p = FindParamRecord(params, name);
  // A missing parameter and one without a value both give the empty text, so callers cannot tell
  // them apart.
  if (p == nullptr || p->Value() == nullptr) return Str255{};
  Str255 value = MakeStr255(p->Value());
  for (int i = 0; i < value.Len; ++i) value.Chars[i] = UpperChar(value.Chars[i]);
  return value;
}
