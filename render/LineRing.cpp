// The ring of 128 rows and the output file: rows are written only when the ring needs them
// again or when the render ends, so a table can go back up and fill rows side by side.
#include "render/Render.h"

#include <cstring>

RingState Ring;

void ResetRing() {
  std::memset(Ring.LineRing, 0, sizeof Ring.LineRing);
  Ring.CurRow = 1;
  Ring.OldestRow = 1;
  Ring.CurLine = 0;
  Ring.OldestLine = 0;
  Ring.LeftCol = Options.LeftMargin;
  Ring.RightCol = Options.RightMargin;
  Ring.ListBase = 0;
}

void FinishRow(uint16_t row) {
  RingRow& r = RowAt(row);
  // Rows are mostly empty at the right: skip the zeros eight cells at a time.
  int len = RowCells;
  while (len >= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, r.Cells + len - 8, 8);
    if (chunk != 0) break;
    len -= 8;
  }
  while (len > 0 && r.Cells[len - 1] == 0) --len;
  r.Len = static_cast<uint8_t>(len);
  // Empty cells become blanks eight at a time: a zero byte gets 0x20, any other byte stays.
  // Cells past the length may turn into blanks too; they are never written, and the row is
  // cleared before it is used again.
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t high = 0x8080808080808080ULL;
  int i = 0;
  for (; i + 8 <= len + 7 && i + 8 <= RowCells; i += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, r.Cells + i, 8);
    const uint64_t nonZero = ((chunk & low7) + low7) | chunk;
    chunk |= (~nonZero & high) >> 2;
    std::memcpy(r.Cells + i, &chunk, 8);
  }
  for (; i < len; ++i) r.Cells[i] = r.Cells[i] != 0 ? r.Cells[i] : ' ';
}

namespace {

void WriteRow(RenderState& state, uint16_t row) {
  FinishRow(row);
  const RingRow& r = RowAt(row);
  WriteOut(*state.Out, r.Cells, r.Len);
  WriteOut(*state.Out, "\r\n", 2);
}

}  // namespace

void AdvanceRow(RenderState& state) {
  Ring.CurRow = NextRow(Ring.CurRow);
  ++Ring.CurLine;
  if (Ring.CurRow != Ring.OldestRow) return;
  // The ring is full: the oldest row leaves it and becomes the new, empty CurRow.
  WriteRow(state, Ring.OldestRow);
  std::memset(&RowAt(Ring.OldestRow), 0, sizeof(RingRow));
  Ring.OldestRow = NextRow(Ring.OldestRow);
  ++Ring.OldestLine;
}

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
    WriteRow(state, Ring.OldestRow);
    Ring.OldestRow = NextRow(Ring.OldestRow);
    ++Ring.OldestLine;
  }
  WriteRow(state, Ring.CurRow);
}

void PutCells(int64_t first, const char* chars, int64_t length) {
  if (first < 1) {
    chars += 1 - first;
    length -= 1 - first;
    first = 1;
  }
  if (first > RowCells || length <= 0) return;
  if (length > RowCells + 1 - first) length = RowCells + 1 - first;
  std::memcpy(RowAt(Ring.CurRow).Cells + (first - 1), chars, static_cast<size_t>(length));
}

void FillCells(int64_t first, int64_t last, char c) {
  if (first < 1) first = 1;
  if (last > RowCells) last = RowCells;
  if (first > last) return;
  std::memset(RowAt(Ring.CurRow).Cells + (first - 1), c, static_cast<size_t>(last - first + 1));
}
