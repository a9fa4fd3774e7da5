// The hyperlink listing: the value of every href parameter, in document order, a tag's own
// before those inside it, and a tag's later parameters first (the order of its list).
#include "diag/Diag.h"

namespace {

constexpr CText HrefName = "href";
constexpr CText FullPrefix = "HTTP:";

}  // namespace

bool MatchesPrefix(CText prefix, CText text) {
  bool result = true;
  for (; *prefix != '\0' && *text != '\0'; ++prefix, ++text) {
    if (UpperChar(*prefix) != UpperChar(*text)) result = false;
  }
  if (*prefix != '\0') result = false;  // the text is shorter than the prefix
  return result;
}

void PrintHyperlinks(const DocNode* first, bool fullOnly) {
  ConsoleBuffer out;
  PutHeading(out, "Hypertext references:");
  for (TreeWalk walk = StartWalk(first); walk.Node != nullptr; NextEvent(walk)) {
    if (!walk.Entering) continue;
    for (const TagParam* p = walk.Node->Params(); p != nullptr; p = p->Next()) {
      if (p->Value() == nullptr || !EqualFolded(p->Name(), HrefName)) continue;
      if (fullOnly && !MatchesPrefix(FullPrefix, p->Value())) continue;
      PutCText(out, p->Value());
      PutLineEnd(out);
    }
  }
  FlushBuffer(out);
}
