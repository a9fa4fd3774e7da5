// The records of the document tree: making a node, hanging it into a child list, and the
// links that are found rather than stored.
#include "reader/Reader.h"

#include <cstring>
#include <new>

DocNode* NewDocNode(TagKind kind, uint16_t line, const char* text, size_t length, bool withChildren,
                    bool withParams) {
  const bool hasText = text != nullptr && length > 0;
  const size_t refs = (withChildren ? 1u : 0u) + (withParams ? 1u : 0u);
  const size_t size = sizeof(DocNode) + refs * sizeof(ArenaRef) + (hasText ? length + 1 : 0);
  auto* node = new (ArenaAlloc(size)) DocNode{};
  node->Line = line;
  node->Kind = kind;
  node->Layout = static_cast<uint8_t>(DocNode::LastInList | (withChildren ? DocNode::HasChildRef : 0) |
                                      (withParams ? DocNode::HasParamsRef : 0) |
                                      (hasText ? DocNode::HasText : 0));
  ArenaRef* slots = node->Refs();
  for (size_t i = 0; i < refs; ++i) slots[i] = 0;
  if (hasText) {
    char* to = reinterpret_cast<char*>(slots + refs);
    std::memcpy(to, text, length);
    to[length] = '\0';
  }
  return node;
}

void AppendChild(DocNode& parent, DocNode* lastChild, DocNode& node) {
  if (lastChild == nullptr) {
    parent.Refs()[0] = RefOf(&node);
  } else {
    lastChild->Link = RefOf(&node);
    lastChild->Layout = static_cast<uint8_t>(lastChild->Layout & ~DocNode::LastInList);
  }
  node.Link = RefOf(&parent);
  node.Layout = static_cast<uint8_t>(node.Layout | DocNode::LastInList);
}

void SetParams(DocNode& node, const TagParam* first) {
  node.Refs()[(node.Layout & DocNode::HasChildRef) != 0 ? 1 : 0] = RefOf(first);
}

const DocNode* DocNode::PrevSibling() const {
  const DocNode* parent = Parent();
  if (parent == nullptr) return nullptr;
  const DocNode* prev = nullptr;
  for (const DocNode* n = parent->FirstChild(); n != this && n != nullptr; n = n->Next()) prev = n;
  return prev;
}
