// What the translator's files share: the element table, the working state of one call of
// TranslateSome with its writing helpers, and the steps one file hands to another.
#pragma once

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Moves.h"
#include "reader/modern/Modern.h"

namespace modern {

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

struct Element {
  std::string_view Name;
  Action Act;
  Classic Kind;  // for Block, Pre, Cell: what it opens
};

// The elements with a meaning here; every other name is dropped. Index 0 is the unknown one.
inline constexpr Element Elements[] = {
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
inline constexpr size_t ElementCount = std::size(Elements);
static_assert(ElementCount < 256, "an element is one byte");

constexpr uint8_t ElementNumber(std::string_view name) {
  for (size_t i = 1; i < ElementCount; ++i)
    if (Elements[i].Name == name) return static_cast<uint8_t>(i);
  return 0;
}
constexpr uint8_t TrElement = ElementNumber("tr");
constexpr uint8_t TdElement = ElementNumber("td");
constexpr uint8_t BrElement = ElementNumber("br");
static_assert(TrElement != 0 && TdElement != 0 && BrElement != 0, "the table names its rows, cells and breaks");

inline constexpr std::array<bool, 256> WhiteBytes = [] {
  std::array<bool, 256> white{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f'}) white[c] = true;
  return white;
}();
inline bool IsWhite(unsigned char c) { return WhiteBytes[c]; }
inline bool IsLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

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

inline void Put(Writer& w, std::string_view s) {
  std::memcpy(w.O, s.data(), s.size());
  w.O += s.size();
}
inline void PutFixed(Writer& w, const Fixed16& f) {
  Move16(w.O, f.Bytes);  // the room after every step's output takes the rest of the move
  w.O += f.Length;
}
inline void PutTag(Writer& w, const Fixed16& tag) {
  PutFixed(w, tag);
  w.P.AfterTag = true;
}

// One stored byte of text, escaped where the tokenizer would read it as markup.
inline void PutTextByte(Writer& w, char c) {
  if (c == '<') PutFixed(w, Fixed("&lt;"));
  else if (c == '>') PutFixed(w, Fixed("&gt;"));
  else if (c == '&') PutFixed(w, Fixed("&amp;"));
  else *w.O++ = c;
}

// True when fewer than `need` bytes from `at` are in the window and the source has more: the
// step waits for them.
inline bool Short(const Writer& w, size_t at, size_t need) { return at + need > w.Known; }

// Inside the real table, outside any of its cells: content needs a cell.
inline bool NeedsCell(const Page& p) { return p.RealTable >= 0 && p.RealCell < 0; }

// Text (Translate.cpp).

/// Stores one character of text.
void PutChar(Writer& w, uint32_t c);
/// A character reference at `at` (on the "&"): its characters stored (appended to `into` when
/// it is given), the position after it returned; an "&" that begins none is text.
size_t Reference(Writer& w, size_t at, bool inAttribute, std::string* into);

// The open elements and what tags do to them (OpenElements.cpp).

/// Opens a cell of the real table (and a row, when none is open) for content found outside one.
void OpenCell(Writer& w, uint8_t element, Classic kind);
/// What a start tag of `element` writes and opens; `after` is the position past its ">".
void StartTag(Writer& w, uint8_t element, const std::string& attribute, bool hasAttribute, size_t after);
/// What an end tag of `element` closes.
void EndTag(Writer& w, uint8_t element);

inline void EnsureCell(Writer& w) {
  if (NeedsCell(w.P)) OpenCell(w, TdElement, TdBlock);
}

// Reading tags (Tags.cpp).

/// A tag's parameters, from `at` (after its name) to its ">": the value of the one parameter
/// `wanted` is decoded into `value`; the position after the ">", or the page's end (`closed`
/// false).
size_t ReadAttributes(const Writer& w, size_t at, std::string_view wanted, std::string* value, bool* found, bool* closed);
/// The end of the text of a raw element: where its end tag begins, or the page's end.
size_t RawEnd(const Writer& w, size_t at, std::string_view name);
/// After an end tag's name: past its ">".
size_t SkipTagRest(const Writer& w, size_t at);
/// A tag, comment or declaration at `at` (on its "<"); the position after it, or `at` when the
/// window ends before it does.
size_t Markup(Writer& w, size_t at);

}  // namespace modern
