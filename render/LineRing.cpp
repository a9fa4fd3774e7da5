// The ring of 128 rows and the output file: rows are written only when the ring needs them
// again or when the render ends, so a table can go back up and fill rows side by side.
#include "render/Render.h"

#include <cstring>
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
#include <emmintrin.h>
#endif

RingState Ring;

void ResetRing() {
  std::memset(Ring.LineRing, 0, sizeof Ring.LineRing);
  std::memset(Ring.RowEnd, 0, sizeof Ring.RowEnd);
  Ring.CurRow = 1;
  Ring.OldestRow = 1;
  Ring.CurLine = 0;
  Ring.OldestLine = 0;
  Ring.LeftCol = Options.LeftMargin;
  Ring.RightCol = Options.RightMargin;
  Ring.ListBase = 0;
}

namespace {

// FinishRow's work; with a destination it also copies the finished cells there in the same
// pass, so that writing a row loads each piece once and never reads back what it has just
// stored. A row that is cleared next (Keep false) is not given its blanks: nobody would see
// them. Returns the length.
template <bool Keep>
inline size_t FinishCells(uint16_t row, char* to) {
  RingRow& r = RowAt(row);
  // Find the last non-empty cell sixteen at a time, from the highest one written down (it
  // is mostly that one: the first chunk ends there), then turn the empty cells before it
  // into blanks sixteen at a time.
  const int end = Ring.RowEnd[row - 1];
  int len = 0;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  const __m128i zero = _mm_setzero_si128();
  for (int at = end - 16;; at -= 16) {
    if (at < 0) at = 0;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.Cells + at));
    const auto used = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
    if (used != 0) {
      len = at + 32 - __builtin_clz(used);
      break;
    }
    if (at == 0) break;
  }
  r.Len = static_cast<uint8_t>(len);
  const __m128i blanks = _mm_set1_epi8(' ');
  // The last chunk may reach past the length (cells there may become blanks: they are never
  // written, and the row is cleared before it is used again) but never past cell 140.
  for (int i = 0; i < len; i += 16) {
    const int at = i + 16 <= RowCells ? i : RowCells - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.Cells + at));
    const __m128i finished = _mm_or_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, zero), blanks));
    if (Keep) _mm_storeu_si128(reinterpret_cast<__m128i*>(r.Cells + at), finished);
    if (to != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), finished);
  }
#else
  len = end;
  while (len > 0 && r.Cells[len - 1] == 0) --len;
  r.Len = static_cast<uint8_t>(len);
  for (int i = 0; i < len; ++i) r.Cells[i] = r.Cells[i] != 0 ? r.Cells[i] : ' ';
  if (to != nullptr) std::memcpy(to, r.Cells, static_cast<size_t>(len));
#endif
  return static_cast<size_t>(len);
}

}  // namespace

void FinishRow(uint16_t row) { FinishCells<true>(row, nullptr); }

namespace {

// Back to a length of 0 and every cell empty: nine overlapping 16-byte stores cover the
// 141 bytes.
inline void ClearRow(RingRow& row) {
  static_assert(sizeof(RingRow) == RowCells + 1 && sizeof(RingRow) > 128, "a row is 141 bytes");
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  char* at = reinterpret_cast<char*>(&row);
  const __m128i zero = _mm_setzero_si128();
  const auto store = [at, zero](size_t offset) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at + offset), zero); };
  store(0);
  store(16);
  store(32);
  store(48);
  store(64);
  store(80);
  store(96);
  store(112);
  store(sizeof(RingRow) - 16);
#else
  std::memset(&row, 0, sizeof row);
#endif
}

// The row is finished and its characters go straight into the output buffer, sixteen at a
// time, then CR LF: the last piece may carry bytes past the length (written into room the
// buffer keeps, then overwritten by the line end and the next row). Cleared: the caller
// clears the row next. The caller has made room for a row and its line end.
template <bool Cleared>
inline void WriteRowInto(OutFile& out, uint16_t row) {
  char* to = out.Buffer + out.Used;
  const size_t len = FinishCells<!Cleared>(row, to);
  to[len] = '\r';
  to[len + 1] = '\n';
  CommitOut(out, len + 2);
}

template <bool Cleared>
void WriteRow(RenderState& state, uint16_t row) {
  ReserveOut(*state.Out, RowCells + 2);
  WriteRowInto<Cleared>(*state.Out, row);
}

// The ring is full: the oldest row leaves it and becomes the new, empty CurRow.
[[gnu::noinline]] void RetireOldestRow(OutFile& out) {
  WriteRowInto<true>(out, Ring.OldestRow);
  ClearRow(RowAt(Ring.OldestRow));
  Ring.RowEnd[Ring.OldestRow - 1] = 0;
  Ring.OldestRow = NextRow(Ring.OldestRow);
  ++Ring.OldestLine;
}

// Out of line: a buffer flush once in some thousand rows.
[[gnu::noinline]] void FlushBeforeRow(OutFile& out) { FlushOut(out); }

}  // namespace

void AdvanceRow(RenderState& state) {
  Ring.CurRow = NextRow(Ring.CurRow);
  ++Ring.CurLine;
  if (Ring.CurRow != Ring.OldestRow) return;
  OutFile& out = *state.Out;
  if (RowCells + 2 > OutBufferSize - out.Used) FlushBeforeRow(out);
  RetireOldestRow(out);
}
static_assert(OutBufferSize >= RowCells + 2, "a retired row and its line end fit the output buffer");

void EnsureBlankLine(RenderState& state) {
  // One position wider on the left than the text area.
  const int32_t left = ColPos(Ring.LeftCol);
  const int32_t right = ColPos(Ring.RightCol);
  if (left > right) return;
  const int32_t first = left < 1 ? 1 : left;
  const int32_t last = right > RowCells ? RowCells : right;
  const RingRow& above = RowAt(PrevRow(Ring.CurRow));
  for (int32_t p = first; p <= last; ++p) {
    const char c = above.Cells[p - 1];
    if (c != 0 && c != ' ') {
      AdvanceRow(state);
      return;
    }
  }
}

void DrainRing(RenderState& state) {
  while (Ring.OldestRow != Ring.CurRow) {
    WriteRow<false>(state, Ring.OldestRow);
    Ring.OldestRow = NextRow(Ring.OldestRow);
    ++Ring.OldestLine;
  }
  WriteRow<false>(state, Ring.CurRow);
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
