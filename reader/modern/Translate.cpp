// The translation of today's HTML into the classic form, one step at a time: a run of text, a
// reference, a tag, a comment. The model of the open elements decides what each tag becomes.
//
// Protocol of the model: every classic block the translation opens is an entry of the stack,
// and its end tag is written only when that entry is popped, innermost first; entries that
// opened nothing (DIV, a table inside a cell) are on the stack too, so that an end tag can find
// what it closes. An end tag that finds no entry of its element is dropped.
#include "reader/modern/Modern.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "common/Common.h"
#include "common/Moves.h"

namespace modern {
namespace {

// What a tag of today's pages becomes.
enum Action : uint8_t {
  Drop,        // inline, unknown or void: nothing; the content stays
  Break,       // a block that ends the line (DIV, SECTION, ...)
  Block,       // a classic block: lists, quotations, CENTER, headings
  Pre,         // PRE and LISTING
  RawShown,    // XMP and PLAINTEXT: the text as it stands, preformatted
  RcdataShown, // TEXTAREA: text with references, no tags
  Skipped,     // SCRIPT, STYLE, TEMPLATE, TITLE ...: left out with all they hold
  Para, Item, Term, Definition, LineBreak, Rule, Image, Anchor, Option,
  Table, Row, Cell, TableSection, Caption,
};

// The classic blocks the translation opens, with the tag names it writes.
enum Classic : uint8_t { NoBlock, Ul, Ol, Dl, Quote, Center, H1, H2, H3, H4, H5, H6, PreBlock, TableBlock, TrBlock, TdBlock, ThBlock, ABlock };
// A short text the translator writes, padded to sixteen bytes so that it goes out in one move.
struct Fixed16 {
  char Bytes[16];
  uint8_t Length;
};
consteval Fixed16 Fixed(std::string_view text) {
  Fixed16 f{};
  for (size_t i = 0; i < text.size() && i < 16; ++i) f.Bytes[i] = text[i];
  f.Length = static_cast<uint8_t>(text.size());
  return f;
}
constexpr Fixed16 OpenTags[] = {Fixed(""), Fixed("<UL>"), Fixed("<OL>"), Fixed("<DL>"), Fixed("<BLOCKQUOTE>"),
                                Fixed("<CENTER>"), Fixed("<H1>"), Fixed("<H2>"), Fixed("<H3>"), Fixed("<H4>"),
                                Fixed("<H5>"), Fixed("<H6>"), Fixed("<PRE>"), Fixed("<TABLE>"), Fixed("<TR>"),
                                Fixed("<TD>"), Fixed("<TH>"), Fixed("<A>")};
constexpr Fixed16 CloseTags[] = {Fixed(""), Fixed("</UL>"), Fixed("</OL>"), Fixed("</DL>"), Fixed("</BLOCKQUOTE>"),
                                 Fixed("</CENTER>"), Fixed("</H1>"), Fixed("</H2>"), Fixed("</H3>"), Fixed("</H4>"),
                                 Fixed("</H5>"), Fixed("</H6>"), Fixed("</PRE>"), Fixed("</TABLE>"), Fixed("</TR>"),
                                 Fixed("</TD>"), Fixed("</TH>"), Fixed("</A>")};
static_assert(std::size(OpenTags) == ABlock + 1 && std::size(CloseTags) == ABlock + 1, "one name for each block");

struct Element {
  std::string_view Name;
  Action Act;
  Classic Kind;  // for Block, Pre, Cell: what it opens
};

// The elements with a meaning here; every other name is dropped. Index 0 is the unknown one.
constexpr Element Elements[] = {
    {"", Drop, NoBlock},
    {"ul", Block, Ul}, {"ol", Block, Ol}, {"dir", Block, Ul}, {"menu", Block, Ul},
    {"dl", Block, Dl}, {"blockquote", Block, Quote}, {"center", Block, Center},
    {"h1", Block, H1}, {"h2", Block, H2}, {"h3", Block, H3}, {"h4", Block, H4},
    {"h5", Block, H5}, {"h6", Block, H6},
    {"pre", Pre, PreBlock}, {"listing", Pre, PreBlock},
    {"xmp", RawShown, PreBlock}, {"plaintext", RawShown, PreBlock},
    {"textarea", RcdataShown, NoBlock},
    {"script", Skipped, NoBlock}, {"style", Skipped, NoBlock}, {"template", Skipped, NoBlock},
    {"title", Skipped, NoBlock}, {"noembed", Skipped, NoBlock}, {"iframe", Skipped, NoBlock},
    {"p", Para, NoBlock}, {"li", Item, NoBlock}, {"dt", Term, NoBlock}, {"dd", Definition, NoBlock},
    {"br", LineBreak, NoBlock}, {"hr", Rule, NoBlock}, {"img", Image, NoBlock},
    {"image", Image, NoBlock}, {"a", Anchor, ABlock}, {"option", Option, NoBlock},
    {"optgroup", Option, NoBlock},
    {"table", Table, TableBlock}, {"tr", Row, TrBlock}, {"td", Cell, TdBlock}, {"th", Cell, ThBlock},
    {"tbody", TableSection, NoBlock}, {"thead", TableSection, NoBlock},
    {"tfoot", TableSection, NoBlock}, {"caption", Caption, NoBlock},
    {"div", Break, NoBlock}, {"section", Break, NoBlock}, {"article", Break, NoBlock},
    {"nav", Break, NoBlock}, {"header", Break, NoBlock}, {"footer", Break, NoBlock},
    {"main", Break, NoBlock}, {"aside", Break, NoBlock}, {"figure", Break, NoBlock},
    {"figcaption", Break, NoBlock}, {"details", Break, NoBlock}, {"summary", Break, NoBlock},
    {"form", Break, NoBlock}, {"fieldset", Break, NoBlock}, {"address", Break, NoBlock},
    {"hgroup", Break, NoBlock}, {"legend", Break, NoBlock}, {"search", Break, NoBlock},
    {"dialog", Break, NoBlock}, {"noscript", Break, NoBlock}, {"body", Break, NoBlock},
};
constexpr size_t ElementCount = std::size(Elements);
static_assert(ElementCount < 256, "an element is one byte");

// A name of up to twelve letters as two words of its bytes, for a comparison of two loads.
struct NameKey {
  uint64_t Low = 0;
  uint32_t High = 0;
  uint32_t Length = 0;
  constexpr bool operator==(const NameKey&) const = default;
};
constexpr NameKey KeyOf(std::string_view n) {
  NameKey k;
  k.Length = static_cast<uint32_t>(n.size());
  for (size_t i = 0; i < n.size() && i < 12; ++i) {
    if (i < 8) k.Low |= uint64_t{static_cast<unsigned char>(n[i])} << (8 * i);
    else k.High |= uint32_t{static_cast<unsigned char>(n[i])} << (8 * (i - 8));
  }
  return k;
}

// The names by a hash of their key's first eight bytes, with a multiplier chosen (when the
// program is built) so that no two known names share a slot: a name is found, or known to be
// unknown, by one compare. The known names differ in their first eight bytes.
constexpr size_t HashSlots = 512;
constexpr uint32_t NameHash(uint64_t low, uint64_t multiplier) {
  return static_cast<uint32_t>((low * multiplier) >> 55) & (HashSlots - 1);
}
constexpr uint64_t PickMultiplier() {
  for (uint64_t m = 0x9E3779B97F4A7C15ull;; m += 0x2545F4914F6CDD1Eull) {
    std::array<bool, HashSlots> used{};
    bool clash = false;
    for (size_t i = 1; i < ElementCount && !clash; ++i) {
      const uint32_t h = NameHash(KeyOf(Elements[i].Name).Low, m);
      clash = used[h];
      used[h] = true;
    }
    if (!clash) return m;
  }
}
constexpr uint64_t NameMultiplier = PickMultiplier();
struct HashSlot {
  NameKey Key;
  uint8_t Element = 0;
};
constexpr std::array<HashSlot, HashSlots> MakeHash() {
  std::array<HashSlot, HashSlots> slots{};
  for (size_t i = 1; i < ElementCount; ++i) {
    const NameKey k = KeyOf(Elements[i].Name);
    HashSlot& slot = slots[NameHash(k.Low, NameMultiplier)];
    slot.Key = k;
    slot.Element = static_cast<uint8_t>(i);
  }
  return slots;
}
constexpr std::array<HashSlot, HashSlots> ElementHash = MakeHash();

uint8_t FindKey(const NameKey& k) {
  const HashSlot& slot = ElementHash[NameHash(k.Low, NameMultiplier)];
  return slot.Key == k ? slot.Element : 0;
}
constexpr uint8_t ElementNumber(std::string_view name) {
  for (size_t i = 1; i < ElementCount; ++i)
    if (Elements[i].Name == name) return static_cast<uint8_t>(i);
  return 0;
}
constexpr uint8_t TrElement = ElementNumber("tr");
constexpr uint8_t TdElement = ElementNumber("td");
constexpr uint8_t BrElement = ElementNumber("br");
static_assert(TrElement != 0 && TdElement != 0 && BrElement != 0, "the table names its rows, cells and breaks");

// The bytes that end a tag's name: white space, "/" and ">".
constexpr std::array<bool, 256> NameEnds = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/', '>'}) ends[c] = true;
  return ends;
}();

constexpr std::array<bool, 256> WhiteBytes = [] {
  std::array<bool, 256> white{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f'}) white[c] = true;
  return white;
}();
bool IsWhite(unsigned char c) { return WhiteBytes[c]; }
bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// The narrowest text area a list or quotation may leave.
constexpr int MinWidth = 24;
// A table row holds at most this many cells; the text of later ones joins the last.
constexpr uint16_t MaxCells = 32;
// A link's target is cut to this many bytes.
constexpr size_t MaxHref = 2048;
// The links a cell keeps for its end take at most this many bytes (and one link more).
constexpr size_t MaxDeferred = 4096;
static_assert(MaxHref * 5 + MaxDepth * 16 + MaxDeferred + MaxHref * 3 + 1024 <= StepRoom,
              "a step's output fits the room left for it");

// The translator's working state for one call of TranslateSome.
struct Writer {
  Page& P;
  const unsigned char* In;  // the page's bytes
  size_t End;               // the page's size
  char* O;                  // where the next byte goes
  char* Limit;              // no step begins past here
  size_t Known;             // the end of the window, or past any position at the page's end
};

void Put(Writer& w, std::string_view s) {
  std::memcpy(w.O, s.data(), s.size());
  w.O += s.size();
}
void PutFixed(Writer& w, const Fixed16& f) {
  Move16(w.O, f.Bytes);  // the room after every step's output takes the rest of the move
  w.O += f.Length;
}
void PutTag(Writer& w, const Fixed16& tag) {
  PutFixed(w, tag);
  w.P.AfterTag = true;
}

// One stored byte of text, escaped where the tokenizer would read it as markup.
void PutTextByte(Writer& w, char c) {
  if (c == '<') PutFixed(w, Fixed("&lt;"));
  else if (c == '>') PutFixed(w, Fixed("&gt;"));
  else if (c == '&') PutFixed(w, Fixed("&amp;"));
  else *w.O++ = c;
}

// True when fewer than `need` bytes from `at` are in the window and the source has more: the
// step waits for them.
bool Short(const Writer& w, size_t at, size_t need) { return at + need > w.Known; }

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
// Inside the real table, outside any of its cells: content needs a cell.
bool NeedsCell(const Page& p) { return p.RealTable >= 0 && p.RealCell < 0; }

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

void EnsureCell(Writer& w) {
  if (NeedsCell(w.P)) OpenCell(w, TdElement, TdBlock);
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

// ---------------------------------------------------------------------------------------------
// Text

// Stores one character of text.
void PutChar(Writer& w, uint32_t c) {
  Page& p = w.P;
  if (c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ' ') {
    if (p.InPre) {
      if (c == '\n' || c == '\r') {
        *w.O++ = '\n';
        p.Column = 0;
      } else if (c == '\t') {
        do {
          *w.O++ = ' ';
        } while (++p.Column % 8 != 0);
      } else {
        *w.O++ = ' ';
        ++p.Column;
      }
      p.AfterTag = false;
      return;
    }
    if (NeedsCell(p)) return;
    *w.O++ = ' ';
    p.AfterTag = false;
    return;
  }
  EnsureCell(w);
  char bytes[8];
  const size_t n = StoreChar(c, bytes);
  for (size_t i = 0; i < n; ++i) PutTextByte(w, bytes[i]);
  p.Column = static_cast<uint16_t>(p.Column + n);
  p.AfterTag = false;
  p.TextSinceBreak = p.TextSincePara = true;
}

// A character reference at `at` (on the "&"): its characters stored, the position after it
// returned; an "&" that begins none is text.
size_t Reference(Writer& w, size_t at, bool inAttribute, std::string* into) {
  const unsigned char* in = w.In;
  if (into == nullptr && Short(w, at, 48)) return at;
  size_t i = at + 1;
  uint32_t first = 0, second = 0;
  if (i < w.End && in[i] == '#') {
    size_t j = i + 1;
    const bool hex = j < w.End && (in[j] | 0x20) == 'x';
    if (hex) ++j;
    uint64_t value = 0;
    const size_t digitsAt = j;
    for (; j < w.End; ++j) {
      const unsigned char c = in[j];
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = (c | 0x20) - 'a' + 10;
      if (d < 0) break;
      value = std::min<uint64_t>(value * (hex ? 16 : 10) + static_cast<uint64_t>(d), 0x110000);
    }
    if (j == w.End && into == nullptr && !w.P.Last) return at;
    if (j == digitsAt) {
      first = '&';
      i = at + 1;
    } else {
      first = NumericRefChar(value);
      i = j < w.End && in[j] == ';' ? j + 1 : j;
    }
  } else if (i + 3 <= w.End && in[i + 2] == ';' && in[i + 1] == 't' && (in[i] == 'l' || in[i] == 'g')) {
    first = in[i] == 'l' ? '<' : '>';  // the commonest names, without the table
    i += 3;
  } else if (i + 4 <= w.End && in[i] == 'a' && in[i + 1] == 'm' && in[i + 2] == 'p' && in[i + 3] == ';') {
    first = '&';
    i += 4;
  } else {
    const std::string_view rest(reinterpret_cast<const char*>(in) + i, std::min<size_t>(w.End - i, 40));
    const size_t n = MatchNamedRef(rest, inAttribute, &first, &second);
    if (n == 0) {
      first = '&';
    } else {
      i += n;
    }
  }
  if (into == nullptr && second == 0 && first > ' ' && first < 0x7F && !NeedsCell(w.P)) {
    PutTextByte(w, static_cast<char>(first));  // the commonest references: "<", ">", "&"
    w.P.AfterTag = false;
    w.P.TextSinceBreak = w.P.TextSincePara = true;
    ++w.P.Column;
    return i;
  }
  if (into != nullptr) {
    char bytes[8];
    for (uint32_t c : {first, second}) {
      if (c == 0) continue;
      const size_t n = StoreChar(c, bytes);
      into->append(bytes, n);
    }
  } else {
    PutChar(w, first);
    if (second != 0) PutChar(w, second);
  }
  return i;
}

// A run of text in the flow: plain bytes are moved sixteen at a time until one that needs a
// look of its own ("<", "&", a control character or tab, a byte above 127).
size_t FlowText(Writer& w, size_t at) {
  Page& p = w.P;
  const unsigned char* in = w.In;
  if (p.AfterTag || NeedsCell(p)) {
    // White space right after a tag is one blank, which the tree builder keeps or drops by
    // the tag before it; in a table outside any cell it is nothing.
    size_t i = at;
    while (i < w.End && IsWhite(in[i])) ++i;
    if (i > at) {
      if (!NeedsCell(p)) {
        *w.O++ = ' ';
        p.AfterTag = false;
      }
      return i;
    }
    if (in[at] == '<' || in[at] == '&' || in[at] >= 0x80 || in[at] < 0x20) return at;
    EnsureCell(w);
  }
  const unsigned char* s = in + at;
  char* o = w.O;
  char* const limit = w.Limit;
  const Block16 lt = Splat16('<'), amp = Splat16('&'), lf = Splat16('\n'), cr = Splat16('\r'), ctl = Splat16(0x1F);
  for (;;) {
    const Block16 b = Load16(s);
    const Block16 stops = Or16(Or16(Equal16(b, lt), Equal16(b, amp)), AndNot16(Or16(Equal16(b, lf), Equal16(b, cr)), AtMost16(b, ctl)));
    const uint32_t m = Mask16(stops) | Mask16(b);
    Store16(o, b);
    if (m != 0) {
      const uint32_t n = static_cast<uint32_t>(__builtin_ctz(m));
      s += n;
      o += n;
      break;
    }
    s += 16;
    o += 16;
    if (o >= limit) break;
  }
  const size_t taken = static_cast<size_t>(s - (in + at));
  if (taken > 0) {
    p.AfterTag = false;
    p.TextSinceBreak = p.TextSincePara = true;
  }
  w.O = o;
  return at + taken;
}

// ---------------------------------------------------------------------------------------------
// Tags

// What ends a parameter's name (white space, "/", ">", "="), what ends a value without quotes
// (white space, ">"), and the bytes of a value that are taken as they stand (printable ASCII
// but "&").
constexpr std::array<bool, 256> ParamNameEnds = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/', '>', '='}) ends[c] = true;
  return ends;
}();
constexpr std::array<bool, 256> BareValueEnds = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '>'}) ends[c] = true;
  return ends;
}();
constexpr std::array<bool, 256> PlainValueBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = '!'; c < 0x7F; ++c) plain[c] = c != '&';
  return plain;
}();

// A tag's parameters, from `at` (after its name) to its ">": the value of the one parameter
// `wanted` (lower case; empty for none) is decoded into `value`. Returns the position after
// the ">", or the end of the page when the page ends inside the tag (`closed` false).
size_t ReadAttributes(const Writer& w, size_t at, std::string_view wanted, std::string* value, bool* found, bool* closed) {
  const unsigned char* in = w.In;
  const size_t end = w.End;
  size_t i = at;
  *found = false;
  *closed = false;
  char name[16];
  for (;;) {
    while (i < end && (IsWhite(in[i]) || in[i] == '/')) ++i;
    if (i >= end) return end;
    if (in[i] == '>') {
      *closed = true;
      return i + 1;
    }
    // The name: its first character may be "=".
    size_t n = 0;
    size_t nameLen = 0;
    do {
      if (n < sizeof name) name[n] = static_cast<char>(Lower(in[i]));
      ++n;
      ++i;
    } while (i < end && !ParamNameEnds[in[i]]);
    nameLen = n;
    const bool isWanted = !wanted.empty() && nameLen == wanted.size() && std::string_view(name, nameLen) == wanted;
    size_t j = i;
    while (j < end && IsWhite(in[j])) ++j;
    if (j >= end || in[j] != '=') {
      if (isWanted && !*found) {
        *found = true;
        value->clear();
      }
      i = j;
      continue;
    }
    i = j + 1;
    while (i < end && IsWhite(in[i])) ++i;
    if (i >= end) return end;
    size_t valueStart = i, valueEnd;
    if (in[i] == '"' || in[i] == '\'') {
      const void* q = std::memchr(in + i + 1, in[i], end - i - 1);
      if (q == nullptr) return end;
      valueStart = i + 1;
      valueEnd = static_cast<size_t>(static_cast<const unsigned char*>(q) - in);
      i = valueEnd + 1;
    } else {
      while (i < end && !BareValueEnds[in[i]]) ++i;
      valueEnd = i;
    }
    if (isWanted && !*found) {
      *found = true;
      value->clear();
      for (size_t k = valueStart; k < valueEnd && value->size() < MaxHref;) {
        if (in[k] == '&') {
          Writer sub{w.P, in, valueEnd, nullptr, nullptr, w.Known};
          k = Reference(sub, k, true, value);
          continue;
        }
        if (PlainValueBytes[in[k]]) {  // the common case: printable ASCII
          size_t run = k + 1;
          while (run < valueEnd && PlainValueBytes[in[run]]) ++run;
          value->append(reinterpret_cast<const char*>(in) + k, std::min(run - k, MaxHref - value->size()));
          k = run;
          continue;
        }
        size_t len = 1;
        const uint32_t c = DecodeChar(in + k, in + valueEnd, &len);
        char bytes[8];
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f') {
          value->push_back(' ');
        } else {
          const size_t m = StoreChar(c, bytes);
          value->append(bytes, m);
        }
        k += len;
      }
    }
  }
}

// The end of the text of a raw element: where "</name" begins, followed by white space, "/"
// or ">"; the end of the page when it is not closed.
size_t RawEnd(const Writer& w, size_t at, std::string_view name) {
  const unsigned char* in = w.In;
  for (size_t i = at; i + 2 + name.size() <= w.End; ++i) {
    const void* lt = std::memchr(in + i, '<', w.End - i);
    if (lt == nullptr) break;
    i = static_cast<size_t>(static_cast<const unsigned char*>(lt) - in);
    if (i + 2 + name.size() > w.End || in[i + 1] != '/') continue;
    size_t k = 0;
    while (k < name.size() && Lower(in[i + 2 + k]) == static_cast<unsigned char>(name[k])) ++k;
    if (k < name.size()) continue;
    const size_t after = i + 2 + name.size();
    if (after == w.End ? w.P.Last : IsWhite(in[after]) || in[after] == '/' || in[after] == '>') return i;
  }
  return w.End;
}

// After an end tag's name: past its ">".
size_t SkipTagRest(const Writer& w, size_t at) {
  bool found = false, closed = false;
  std::string none;
  return ReadAttributes(w, at, {}, &none, &found, &closed);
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

// A declaration, a processing instruction or a bogus comment: up to its ">".
size_t Bogus(const Writer& w, size_t at) {
  const void* gt = std::memchr(w.In + at, '>', w.End - at);
  if (gt == nullptr) return w.P.Last ? w.End : at;
  return static_cast<size_t>(static_cast<const unsigned char*>(gt) - w.In) + 1;
}

// A tag, comment or declaration at `at` (on its "<"); returns the position after it, or `at`
// when the window ends before it does.
size_t Markup(Writer& w, size_t at) {
  const unsigned char* in = w.In;
  const size_t end = w.End;
  if (Short(w, at, 4)) return at;
  // The window's zeros after its end read as no markup: the bytes just past `end` need no
  // test of their own.
  const unsigned char next = in[at + 1];
  if (next == '!') {
    if (at + 3 < end && in[at + 2] == '-' && in[at + 3] == '-') {
      // A comment: "<!-->" and "<!--->" end at once; else at "-->" or "--!>", or the page's end.
      size_t i = at + 4;
      if (i < end && in[i] == '>') return i + 1;
      if (i + 1 < end && in[i] == '-' && in[i + 1] == '>') return i + 2;
      // One pass over the comment for its first "--" followed by ">" or "!>" (a search for each
      // of the two endings read the rest of the window for the one the comment did not use,
      // at every comment). The window's zeros after its end match neither.
      for (size_t k = i;;) {
        const void* dash = std::memchr(in + k, '-', end - k);
        if (dash == nullptr) return w.P.Last ? end : at;
        k = static_cast<size_t>(static_cast<const unsigned char*>(dash) - in);
        if (in[k + 1] == '-') {
          if (in[k + 2] == '>') return k + 3;
          if (in[k + 2] == '!' && in[k + 3] == '>') return k + 4;
        }
        ++k;
      }
    }
    return Bogus(w, at);
  }
  if (next == '?') return Bogus(w, at);
  const bool isEnd = next == '/';
  const size_t nameAt = at + (isEnd ? 2 : 1);
  if (!IsLetter(in[nameAt])) {
    if (isEnd) {
      if (nameAt < end && in[nameAt] == '>') return nameAt + 1;  // "</>" is nothing
      return Bogus(w, at);
    }
    PutChar(w, '<');
    return at + 1;
  }
  NameKey key;
  size_t n = 0;
  size_t i = nameAt;
  {
    // The name's first sixteen bytes at once: where it ends, and its letters in lower case. The
    // first byte that is "/", ">" or at most a blank stops the scan; it ends the name when it
    // is white space, "/", ">" or the window's end, else the byte-by-byte loop takes the name.
    const Block16 b = Load16(in + nameAt);
    const Block16 stops = Or16(AtMost16(b, Splat16(' ')), Or16(Equal16(b, Splat16('/')), Equal16(b, Splat16('>'))));
    const uint32_t m = Mask16(stops);
    const uint32_t at16 = m != 0 ? static_cast<uint32_t>(__builtin_ctz(m)) : 16;
    if (at16 <= 12 && (NameEnds[in[nameAt + at16]] || nameAt + at16 >= end)) {
      // Every byte before the end is above a blank, so setting bit 5 makes a letter lower case
      // and turns no other byte into a letter or digit: since the known names are letters and
      // digits, a name matches one exactly when its lower case does.
      const Block16 lower = Or16(b, Splat16(0x20));
      char bytes[16];
      Store16(bytes, lower);
      std::memcpy(&key.Low, bytes, 8);
      std::memcpy(&key.High, bytes + 8, 4);
      if (at16 < 8) {
        key.Low &= (uint64_t{1} << (8 * at16)) - 1;
        key.High = 0;
      } else {
        key.High &= static_cast<uint32_t>((uint64_t{1} << (8 * (at16 - 8))) - 1);
      }
      n = at16;
      i = nameAt + at16;
    } else {
      while (i < end && !NameEnds[in[i]]) {
        const uint64_t c = Lower(in[i]);
        if (n < 8) key.Low |= c << (8 * n);
        else if (n < 12) key.High |= static_cast<uint32_t>(c << (8 * (n - 8)));
        ++n;
        ++i;
      }
    }
  }
  key.Length = static_cast<uint32_t>(n);
  const uint8_t element = n <= 12 ? FindKey(key) : 0;
  const Action act = Elements[element].Act;
  // An inline or unknown tag without parameters, the commonest kind: nothing to write, and
  // nothing after it to wait for.
  if (act == Drop && in[i] == '>') return i + 1;
  bool found = false, closed = false;
  size_t after;
  if (in[i] == '>') {  // no parameters
    after = i + 1;
    closed = true;
  } else {
    const std::string_view wanted = isEnd ? std::string_view() : act == Anchor ? "href" : act == Image ? "alt" : std::string_view();
    after = ReadAttributes(w, i, wanted, &w.P.Attribute, &found, &closed);
  }
  if (!closed) return w.P.Last ? end : at;  // a tag the page ends in is no tag
  if (!isEnd && !w.P.Last) {
    // What the tag's element reads past it must be in the window before anything changes.
    if (Short(w, after, 2)) return at;
    if (act == Skipped || act == RcdataShown || act == RawShown) {
      if (Elements[element].Name == "plaintext") return at;
      const size_t e = RawEnd(w, after, Elements[element].Name);
      if (e == end || std::memchr(in + e, '>', end - e) == nullptr) return at;
    }
  }
  w.P.Pos = after;
  if (isEnd) {
    if (element == BrElement) StartTag(w, element, w.P.Attribute, false, after);
    else EndTag(w, element);
  } else {
    StartTag(w, element, w.P.Attribute, found, after);
  }
  return w.P.Pos;
}

// A run of plain bytes inside PRE, moved sixteen at a time up to one that needs a look of its
// own ("<", "&", a carriage return, a tab or other control character, a byte above 127); line
// ends pass and set the column from which tabs count.
size_t PreRun(Writer& w, size_t at) {
  Page& p = w.P;
  const unsigned char* s = w.In + at;
  char* o = w.O;
  uint32_t column = p.Column;
  const Block16 lt = Splat16('<'), amp = Splat16('&'), lf = Splat16('\n'), ctl = Splat16(0x1F);
  for (;;) {
    const Block16 b = Load16(s);
    const Block16 stops = Or16(Or16(Equal16(b, lt), Equal16(b, amp)), AndNot16(Equal16(b, lf), AtMost16(b, ctl)));
    const uint32_t m = Mask16(stops) | Mask16(b);
    Store16(o, b);
    const uint32_t n = m != 0 ? static_cast<uint32_t>(__builtin_ctz(m)) : 16;
    const uint32_t ends = Mask16(Equal16(b, lf)) & ((1u << n) - 1);
    column = ends != 0 ? n - 1 - (31 - static_cast<uint32_t>(__builtin_clz(ends))) : column + n;
    s += n;
    o += n;
    if (m != 0 || o >= w.Limit) break;
  }
  const size_t taken = static_cast<size_t>(s - (w.In + at));
  if (taken > 0) {
    p.AfterTag = false;
    p.TextSinceBreak = p.TextSincePara = true;
    p.Column = static_cast<uint16_t>(column);
  }
  w.O = o;
  return at + taken;
}

// Text inside PRE, XMP, PLAINTEXT or TEXTAREA, one character at a time, up to `stop`; "<" is
// text only in the regions of raw text.
size_t SlowText(Writer& w, size_t at, size_t stop, bool tags) {
  const unsigned char* in = w.In;
  size_t i = at;
  const bool runs = tags && !NeedsCell(w.P);  // inside PRE: plain bytes go in blocks
  while (i < stop && w.O < w.Limit) {
    if (runs) {
      i = PreRun(w, i);
      if (i >= stop || w.O >= w.Limit) break;
    }
    const unsigned char c = in[i];
    if (c == '<' && tags) break;
    if (c >= 0x80 || c == '&' || c == '\r') {
      if (Short(w, i, 48)) break;  // a reference, a character or a line end may go on past the window
    }
    if (c == '&' && w.P.InRegion != RegionRaw) {
      const size_t next = Reference(w, i, false, nullptr);
      if (next == i) break;
      i = next;
      continue;
    }
    if (c == '\r') {
      if (i + 1 < stop && in[i + 1] == '\n') {
        ++i;  // the line feed after it ends the line
      } else {
        PutChar(w, '\n');
        ++i;
      }
      continue;
    }
    size_t len = 1;
    const uint32_t ch = c < 0x80 ? c : DecodeChar(in + i, in + stop, &len);
    if (ch != 0) PutChar(w, ch);
    i += len;
  }
  return i;
}

}  // namespace

void StartPage(Page& page, int width, size_t window) {
  std::free(page.Data);
  page = Page{};
  page.Capacity = std::max<size_t>(window, 16);
  page.Data = static_cast<char*>(std::malloc(page.Capacity + PageSlack));
  if (page.Data == nullptr) RunTimeFailure(FailNoMemory, "allocating memory for reading");
  std::memset(page.Data, 0, PageSlack);
  page.Width = width;
  page.NeedsInput = true;
}

char* PageRoom(Page& page, size_t* room) {
  if (page.Pos > 0) {
    std::memmove(page.Data, page.Data + page.Pos, page.Size - page.Pos);
    if (page.InRegion != RegionNone) page.RegionEnd -= page.Pos;
    page.Size -= page.Pos;
    page.Pos = 0;
  }
  // A step that waits for more than half the window doubles it: a long comment or script is
  // then read again only as often as the window doubles.
  if (page.Size > page.Capacity / 2) {
    page.Capacity *= 2;
    page.Data = static_cast<char*>(std::realloc(page.Data, page.Capacity + PageSlack));
    if (page.Data == nullptr) RunTimeFailure(FailNoMemory, "allocating memory for reading");
  }
  *room = page.Capacity - page.Size;
  return page.Data + page.Size;
}

void PageTook(Page& page, size_t count, bool last) {
  page.Size += count;
  page.Last = last;
  page.NeedsInput = false;
  std::memset(page.Data + page.Size, 0, PageSlack);  // sixteen-byte loads may read past the end
}

namespace {

// The page's first bytes: a byte order mark. A UTF-16 page is read whole and made UTF-8.
bool ReadByteOrderMark(Page& page) {
  const auto* b = reinterpret_cast<const unsigned char*>(page.Data);
  const size_t n = page.Size;
  const bool utf16 = n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF));
  if ((n < 3 || utf16) && !page.Last) {
    page.NeedsInput = true;
    return false;
  }
  if (utf16) {
    const std::string text = Utf16ToUtf8(page.Data + 2, n - 2, b[0] == 0xFE);
    std::free(page.Data);
    page.Capacity = std::max<size_t>(text.size(), 16);
    page.Data = static_cast<char*>(std::malloc(page.Capacity + PageSlack));
    if (page.Data == nullptr) RunTimeFailure(FailNoMemory, "allocating memory for reading");
    std::memcpy(page.Data, text.data(), text.size());
    page.Size = text.size();
    std::memset(page.Data + page.Size, 0, PageSlack);
  } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    page.Pos = 3;
  }
  page.MarkRead = true;
  return true;
}

}  // namespace

size_t TranslateSome(Page& page, char* out, size_t room) {
  if (page.NeedsInput || page.Done) return 0;
  if (!page.MarkRead && !ReadByteOrderMark(page)) return 0;
  Writer w{page, reinterpret_cast<const unsigned char*>(page.Data), page.Size, out, out + room - StepRoom,
           page.Last ? SIZE_MAX / 2 : page.Size};
  if (!page.Opened) {
    // One block around the page, never closed: the renderer finds the parent of the top-level
    // list by walking it to its end, a walk of one node.
    PutTag(w, Fixed("<HTML>"));
    page.AfterTag = false;
    page.Opened = true;
  }
  while (w.O < w.Limit && page.Pos < page.Size) {
    const size_t at = page.Pos;
    if (page.InRegion != RegionNone) {
      if (at < page.RegionEnd) {
        page.Pos = SlowText(w, at, page.RegionEnd, false);
      } else {
        // The region's end tag closes it.
        const Element& el = Elements[page.RegionElement];
        bool found = false, closed = true;
        size_t after = page.Size;
        if (at < page.Size) after = ReadAttributes(w, at + 2 + el.Name.size(), {}, &page.Attribute, &found, &closed);
        if (closed || page.Last) {
          page.InRegion = RegionNone;
          page.Pos = after;
          EndTag(w, page.RegionElement);
        }
      }
    } else {
      const unsigned char c = w.In[at];
      if (c == '<') {
        page.Pos = Markup(w, at);
      } else if (page.InPre) {
        page.Pos = SlowText(w, at, page.Size, true);
      } else if (c == '&') {
        page.Pos = Reference(w, at, false, nullptr);
      } else if (c >= 0x80) {
        if (!Short(w, at, 4)) {
          size_t len = 1;
          const uint32_t ch = DecodeChar(w.In + at, w.In + page.Size, &len);
          PutChar(w, ch);
          page.Pos = at + len;
        }
      } else if (c < 0x20 && c != '\n' && c != '\r' && !(IsWhite(c) && (page.AfterTag || NeedsCell(page)))) {
        if (IsWhite(c)) PutChar(w, ' ');  // a tab or form feed between words
        page.Pos = at + 1;                // other control characters are dropped
      } else {
        page.Pos = FlowText(w, at);
      }
    }
    if (page.Pos == at) {
      // The step waits for bytes past the window; at the source's end every step moves on.
      if (!page.Last) {
        page.NeedsInput = true;
        break;
      }
      page.Pos = at + 1;
    }
  }
  if (!page.NeedsInput && page.Last && page.Pos >= page.Size) {
    page.Done = true;
  } else if (page.Pos >= page.Size && !page.Last) {
    page.NeedsInput = true;
  }
  return static_cast<size_t>(w.O - out);
}

}  // namespace modern
