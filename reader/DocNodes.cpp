// The records of the document tree: the operations on them that are not inline in the
// reader's header.
#include "reader/Reader.h"

void SetParams(DocNode& node, const TagParam* first) {
  node.Refs()[(node.Layout & DocNode::HasChildRef) != 0 ? 1 : 0] = RefOf(first);
}
