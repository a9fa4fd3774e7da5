// The ring of 128 rows and the output file: rows are written when the ring needs them again
// or when the render ends, so a table can go back up and fill rows side by side. Outside a
// table row nothing goes back up, and a row of text on an empty row goes out at once.
#include "render/Render.h"

#include <cstring>
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
#include <emmintrin.h>
#endif

RingState Ring;

void ResetRing() {
  for (RingRow& row : Ring.LineRing) {
    row.Len = 0;
    std::memset(row.Cells, ' ', sizeof row.Cells);
  }
  std::memset(Ring.RowEnd, 0, sizeof Ring.RowEnd);
  Ring.CurRow = 1;
  Ring.OldestRow = 1;
  Ring.CurLine = 0;
  Ring.OldestLine = 0;
  Ring.HeldFrom = 1;
  Ring.OutLen = 0;
  Ring.LeftCol = Options.LeftMargin;
  Ring.RightCol = Options.RightMargin;
  Ring.ListBase = 0;
}

// Every cell starts as a blank and nothing the renderer writes is a 0, so the highest
// position written is the last one that is not empty.
void FinishRow(uint16_t row) { RowAt(row).Len = Ring.RowEnd[row - 1]; }

namespace {

// Most documents render at the default margins, whose rows end by position 80: such a row is
// moved in 80 bytes, any other in the whole row's 140.
constexpr size_t ShortRow = 80;
static_assert(ShortRow <= RowCells);

// The row's characters, up to the highest position written, then CR LF go into the output
// buffer; the caller has made room for a row and its line end. The copy is of a fixed size
// whatever the length: a fixed-size move is a few block moves without a branch, and what it
// carries past the length is overwritten by the line end and the next row.
inline void WriteRowInto(OutFile& out, uint16_t row) {
  const size_t len = Ring.RowEnd[row - 1];
  char* to = out.Buffer + out.Used;
  std::memcpy(to, RowAt(row).Cells, RowCells);
  to[len] = '\r';
  to[len + 1] = '\n';
  CommitOut(out, len + 2);
}

void WriteRow(RenderState& state, uint16_t row) {
  ReserveOut(*state.Out, RowCells + 2);
  WriteRowInto(*state.Out, row);
}

// Out of line: a buffer flush once in some thousand rows.
[[gnu::noinline]] void FlushBeforeRow(OutFile& out) { FlushOut(out); }

}  // namespace

namespace {

// The row's characters go out and the row is blanked again. Only cells up to the highest
// position written can be other than blank, so a short row is copied out and blanked in
// short moves.
inline void WriteAndClearRow(OutFile& out, uint16_t row) {
  if (RowCells + 2 > OutBufferSize - out.Used) FlushBeforeRow(out);
  const size_t len = Ring.RowEnd[row - 1];
  char* cells = RowAt(row).Cells;
  char* to = out.Buffer + out.Used;
  if (len <= ShortRow) {
    std::memcpy(to, cells, ShortRow);
    std::memset(cells, ' ', ShortRow);
  } else {
    std::memcpy(to, cells, RowCells);
    std::memset(cells, ' ', RowCells);
  }
  to[len] = '\r';
  to[len + 1] = '\n';
  CommitOut(out, len + 2);
  Ring.RowEnd[row - 1] = 0;
}

}  // namespace

// The oldest row leaves the ring and becomes the new, empty CurRow; one written out ahead
// is blank already. Out of line: it is rare now, and inlined it would take the registers of
// its callers' common paths.
[[gnu::noinline]] void RetireOldestRow(RenderState& state) {
  const uint16_t row = Ring.OldestRow;
  if (Ring.HeldFrom == row) WriteAndClearRow(*state.Out, row);
  Ring.OldestRow = NextRow(row);
  Ring.HeldFrom = Ring.OldestRow;
  ++Ring.OldestLine;
}

void ClearBeforeAhead(RenderState& state) {
  OutFile& out = *state.Out;
  const uint16_t row = Ring.CurRow;
  for (uint16_t r = Ring.HeldFrom; r != row; r = NextRow(r)) WriteAndClearRow(out, r);
  Ring.OldestRow = row;
  Ring.HeldFrom = row;
  Ring.OldestLine = Ring.CurLine;
  if (AheadRoom > OutBufferSize - out.Used) FlushBeforeRow(out);
}
static_assert(OutBufferSize >= AheadRoom, "a row written ahead and its moves fit the output buffer");

void EnsureBlankLine(RenderState& state) {
  // One position wider on the left than the text area.
  const int32_t left = ColPos(Ring.LeftCol);
  const int32_t right = ColPos(Ring.RightCol);
  if (left > right) return;
  const int32_t first = left < 1 ? 1 : left;
  int32_t last = right > RowCells ? RowCells : right;
  const uint16_t aboveRow = PrevRow(Ring.CurRow);
  const char* above = RowAt(aboveRow).Cells;
  if (aboveRow == Ring.OldestRow && Ring.HeldFrom != aboveRow) {
    // Written out ahead: its bytes end the output buffer, before their CR LF.
    const OutFile& out = *state.Out;
    above = out.Buffer + out.Used - 2 - Ring.OutLen;
    if (last > Ring.OutLen) last = Ring.OutLen;
  }
  for (int32_t p = first; p <= last; ++p) {
    const char c = above[p - 1];
    if (c != ' ') {
      AdvanceRow(state);
      return;
    }
  }
}

void DrainRing(RenderState& state) {
  if (Ring.HeldFrom != Ring.OldestRow) {  // written out ahead
    Ring.OldestRow = Ring.HeldFrom;
    ++Ring.OldestLine;
  }
  while (Ring.OldestRow != Ring.CurRow) {
    WriteRow(state, Ring.OldestRow);
    Ring.OldestRow = NextRow(Ring.OldestRow);
    ++Ring.OldestLine;
  }
  WriteRow(state, Ring.CurRow);
}

namespace {

// Sets `n` bytes (at most a row) to `c` by overlapping moves, as CopyChars copies: the table
// lines fill a few short pieces each.
inline void FillChars(char* to, char c, size_t n) {
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  if (n >= 16) {
    const __m128i v = _mm_set1_epi8(c);
    for (size_t i = 0; i + 16 < n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), v);
    return;
  }
#else
  if (n > 16) {  // the moves below cover at most 16
    std::memset(to, c, n);
    return;
  }
#endif
  const uint64_t v = 0x0101010101010101u * static_cast<uint8_t>(c);
  if (n >= 8) {
    std::memcpy(to, &v, 8);
    std::memcpy(to + n - 8, &v, 8);
  } else if (n >= 4) {
    std::memcpy(to, &v, 4);
    std::memcpy(to + n - 4, &v, 4);
  } else if (n > 0) {
    to[0] = c;
    to[n / 2] = c;
    to[n - 1] = c;
  }
}

}  // namespace

void FillCells(int64_t first, int64_t last, char c) {
  if (first < 1) first = 1;
  if (last > RowCells) last = RowCells;
  if (first > last) return;
  NoteRowEnd(Ring.CurRow, last);
  FillChars(RowAt(Ring.CurRow).Cells + (first - 1), c, static_cast<size_t>(last - first + 1));
}
