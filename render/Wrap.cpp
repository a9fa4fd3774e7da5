// Word wrapping and alignment: text runs collect in Pending, and each row is placed onto
// CurRow by the alignment when the next word would not fit.
// Pending holds at most 255 characters, so every width used for wrapping is held to that: a
// text area wider than 255 positions wraps at 255 (in preformatted text at 254, since a
// preformatted row takes one character more than the width).
#include "render/Render.h"

#include <cstring>
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
#include <emmintrin.h>
#endif

namespace {

void AddWord(RenderState& state, const char* word, int32_t n, int32_t width) {
  Str255& pending = state.Pending;
  for (;;) {
    if (pending.Len + n <= width) {
      CopyChars(pending.Chars + pending.Len, word, static_cast<size_t>(n));
      pending.Len = static_cast<uint8_t>(pending.Len + n);
      return;
    }
    if (pending.Len > 0) {
      FlushPending(state);  // the same word is tried again on the new, empty row
      continue;
    }
    // Longer than any row: its first `width` characters become a row of their own and the
    // rest is a word by itself, so a long word is cut into rows and nothing is lost.
    CopyChars(pending.Chars, word, static_cast<size_t>(width));
    pending.Len = static_cast<uint8_t>(width);
    FlushPending(state);
    word += width;
    n -= width;
  }
}

// True when two blanks follow each other in the n characters at p; sixteen pairs at a time
// where the processor allows.
inline bool HasDoubleBlank(const char* p, size_t n) {
  size_t i = 0;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  if (n > 16) {
    const __m128i blank = _mm_set1_epi8(' ');
    for (;; i += 16) {
      if (i + 17 > n) i = n - 17;  // the last pairs again, overlapping
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, blank), _mm_cmpeq_epi8(b, blank))) != 0)
        return true;
      if (i + 17 == n) return false;
    }
  }
#endif
  for (; i + 1 < n; ++i)
    if (p[i] == ' ' && p[i + 1] == ' ') return true;
  return false;
}

// The last blank in (p, q], or p when there is none; every byte there is text, which ends
// at `end`. Sixteen bytes at a time where the processor allows, since the row's end may fall
// in a long word.
inline const char* LastBlank(const char* p, const char* q, const char* end) {
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  const __m128i blank = _mm_set1_epi8(' ');
  // The sixteen bytes that end at q, q itself among them, while they all lie past p.
  while (q - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 15));
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    if (blanks != 0) return q - 15 + (31 - __builtin_clz(blanks));
    q -= 16;
  }
  // The last stretch, or the whole room of a narrow cell, in one load from p where the text
  // holds sixteen bytes from there: the blanks past p and up to q count.
  if (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto inRoom = static_cast<unsigned>(((2u << (q - p)) - 1) & ~1u);
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank))) & inRoom;
    return blanks != 0 ? p + (31 - __builtin_clz(blanks)) : p;
  }
#else
  (void)end;
#endif
  while (q > p && *q != ' ') --q;
  return q;
}

// The end of the word that starts at p: the first blank after it, or `end`.
inline const char* WordEnd(const char* p, const char* end) {
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  const __m128i blank = _mm_set1_epi8(' ');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    if (blanks != 0) return p + __builtin_ctz(blanks);
    p += 16;
  }
#endif
  while (p < end && *p != ' ') ++p;
  return p;
}

// Where the text from p on is words with single blanks between them, the words that fit on
// the row are taken in one copy: every word whose end lies within the width fits, and each
// blank goes in as it stands. Returns p unchanged when that is not so (the word at p does not
// fit, or a blank follows a blank).
inline const char* TakeFittingWords(Str255& pending, const char* p, const char* end, int32_t width) {
  const int32_t room = width - pending.Len;
  if (room <= 0 || *p == ' ') return p;
  const char* q = end;
  if (end - p > room) {
    q = LastBlank(p, p + room, end);  // a blank at p + room ends a word that fits exactly
    if (q == p) return p;
  }
  const auto n = static_cast<size_t>(q - p);
  // The blank at q, if any, is checked with them: it follows the last word.
  if (HasDoubleBlank(p, n + (q < end ? 1 : 0))) return p;
  CopyChars(pending.Chars + pending.Len, p, n);
  pending.Len = static_cast<uint8_t>(pending.Len + n);
  return q;
}

// Running text, word by word where the runs of fitting words cannot be taken whole; a word
// that does not fit the row begins the next one (cut when longer than a row).
[[gnu::noinline]] void AddRunning(RenderState& state, const char* p, const char* end) {
  const int32_t width = RunningWidth();
  Str255& pending = state.Pending;
  while (p < end) {
    const char* taken = TakeFittingWords(pending, p, end, width);
    if (taken != p) {
      p = taken;
      continue;
    }
    if (*p == ' ') {
      AppendBlank(state);
      do ++p;
      while (p < end && *p == ' ');
      continue;
    }
    const char* wordEnd = WordEnd(p, end);  // *p is not a blank
    const auto n = static_cast<int32_t>(wordEnd - p);
    if (pending.Len + n <= width && n <= 16 && end - p >= 16 && pending.Len <= PendingMax - 16) {
      // The common case: one fixed-size copy, the bytes past the word overwritten later.
      std::memcpy(pending.Chars + pending.Len, p, 16);
      pending.Len = static_cast<uint8_t>(pending.Len + n);
    } else {
      AddWord(state, p, n, width);
    }
    p = wordEnd;
  }
}

// Running text without two blanks in a row, a row at a time: AddRunning's layout, found
// without going word by word. Of the text that does not fit the room left, the words up to
// the last blank within the room fit and the word across its end does not, so each row is
// one backward scan, one copy and one flush; a word alone on a row that it overruns is cut.
void AddCollapsedRows(RenderState& state, const char* p, const char* end) {
  const int32_t width = RunningWidth();
  Str255& pending = state.Pending;
  while (p < end) {
    const int32_t room = width - pending.Len;
    if (end - p <= room) {  // the rest fits whole, its blanks as they stand
      CopyChars(pending.Chars + pending.Len, p, static_cast<size_t>(end - p));
      pending.Len = static_cast<uint8_t>(pending.Len + (end - p));
      return;
    }
    if (*p == ' ') {
      AppendBlank(state);
      do ++p;
      while (p < end && *p == ' ');
      continue;
    }
    // p + room is within the text; a blank there ends a word that fits exactly.
    const char* q = room > 0 ? LastBlank(p, p + room, end) : p;
    if (q == p) {
      // The word at p does not fit: it starts the next row, or is longer than any row
      // (Pending is empty and room is the width) and its first part becomes one.
      if (pending.Len == 0) {
        CopyChars(pending.Chars, p, static_cast<size_t>(width));
        pending.Len = static_cast<uint8_t>(width);
        p += width;
      }
      FlushPending(state);
      continue;
    }
    CopyChars(pending.Chars + pending.Len, p, static_cast<size_t>(q - p));
    pending.Len = static_cast<uint8_t>(pending.Len + (q - p));
    AppendBlank(state);
    do ++q;
    while (q < end && *q == ' ');
    // A word follows the blank only where it does not fit: the row is done.
    if (q < end) FlushPending(state);
    p = q;
  }
}

// Every character is kept; a row is ended before a character when Pending is already longer
// than the width, so a preformatted row holds up to width + 1 characters.
void AddPreformatted(RenderState& state, const char* p, const char* end) {
  const int32_t w = TextWidth();
  const int32_t width = w > PendingMax - 1 ? PendingMax - 1 : w;
  Str255& pending = state.Pending;
  while (p < end) {
    if (pending.Len > width) FlushPending(state);
    int32_t room = pending.Len == 0 ? (width + 1 < 1 ? 1 : width + 1) : width + 1 - pending.Len;
    if (room > end - p) room = static_cast<int32_t>(end - p);
    CopyChars(pending.Chars + pending.Len, p, static_cast<size_t>(room));
    pending.Len = static_cast<uint8_t>(pending.Len + room);
    p += room;
  }
}

// Where Align puts a Pending of `n` characters: its first position, 1 or more.
inline int32_t PendingStart(const RenderState& state, int32_t n) {
  const int32_t left = ColPos(Ring.LeftCol);
  const int32_t right = ColPos(Ring.RightCol);
  int32_t first;
  switch (state.Align) {
    case AlignRight: first = right - n + 1; break;
    case AlignCenter: first = left + 1 + (right - left - n) / 2; break;  // truncates toward 0
    default: first = left + 1; break;
  }
  // A row one blank longer than the text area keeps its first character.
  return first < 1 ? 1 : first;
}

// The most Pending characters placed in fixed-size moves: as many as the row's slack.
constexpr int32_t ShortPending = RowSlack;
static_assert(ShortPending % 16 == 0 && ShortPending <= PendingMax);
static_assert(ShortPending <= RowSlack, "the moves of a row written ahead end within AheadRoom");

// Writes a Pending of `n` characters (80 or less) that starts at `first` and ends by
// position 140 straight into the output buffer, which has AheadRoom bytes left, as the
// blanks up to its first position and its first 80 characters, whatever its length: the line
// end and the next row overwrite what those carry past it. CurRow, left blank, becomes the
// OldestRow that is out, and the next row CurRow.
inline void WriteAhead(RenderState& state, int32_t first, int32_t n) {
  OutFile& out = *state.Out;
  char* to = out.Buffer + out.Used;
  const char* from = state.Pending.Chars;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  if (first > 1) {  // most indents are short: 32 blanks, and the rest 16 at a time
    const __m128i blanks = _mm_set1_epi8(' ');
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), blanks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), blanks);
    for (int32_t i = 32; i < first - 1; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), blanks);
  }
  to += first - 1;
  for (int32_t i = 0; i < ShortPending; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#else
  std::memset(to, ' ', static_cast<size_t>(first - 1));
  to += first - 1;
  std::memcpy(to, from, static_cast<size_t>(n));
#endif
  to[n] = '\r';
  to[n + 1] = '\n';
  const int32_t len = first + n - 1;
  CommitOut(out, static_cast<size_t>(len + 2));
  const uint16_t row = Ring.CurRow;
  const uint16_t next = NextRow(row);
  Ring.OutLen = static_cast<uint8_t>(len);
  Ring.OldestRow = row;
  Ring.HeldFrom = next;
  Ring.CurRow = next;
  Ring.OldestLine = Ring.CurLine++;
  state.Pending.Len = 0;
}

// EndPendingRow for a row to write ahead when rows are held before it or the output buffer
// is short of room.
[[gnu::noinline]] void WriteAheadAfterClear(RenderState& state, int32_t first, int32_t n) {
  ClearBeforeAhead(state);
  WriteAhead(state, first, n);
}

// EndPendingRow for a row that goes over what CurRow holds, or is longer than the fixed-size
// moves, or reaches past position 140: placed by PutCells, which clips it.
[[gnu::noinline]] void EndPendingRowOver(RenderState& state, int32_t first, int32_t n) {
  PutCells(first, state.Pending.Chars, n);
  state.Pending.Len = 0;
  AdvanceRow(state);
}

}  // namespace

void EndPendingRow(RenderState& state) {
  const int32_t n = state.Pending.Len;
  const int32_t first = PendingStart(state, n);
  const uint16_t row = Ring.CurRow;
  uint8_t& end = Ring.RowEnd[row - 1];
  if (n > ShortPending || first + n > RowCells + 1) [[unlikely]] {
    EndPendingRowOver(state, first, n);
    return;
  }
  if (end == 0 && Table.RowTop == 0) {
    // Most rows of text go onto an empty row outside any table row: nothing writes them
    // again, so they are written out now.
    if (Ring.HeldFrom != row || AheadRoom > OutBufferSize - state.Out->Used) [[unlikely]] {
      WriteAheadAfterClear(state, first, n);
      return;
    }
    WriteAhead(state, first, n);
    return;
  }
  if (end >= first) [[unlikely]] {
    EndPendingRowOver(state, first, n);
    return;
  }
  // Most other rows go where nothing is written from their first position on, so every cell
  // there is a blank: the first 80 characters of Pending are moved whatever its length, and
  // 80 blanks after its length put back the cells that the bytes past it took. The moves end
  // within the row's slack.
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  char* to = RowAt(row).Cells + (first - 1);
  const char* from = state.Pending.Chars;
  for (int32_t i = 0; i < ShortPending; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  const __m128i blanks = _mm_set1_epi8(' ');
  for (int32_t i = 0; i < ShortPending; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n + i), blanks);
#else
  std::memcpy(RowAt(row).Cells + (first - 1), state.Pending.Chars, static_cast<size_t>(n));
#endif
  end = static_cast<uint8_t>(first + n - 1);
  state.Pending.Len = 0;
  AdvanceRow(state);
}

void AppendBlank(RenderState& state) {
  if (state.Pending.Len < PendingMax) state.Pending.Chars[state.Pending.Len++] = ' ';
}

void AddChars(RenderState& state, const char* text, size_t length) {
  if (state.Preformatted)
    AddPreformatted(state, text, text + length);
  else
    AddRunning(state, text, text + length);
}

void AddText(RenderState& state, CText text) { AddChars(state, text, std::strlen(text)); }

// Out of line, for the fifth of the runs that the walk's first loads do not end: most of them
// end within the next 32 bytes, found in two more loads. A run of 64 bytes or less that fits
// is moved in fixed-size moves, as in the walk.
[[gnu::noinline]] void AddLongCollapsedText(RenderState& state, CText text) {
  size_t length;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  const bool held = ArenaFree.Limit - text >= 64;  // the committed space holds 64 bytes of it
  if (held) {
    const __m128i zero = _mm_setzero_si128();
    const uint32_t zeros =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 32)), zero))) |
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 48)), zero))) << 16;
    length = zeros != 0 ? 32 + static_cast<size_t>(__builtin_ctz(zeros)) : 64 + std::strlen(text + 64);
  } else {
    length = 32 + std::strlen(text + 32);
  }
#else
  length = std::strlen(text);
#endif
  Str255& pending = state.Pending;
  const size_t filled = pending.Len + length;
  if (!state.Preformatted && filled <= PendingMax && static_cast<int32_t>(filled) <= TextWidth()) {
    char* to = pending.Chars + pending.Len;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
    if (held && length < 64 && pending.Len <= PendingMax - 64) {
      for (size_t i = 0; i < 64; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)));
    } else {
      CopyChars(to, text, length);
    }
#else
    CopyChars(to, text, length);
#endif
    pending.Len = static_cast<uint8_t>(filled);
    return;
  }
  AddCollapsedChars(state, text, length);
}

// Out of line: the walk inlines the runs that fit, and this would crowd its registers.
[[gnu::noinline]] void AddCollapsedChars(RenderState& state, const char* text, size_t length) {
  if (state.Preformatted)
    AddPreformatted(state, text, text + length);
  else
    AddCollapsedRows(state, text, text + length);
}
