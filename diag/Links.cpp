// The hyperlink listing: the value of every href parameter, in document order, a tag's own
// before those inside it, and a tag's later parameters first (the order of its list).
#include "diag/Diag.h"

namespace {

constexpr CText HrefName = "href";
constexpr CText FullPrefix = "HTTP:";

void ListLinks(ConsoleBuffer& out, const DocNode* node, bool fullOnly) {
  size_t depth = 0;
  for (; node != nullptr; node = NextInWalk(node, depth)) {
    for (const TagParam* p = node->Params(); p != nullptr; p = p->Next()) {
      if (p->Value() == nullptr || !EqualFolded(p->Name(), HrefName)) continue;
      if (fullOnly && !MatchesPrefix(FullPrefix, p->Value())) continue;
      PutCText(out, p->Value());
      PutLineEnd(out);
    }
  }
}

}  // namespace

void PrintHyperlinks(const DocNode* first, bool fullOnly) {
  ConsoleBuffer out;
  PutLineEnd(out);
  Put(out, "Hypertext references:");
  PutLineEnd(out);
  ListLinks(out, first, fullOnly);
  FlushBuffer(out);
}
