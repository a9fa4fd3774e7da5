// Today's pages (-e): a translator that turns the HTML of today's web into the reader's own
// classic form, which the tokenizer and the tree builder then read as any page of theirs.
// In: the bytes of one page, a window of them at a time (UTF-8, Windows-1252 where a byte is
// not UTF-8, UTF-16 behind its byte order mark). Out: classic HTML, handed out a part at a time: known
// tag names upper-cased, parameters only where the renderer or the link listing reads them,
// re-quoted; "&lt;", "&gt;" and "&amp;" for literal "<", ">" and "&"; every character one code
// page 437 byte. End tags come only for the blocks the translation itself opened, innermost
// first, so the tree builder never meets a mismatch, a stray end tag or an escape it does not
// know. Owns: the window of the page's bytes and the model of the open elements.
//
// What the translation does with the page:
// - comments, <!DOCTYPE>, <?...?>, and the contents of SCRIPT, STYLE, TEMPLATE and TITLE are
//   left out; XMP and PLAINTEXT show their text as it stands;
// - every named and numeric character reference of HTML is decoded, and an "&" that begins none
//   is text; each character becomes its code page 437 byte, else its letter without marks,
//   else a short transliteration, else "?";
// - white space between words is never lost: a run of it after a tag is one blank, which the
//   tree builder keeps where it matters (after A) and drops after block tags;
// - DIV and the other block elements end the line (BR); P, lists, definition lists, headings,
//   quotations, CENTER, PRE and tables keep their classic tags; inline elements, whose tags
//   render nothing, and unknown elements are dropped and their content kept; IMG shows its ALT
//   text in brackets;
// - a table cell holds one run of text: block tags inside it become blanks and inline tags
//   are left out; a table inside a cell is drawn as a table of its own (the renderer gives it
//   columns of its own under -e).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace modern {

/// Room TranslateSome always leaves for one step: every step (a tag and the blocks it closes, a
/// reference, a character) writes at most this much.
inline constexpr size_t StepRoom = 40 * 1024;

/// The deepest the model of the open elements goes; deeper elements open nothing.
inline constexpr int MaxDepth = 1024;

/// One open element: what it is and which classic block, if any, it opened.
struct Entry {
  uint8_t Element = 0;  // the translator's number of the element
  uint8_t Kind = 0;     // the classic block it opened; 0 for none
  // A table keeps the table, row and cell around it, and that row's count of cells, for
  // when it ends: a table inside a cell is drawn with columns of its own.
  int OuterTable = -1, OuterRow = -1, OuterCell = -1;
  uint16_t OuterCells = 0;
};

/// Where the text of an element that holds no tags is being read.
enum Region : uint8_t { RegionNone, RegionRaw, RegionRcdata };

/// One page being translated; the fields are the translator's own. The page's bytes pass
/// through a window: the caller puts more into it whenever NeedsInput is set.
struct Page {
  char* Data = nullptr;     // the window (malloc'd, owned), PageSlack zeros after its bytes
  size_t Capacity = 0;      // the window's room
  size_t Size = 0;          // the bytes in the window
  size_t Pos = 0;           // where the translation goes on, in the window
  bool Last = false;        // the window holds the end of the page
  bool NeedsInput = false;  // the translation waits for more of the page
  bool MarkRead = false;    // the byte order mark has been looked for
  bool Opened = false;      // the block around the page has been written
  bool Done = false;        // every byte has been translated
  Entry Stack[MaxDepth];    // the open elements, outermost first
  int Depth = 0;
  int RealTable = -1;       // the depth of the table drawn as a box, of its row and cell
  int RealRow = -1;
  int RealCell = -1;
  uint16_t CellsInRow = 0;
  int Width = 79;           // the text area's width inside the open lists and quotations
  bool InPre = false;       // a PRE block is open: white space is kept
  bool AnchorOpen = false;
  bool AfterTag = false;    // the last thing written was a tag
  bool TextSinceBreak = false;  // text was written since the last line end or block
  bool TextSincePara = false;   // ... since the last paragraph or block
  uint16_t Column = 0;      // inside PRE: the position on the line, for tabs
  Region InRegion = RegionNone;
  size_t RegionEnd = 0;     // in the window
  uint8_t RegionElement = 0;
  std::string Attribute;    // the parameter value the current tag gave
  std::string Deferred;     // the links of the open cell, for its end
  std::string Scratch;
};

/// Bytes after a window's bytes that the translator keeps zero.
inline constexpr size_t PageSlack = 64;
/// Starts a page with a window of `window` bytes (it grows for a step that needs more).
/// `width` is the text area's width (right margin less left), which bounds how deep lists may
/// indent. The page then needs input.
void StartPage(Page& page, int width, size_t window);
/// Room for more of the page in the window (what is translated already makes way): the place
/// and, in `room`, how many bytes fit there.
char* PageRoom(Page& page, size_t* room);
/// Takes `count` bytes put at PageRoom's place; `last` when the page has no more after them.
void PageTook(Page& page, size_t count, bool last);
/// Translates the next part of the page into `out`, which holds `room` bytes (at least twice
/// StepRoom); returns how many were written. It stops when the part is full, when it needs
/// more input (NeedsInput) or at the page's end (Done).
size_t TranslateSome(Page& page, char* out, size_t room);

// The character tables and decodings the translator is made of; the unit tests check them.

/// The bytes stored for a character: its code page 437 byte, its letters without marks, a
/// transliteration, or "?"; ASCII characters stand for themselves. `out` holds 8 bytes; the
/// count is returned (0 for a character that leaves nothing, such as a soft hyphen).
size_t StoreChar(uint32_t c, char* out);
/// The character a numeric reference's value stands for, by HTML's rules: 0, surrogates and
/// values above 0x10FFFF give U+FFFD; 0x80 to 0x9F are read as Windows-1252.
uint32_t NumericRefChar(uint64_t value);
/// The named reference at the start of `text` (just after the "&"): the length of the longest
/// name that matches (with its ";" when it has one) and its one or two characters; 0 when
/// none does. `inAttribute`: a name without ";" followed by "=" or a letter or digit is no
/// reference there, as HTML reads attribute values.
size_t MatchNamedRef(std::string_view text, bool inAttribute, uint32_t* first, uint32_t* second);
/// Decodes one character at `p` (before `end`): UTF-8, or one byte read as Windows-1252 when
/// the bytes there are not UTF-8. Sets `length` to the bytes taken.
uint32_t DecodeChar(const unsigned char* p, const unsigned char* end, size_t* length);
/// A UTF-16 page (little- or big-endian, without its byte order mark) as UTF-8; an unpaired
/// surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char* data, size_t size, bool bigEndian);

}  // namespace modern
