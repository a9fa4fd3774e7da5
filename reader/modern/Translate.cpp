// The translation of today's HTML into the classic form, one step at a time: a run of text, a
// reference, a tag, a comment. The model of the open elements decides what each tag becomes.
#include "reader/modern/Modern.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/Common.h"
#include "common/Moves.h"
#include "reader/modern/Translator.h"

namespace modern {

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

namespace {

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
