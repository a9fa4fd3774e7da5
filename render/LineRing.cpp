// The ring of 128 rows and the output file. A row is written out when the ring needs it again
// (AdvanceRow onto the oldest row) or when the render ends, never earlier, so a table can go
// back up and fill rows side by side. Every row of text reaches the ring through PlaceRow, and
// every row leaves it through WriteAndClearRow (or DrainRing at the end).
//
// The moves of a row rely on one rule: every cell past a row's RowEnd, up to position 140, is
// a blank. The slack after position 140 holds anything and is never written out. So PlaceRow
// moves 80 bytes of Pending whatever its length where the row is blank from its first
// position on, and blanks the 80 cells after the length again; a row goes out as a fixed
// 80 or 140 bytes, of which the line end and the next row overwrite all past its length; and
// WriteAndClearRow blanks the same 80 or 140 cells, all that can be other than blank.
#include "render/Render.h"

#include <cstring>

RingState Ring;

void ResetRing() {
  for (RingRow& row : Ring.LineRing) std::memset(row.Cells, ' ', sizeof row.Cells);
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

// Most documents render at the default margins, whose rows end by position 80: such a row is
// moved in 80 bytes, any other in the whole row's 140.
constexpr size_t ShortRow = 80;
static_assert(ShortRow <= RowCells);

// The row's characters, up to the highest position written, then CR LF go into the output
// buffer; the caller has made room for a row and its line end. The copy is of a fixed size
// whatever the length: what it carries past the length is overwritten by the line end and the
// next row.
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

[[gnu::noinline]] void FlushBeforeRow(OutFile& out) { FlushOut(out); }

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

// The oldest row leaves the ring and becomes the new, empty CurRow.
void RetireOldestRow(RenderState& state) {
  const uint16_t row = Ring.OldestRow;
  WriteAndClearRow(*state.Out, row);
  Ring.OldestRow = NextRow(row);
  ++Ring.OldestLine;
}

// The most Pending characters placed in fixed-size moves: as many as the row's slack.
constexpr int32_t ShortPending = RowSlack;
static_assert(ShortPending % 16 == 0 && ShortPending <= PendingMax);

}  // namespace

void AdvanceRow(RenderState& state) {
  Ring.CurRow = NextRow(Ring.CurRow);
  ++Ring.CurLine;
  if (Ring.CurRow == Ring.OldestRow) RetireOldestRow(state);
}

void PutCells(int64_t first, const char* chars, int64_t length) {
  if (first < 1) {
    chars += 1 - first;
    length -= 1 - first;
    first = 1;
  }
  if (first > RowCells || length <= 0) return;
  if (length > RowCells + 1 - first) length = RowCells + 1 - first;
  NoteRowEnd(Ring.CurRow, first + length - 1);
  MoveChars(RowAt(Ring.CurRow).Cells + (first - 1), chars, static_cast<size_t>(length));
}

void PlaceRow(RenderState& state, int32_t first) {
  const int32_t n = state.Pending.Len;
  const uint16_t row = Ring.CurRow;
  uint8_t& end = Ring.RowEnd[row - 1];
  if (n > ShortPending || first + n > RowCells + 1 || end >= first) [[unlikely]] {
    // Over what the row holds, longer than the moves below, or past position 140.
    PutCells(first, state.Pending.Chars, n);
  } else {
    // Most rows go where nothing is written from their first position on, so every cell
    // there is a blank: the first 80 characters of Pending are moved whatever its length,
    // and 80 blanks after its length put back the cells that the bytes past it took. The
    // moves end within the row's slack.
    char* to = RowAt(row).Cells + (first - 1);
    MoveBlocks16(to, state.Pending.Chars, ShortPending);
    FillBlocks16(to + n, ' ', ShortPending);
    end = static_cast<uint8_t>(first + n - 1);
  }
  state.Pending.Len = 0;
  AdvanceRow(state);
}

void EnsureBlankLine(RenderState& state) {
  // One position wider on the left than the text area.
  const int32_t left = ColPos(Ring.LeftCol);
  const int32_t right = ColPos(Ring.RightCol);
  if (left > right) return;
  const int32_t first = left < 1 ? 1 : left;
  const int32_t last = right > RowCells ? RowCells : right;
  const char* above = RowAt(PrevRow(Ring.CurRow)).Cells;
  for (int32_t p = first; p <= last; ++p) {
    if (above[p - 1] != ' ') {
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
