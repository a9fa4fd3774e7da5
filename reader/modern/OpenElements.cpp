// The model of the open elements, and what each start and end tag does to it.
//
// Protocol of the model: every classic block the translation opens is an entry of the stack,
// and its end tag is written only when that entry is popped, innermost first; entries that
// opened nothing (DIV, a table inside a cell) are on the stack too, so that an end tag can find
// what it closes. An end tag that finds no entry of its element is dropped.
#include "reader/modern/Translator.h"

#include "common/Moves.h"

namespace modern {
namespace {

constexpr Fixed16 OpenTags[] = {Fixed(""), Fixed("<UL>"), Fixed("<OL>"), Fixed("<DL>"), Fixed("<BLOCKQUOTE>"),
                                Fixed("<CENTER>"), Fixed("<H1>"), Fixed("<H2>"), Fixed("<H3>"), Fixed("<H4>"),
                                Fixed("<H5>"), Fixed("<H6>"), Fixed("<PRE>"), Fixed("<TABLE>"), Fixed("<TR>"),
                                Fixed("<TD>"), Fixed("<TH>"), Fixed("<A>")};
constexpr Fixed16 CloseTags[] = {Fixed(""), Fixed("</UL>"), Fixed("</OL>"), Fixed("</DL>"), Fixed("</BLOCKQUOTE>"),
                                 Fixed("</CENTER>"), Fixed("</H1>"), Fixed("</H2>"), Fixed("</H3>"), Fixed("</H4>"),
                                 Fixed("</H5>"), Fixed("</H6>"), Fixed("</PRE>"), Fixed("</TABLE>"), Fixed("</TR>"),
                                 Fixed("</TD>"), Fixed("</TH>"), Fixed("</A>")};
static_assert(std::size(OpenTags) == ABlock + 1 && std::size(CloseTags) == ABlock + 1, "one name for each block");

// ---------------------------------------------------------------------------------------------
// The stack of open elements

int WidthCost(Classic k) { return k == Ul || k == Ol ? 6 : k == Quote ? 8 : k == Dl ? 4 : 0; }

void Push(Page& p, uint8_t element, Classic kind) {
  if (p.Depth == MaxDepth) return;
  Entry& e = p.Stack[p.Depth];
  e.Element = element;
  e.Kind = kind;
  if (kind == TableBlock) {
    e.OuterTable = p.RealTable;
    e.OuterRow = p.RealRow;
    e.OuterCell = p.RealCell;
    e.OuterCells = p.CellsInRow;
    p.RealTable = p.Depth;
    p.RealRow = p.RealCell = -1;
  }
  if (kind == TrBlock) {
    p.RealRow = p.Depth;
    p.CellsInRow = 0;
  }
  if (kind == TdBlock || kind == ThBlock) {
    p.RealCell = p.Depth;
    ++p.CellsInRow;
  }
  if (kind == PreBlock) p.InPre = true;
  if (kind == ABlock) p.AnchorOpen = true;
  p.Width -= WidthCost(kind);
  ++p.Depth;
}

// Pops the entries down to `depth` (which stays), writing the end tags of what they opened.
void PopTo(Writer& w, int depth) {
  Page& p = w.P;
  while (p.Depth > depth) {
    const Entry& e = p.Stack[--p.Depth];
    if (e.Kind == NoBlock) continue;
    if ((e.Kind == TdBlock || e.Kind == ThBlock) && !p.Deferred.empty()) {
      Put(w, p.Deferred);
      p.Deferred.clear();
    }
    if (e.Kind == TableBlock) p.Deferred.clear();  // links of a table with no cell after them
    PutTag(w, CloseTags[e.Kind]);
    p.Width += WidthCost(static_cast<Classic>(e.Kind));
    if (e.Kind == TableBlock) {
      p.RealTable = e.OuterTable;
      p.RealRow = e.OuterRow;
      p.RealCell = e.OuterCell;
      p.CellsInRow = e.OuterCells;
    }
    if (e.Kind == TrBlock) p.RealRow = -1;
    if (e.Kind == TdBlock || e.Kind == ThBlock) p.RealCell = -1;
    if (e.Kind == ABlock) p.AnchorOpen = false;
    if (e.Kind == PreBlock) {
      p.InPre = false;
      PutTag(w, Fixed("<BR>"));  // the block's last line ends with it
    }
  }
}

bool IsTableBoundary(const Entry& e) {
  const Action a = Elements[e.Element].Act;
  return a == Table || a == Cell || a == Caption;
}

// The depth of the innermost entry of the element (any heading for a heading) above the
// innermost table or cell; -1 when there is none.
int FindOpen(const Page& p, uint8_t element) {
  const bool heading = Elements[element].Kind >= H1 && Elements[element].Kind <= H6;
  for (int i = p.Depth - 1; i >= 0; --i) {
    const Entry& e = p.Stack[i];
    if (e.Element == element) return i;
    if (heading && Elements[e.Element].Kind >= H1 && Elements[e.Element].Kind <= H6 &&
        Elements[e.Element].Act == Block)
      return i;
    if (IsTableBoundary(e)) return -1;
  }
  return -1;
}

// The depth of the innermost table; -1 when none is open.
int FindTable(const Page& p) { return p.RealTable; }

// Inside a cell of the real table everything is one run of text.
bool Flat(const Page& p) { return p.RealCell >= 0; }

// A blank that keeps words apart where a block boundary is left out.
void Blank(Writer& w) {
  if (!w.P.AfterTag) *w.O++ = ' ';
}

// Ends the line where text waits on it, as BR does.
void LineEnd(Writer& w) {
  if (NeedsCell(w.P) || !w.P.TextSinceBreak) return;
  PutTag(w, Fixed("<BR>"));
  w.P.TextSinceBreak = false;
}

// Closes the open link, if any, before a block: a link holds only text here.
void CloseAnchor(Writer& w) {
  Page& p = w.P;
  if (!p.AnchorOpen) return;
  for (int i = p.Depth - 1; i >= 0; --i)
    if (p.Stack[i].Kind == ABlock) {
      PopTo(w, i);
      return;
    }
}

// The depth of the innermost classic block that moves the left column, or -1.
int InnermostColumnBlock(const Page& p) {
  for (int i = p.Depth - 1; i >= 0; --i) {
    const uint8_t k = p.Stack[i].Kind;
    if (k == Ul || k == Ol || k == Dl || k == Quote || k == TableBlock || k == TrBlock || k == TdBlock || k == ThBlock)
      return i;
  }
  return -1;
}

// The bytes of a link's target that a classic parameter cannot hold as they are.
constexpr std::array<bool, 256> LinkEscapes = [] {
  std::array<bool, 256> escapes{};
  for (unsigned char c : {' ', '=', '"', '<', '>'}) escapes[c] = true;
  return escapes;
}();
bool NeedsLinkEscapes(const std::string& href) {
  for (const char c : href)
    if (LinkEscapes[static_cast<unsigned char>(c)]) return true;
  return false;
}

// A link's start tag: the target's blanks, "=", quotes and angle brackets, which would end or
// split a classic parameter, written as %XX.
void AppendLink(std::string& out, const std::string& href) {
  out += "<A HREF=\"";
  if (!NeedsLinkEscapes(href)) {
    out += href;
    out += "\">";
    return;
  }
  for (char c : href) {
    switch (c) {
      case ' ': out += "%20"; break;
      case '=': out += "%3D"; break;
      case '"': out += "%22"; break;
      case '>': out += "%3E"; break;
      case '<': out += "%3C"; break;
      default: out += c;
    }
  }
  out += "\">";
}

}  // namespace

// Opens a cell of the real table (and a row, when none is open) for content found outside
// one.
void OpenCell(Writer& w, uint8_t element, Classic kind) {
  Page& p = w.P;
  if (p.Depth + 2 > MaxDepth) return;
  p.TextSinceBreak = p.TextSincePara = false;
  if (p.RealRow < 0) {
    PopTo(w, p.RealTable + 1);
    PutTag(w, Fixed("<TR>"));
    Push(p, TrElement, TrBlock);
  } else {
    PopTo(w, p.RealRow + 1);
  }
  PutTag(w, OpenTags[kind]);
  Push(p, element, kind);
}

void StartTag(Writer& w, uint8_t element, const std::string& attribute, bool hasAttribute, size_t after) {
  Page& p = w.P;
  const Element& el = Elements[element];
  switch (el.Act) {
    case Drop:
      return;
    case Break:
      if (Flat(p)) return Blank(w);
      if (NeedsCell(p)) return;
      Push(p, element, NoBlock);
      LineEnd(w);
      return;
    case Block: {
      EnsureCell(w);
      if (Flat(p)) {
        Blank(w);
        return Push(p, element, NoBlock);
      }
      CloseAnchor(w);
      if (el.Kind >= H1 && el.Kind <= H6 && p.Depth > 0) {
        const Entry& top = p.Stack[p.Depth - 1];
        if (top.Kind >= H1 && top.Kind <= H6) PopTo(w, p.Depth - 1);
      }
      if (p.Width - WidthCost(el.Kind) < MinWidth || p.Depth == MaxDepth) {
        PutTag(w, Fixed("<BR>"));
        return Push(p, element, NoBlock);
      }
      PutTag(w, OpenTags[el.Kind]);
      p.TextSinceBreak = p.TextSincePara = false;
      return Push(p, element, el.Kind);
    }
    case Pre:
    case RawShown:
      EnsureCell(w);
      if (Flat(p) || p.InPre || p.Depth == MaxDepth) {
        Blank(w);
        Push(p, element, NoBlock);
      } else {
        CloseAnchor(w);
        PutTag(w, Fixed("<PRE>"));
        Push(p, element, PreBlock);
        p.Column = 0;
        p.TextSinceBreak = p.TextSincePara = false;
      }
      if (after < w.End && w.In[after] == '\n') p.Pos = after + 1;  // the first line end is the tag's
      else if (after + 1 < w.End && w.In[after] == '\r' && w.In[after + 1] == '\n') p.Pos = after + 2;
      if (el.Act == RawShown) {
        p.RegionEnd = el.Name == "plaintext" ? w.End : RawEnd(w, p.Pos, el.Name);
        p.InRegion = RegionRaw;
        p.RegionElement = element;
      }
      return;
    case RcdataShown:
      p.RegionEnd = RawEnd(w, after, el.Name);
      p.InRegion = RegionRcdata;
      p.RegionElement = element;
      return;
    case Skipped: {
      const size_t end = RawEnd(w, after, el.Name);
      p.Pos = end >= w.End ? w.End : SkipTagRest(w, end + 2 + el.Name.size());
      return;
    }
    case Para:
      if (Flat(p)) return Blank(w);
      if (NeedsCell(p)) return;
      if (p.TextSincePara) {
        PutTag(w, Fixed("<P>"));
        p.TextSinceBreak = p.TextSincePara = false;
      }
      return;
    case Item: {
      EnsureCell(w);
      if (Flat(p)) return Blank(w);
      const int col = InnermostColumnBlock(p);
      const bool inList = col >= 0 && (p.Stack[col].Kind == Ul || p.Stack[col].Kind == Ol);
      PutTag(w, inList ? Fixed("<LI>") : Fixed("<BR>"));
      p.TextSinceBreak = p.TextSincePara = false;
      return;
    }
    case Term:
    case Definition: {
      EnsureCell(w);
      if (Flat(p)) return Blank(w);
      const int col = InnermostColumnBlock(p);
      const bool inDl = col >= 0 && p.Stack[col].Kind == Dl;
      PutTag(w, !inDl ? Fixed("<BR>") : el.Act == Term ? Fixed("<DT>") : Fixed("<DD>"));
      p.TextSinceBreak = p.TextSincePara = false;
      return;
    }
    case LineBreak:
      if (Flat(p)) return Blank(w);
      if (NeedsCell(p)) return;
      PutTag(w, Fixed("<BR>"));
      p.TextSinceBreak = false;
      return;
    case Rule:
      if (Flat(p)) return Blank(w);
      if (NeedsCell(p)) return;
      PutTag(w, Fixed("<HR>"));
      return;
    case Image:
      if (!hasAttribute || attribute.empty()) return;
      EnsureCell(w);
      PutChar(w, '[');
      for (char c : attribute) PutTextByte(w, c);
      PutChar(w, ']');
      return;
    case Anchor:
      if (Flat(p) || NeedsCell(p)) {
        // In a cell a link would split its text into runs: the cell keeps it, empty, for its
        // end, so that the link listing still finds it.
        if (hasAttribute && p.Deferred.size() < MaxDeferred) {
          AppendLink(p.Deferred, attribute);
          p.Deferred += "</A>";
        }
        return;
      }
      CloseAnchor(w);
      if (!hasAttribute || p.Depth == MaxDepth) return;
      if (!NeedsLinkEscapes(attribute)) {
        PutFixed(w, Fixed("<A HREF=\""));
        Put(w, attribute);
        PutTag(w, Fixed("\">"));
      } else {
        p.Scratch.assign(0, '\0');
        AppendLink(p.Scratch, attribute);
        Put(w, p.Scratch);
        w.P.AfterTag = true;
      }
      return Push(p, element, ABlock);
    case Option:
      Blank(w);
      return;
    case Table: {
      if (!Flat(p) && p.RealTable >= 0) PopTo(w, p.RealTable);
      CloseAnchor(w);
      if (p.Depth == MaxDepth) return;
      PutTag(w, Fixed("<TABLE>"));
      return Push(p, element, TableBlock);
    }
    case Row:
    case TableSection:
    case Caption:
    case Cell: {
      const int t = FindTable(p);
      if (t < 0) return Blank(w);
      if (el.Act == TableSection) return PopTo(w, t + 1);
      if (el.Act == Row) {
        PopTo(w, t + 1);
        if (p.Depth == MaxDepth) return;
        PutTag(w, Fixed("<TR>"));
        return Push(p, element, TrBlock);
      }
      if (el.Act == Caption) {
        PopTo(w, t + 1);
        return OpenCell(w, TdElement, TdBlock);
      }
      if (p.RealRow >= 0 && p.CellsInRow >= MaxCells) return Blank(w);  // joins the last cell
      if (p.RealCell == p.Depth - 1 && p.Deferred.empty()) {
        // The commonest case: a cell right after the one before it, which is all that is open.
        Entry& e = p.Stack[p.Depth - 1];
        PutTag(w, e.Kind == TdBlock ? (el.Kind == TdBlock ? Fixed("</TD><TD>") : Fixed("</TD><TH>"))
                                    : (el.Kind == TdBlock ? Fixed("</TH><TD>") : Fixed("</TH><TH>")));
        e.Element = element;
        e.Kind = el.Kind;
        ++p.CellsInRow;
        p.TextSinceBreak = p.TextSincePara = false;
        return;
      }
      return OpenCell(w, element, el.Kind);
    }
  }
}

void EndTag(Writer& w, uint8_t element) {
  Page& p = w.P;
  const Element& el = Elements[element];
  switch (el.Act) {
    case Break: {
      const int at = FindOpen(p, element);
      if (at >= 0) PopTo(w, at);
      if (Flat(p)) return Blank(w);
      LineEnd(w);
      return;
    }
    case Block:
    case Pre:
    case RawShown:
    case Anchor: {
      const int at = FindOpen(p, element);
      if (at < 0) return;
      PopTo(w, at);
      if (Flat(p)) Blank(w);
      return;
    }
    case Para:
    case LineBreak:
      if (Flat(p)) return Blank(w);
      LineEnd(w);
      return;
    case Table: {
      const int t = FindTable(p);
      if (t < 0) return;
      PopTo(w, t);
      if (Flat(p)) Blank(w);
      return;
    }
    case Row: {
      if (FindTable(p) >= 0 && p.RealRow >= 0) PopTo(w, p.RealRow);
      return;
    }
    case TableSection: {
      const int t = FindTable(p);
      if (t >= 0) PopTo(w, t + 1);
      return;
    }
    case Cell:
      if (FindTable(p) < 0) Blank(w);
      return;  // a cell lasts to the next cell, row or the table's end
    default:
      return;
  }
}

}  // namespace modern
