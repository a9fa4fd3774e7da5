// The hyperlink listing: the value of every href parameter, in document order, a tag's own
// before those inside it, and a tag's later parameters first (the order of its list).
#include "diag/Diag.h"

namespace {

constexpr CText HrefName = "href";
constexpr CText FullPrefix = "HTTP:";

}  // namespace

void PutLinksHeading(ConsoleBuffer& out) {
  PutLineEnd(out);
  Put(out, "Hypertext references:");
  PutLineEnd(out);
}

void PutNodeLinks(ConsoleBuffer& out, const DocNode* node, bool fullOnly) {
  for (const TagParam* p = node->Params(); p != nullptr; p = p->Next()) {
    if (p->Value() == nullptr || !EqualFolded(p->Name(), HrefName)) continue;
    if (fullOnly && !MatchesPrefix(FullPrefix, p->Value())) continue;
    PutCText(out, p->Value());
    PutLineEnd(out);
  }
}

void PrintHyperlinks(const DocNode* first, bool fullOnly) {
  ConsoleBuffer out;
  PutLinksHeading(out);
  size_t depth = 0;
  for (const DocNode* node = first; node != nullptr; node = NextInWalk(node, depth)) PutNodeLinks(out, node, fullOnly);
  FlushBuffer(out);
}
