// The text renderer: lays a document tree out in a ring of 128 rows and writes the text file.
// In: the tree of the reader (read, never changed), the margins and the table switches of
// Options. Out: the output file (standard output under -s), one CR LF line per ring row
// reached. Owns: the ring, the row and column globals, the table state and the frame stack of
// the tree walk, all module state reset by each RenderDocument so that one process can render
// many documents.
// Positions 1 to 140 of a row are the only cells ever written; every position computed from
// the 16-bit columns reads them as signed numbers, and what falls outside the row is clipped.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
#include <emmintrin.h>
#endif

#include "common/Common.h"
#include "reader/Reader.h"

// ---------------------------------------------------------------------------------------------
// Line ring and row globals

/// Rows in the ring, numbered 1 to 128.
inline constexpr uint16_t RingRows = 128;
/// Character cells of a row, positions 1 to 140.
inline constexpr int RowCells = 140;

/// Bytes after a row's last cell that fixed-size moves may fill: never read, never written out.
inline constexpr int RowSlack = 80;

/// One ring row: a length byte (set by FinishRow) and its cells; an empty cell is a blank.
struct RingRow {
  uint8_t Len;
  char Cells[RowCells + RowSlack];  // Cells[p - 1] is position p, up to 140; then the slack
};

/// The ring and the row and column globals. CurLine and OldestLine count rows from the start
/// of the render (CurRow is always CurLine mod 128 + 1), so a table row can tell a row that
/// has already left the ring from one that is still held.
/// Outside table rows no row above CurRow is written again, so a row of text that goes onto
/// an empty CurRow there is written out at once, after the rows held before it, and its ring
/// row is left blank. It stays OldestRow, HeldFrom past it, until the ring comes round to it,
/// so that the ring holds the same rows as ever; its bytes end the output buffer until then,
/// for EnsureBlankLine to read.
struct RingState {
  RingRow LineRing[RingRows];  // LineRing[r - 1] is ring row r
  // The highest position written in each row since it was cleared, 0 for none: the row's
  // length, since every cell after it is empty and nothing written is empty.
  uint8_t RowEnd[RingRows];
  uint16_t CurRow;
  uint16_t OldestRow;
  uint16_t LeftCol;
  uint16_t RightCol;
  uint16_t ListBase;
  uint64_t CurLine;
  uint64_t OldestLine;
  uint16_t HeldFrom;  // the first row not yet written out: OldestRow, or the one after it
  uint8_t OutLen;     // the length of an OldestRow written out ahead
};

/// The renderer's one ring.
extern RingState Ring;

/// How Pending is placed.
enum : uint8_t { AlignCenter = 0, AlignRight = 1, AlignLeft = 2 };

/// The context of one render, made by RenderDocument and handed to every operation.
struct RenderState {
  uint16_t RowNumber = 0;
  uint8_t Align = AlignLeft;
  uint8_t DefaultAlign = AlignLeft;
  bool Preformatted = false;
  uint16_t ListNumber = 0;
  OutFile* Out = nullptr;
  Str255 Pending;
};

/// The ring row after `row`: row + 1, or 1 after 128.
inline uint16_t NextRow(uint16_t row) { return row == RingRows ? 1 : static_cast<uint16_t>(row + 1); }
/// The ring row before `row`: row - 1, or 128 before 1.
inline uint16_t PrevRow(uint16_t row) { return row == 1 ? RingRows : static_cast<uint16_t>(row - 1); }
/// The ring row `row` (1 to 128).
inline RingRow& RowAt(uint16_t row) { return Ring.LineRing[row - 1]; }
/// Notes that `row` has been written up to `position` (1 to 140).
inline void NoteRowEnd(uint16_t row, int64_t position) {
  uint8_t& end = Ring.RowEnd[row - 1];
  end = static_cast<uint8_t>(position > end ? position : end);  // a store always: no branch to miss
}
/// A column as the signed position it stands for (a column driven below 0 wraps to 65535).
inline int32_t ColPos(uint16_t col) { return static_cast<int16_t>(col); }
/// The width of the text area, RightCol - LeftCol, signed.
inline int32_t TextWidth() { return ColPos(Ring.RightCol) - ColPos(Ring.LeftCol); }

/// Clears the ring and sets the row globals for a new render; the columns come from Options.
void ResetRing();
/// Sets the row's length: its last position written.
void FinishRow(uint16_t row);
/// AdvanceRow when the ring is full: writes the oldest row and makes it the new, empty CurRow.
void RetireOldestRow(RenderState& state);
/// Moves CurRow on by one row, writing and clearing the oldest row when the ring is full.
/// Inline: every row of the output passes here, and the callers keep their registers.
inline void AdvanceRow(RenderState& state) {
  Ring.CurRow = NextRow(Ring.CurRow);
  ++Ring.CurLine;
  if (Ring.CurRow == Ring.OldestRow) RetireOldestRow(state);
}
/// Bytes a row written ahead may fill in the output buffer: its 140 cells and line end, and
/// what the fixed-size moves of its text carry past them.
inline constexpr size_t AheadRoom = RowCells + RowSlack + 2;
/// Before a row is written ahead: writes out every row held before CurRow, which becomes
/// OldestRow, and makes room for AheadRoom bytes in the output buffer.
void ClearBeforeAhead(RenderState& state);
/// Advances once unless the row above CurRow is blank between the current columns.
void EnsureBlankLine(RenderState& state);
/// Writes every row not yet written, CurRow included.
void DrainRing(RenderState& state);
/// Fills CurRow's positions `first` to `last` with one character, clipped to 1 to 140.
void FillCells(int64_t first, int64_t last, char c);

/// Copies `n` characters, at most 16, between buffers that do not overlap, by two
/// overlapping 8- or 4-byte moves: small enough to sit inline where most copies are short.
inline void CopyShort(char* to, const char* from, size_t n) {
  if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

/// Copies `n` characters between buffers that do not overlap, by overlapping 16-byte moves,
/// or CopyShort's: the renderer copies pieces of a row or of Pending, mostly shorter than 64.
inline void CopyChars(char* to, const char* from, size_t n) {
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16)));
    return;
  }
#else
  if (n > 16) {  // CopyShort covers at most 16
    std::memcpy(to, from, n);
    return;
  }
#endif
  CopyShort(to, from, n);
}

/// Copies `length` characters into CurRow from position `first` on; cells outside 1 to 140
/// are skipped. Inline: every row of text goes through it, and its callers' clipping makes
/// most of its own checks fall away.
inline void PutCells(int64_t first, const char* chars, int64_t length) {
  if (first < 1) {
    chars += 1 - first;
    length -= 1 - first;
    first = 1;
  }
  if (first > RowCells || length <= 0) return;
  if (length > RowCells + 1 - first) length = RowCells + 1 - first;
  NoteRowEnd(Ring.CurRow, first + length - 1);
  CopyChars(RowAt(Ring.CurRow).Cells + (first - 1), chars, static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------------------------
// Word wrapping and alignment

/// FlushPending once something is waiting: copies Pending onto CurRow where Align puts it (a
/// start left of position 1 becomes 1), advances and empties Pending.
void EndPendingRow(RenderState& state);
/// Ends the current row of text: places Pending and advances, unless nothing is waiting.
/// Inline: most blocks end with nothing waiting, and the test is all they need.
inline void FlushPending(RenderState& state) {
  if (state.Pending.Len != 0) EndPendingRow(state);
}
/// Adds a text run to Pending, ending rows as needed (running or preformatted text).
void AddText(RenderState& state, CText text);
/// AddCollapsedText's text of the tree when it does not fit the row whole or is preformatted.
void AddCollapsedChars(RenderState& state, const char* text, size_t length);
/// AddCollapsedText for a text of 32 bytes or more, all of them in the arena's committed space.
void AddLongCollapsedText(RenderState& state, CText text);

/// Characters Pending holds, and so the widest row that wrapping fills.
inline constexpr int32_t PendingMax = 255;
/// The width a running-text row may fill: a text area of 0 positions or less still takes one
/// character per row, so the text makes progress and keeps what the row can show.
inline int32_t RunningWidth() {
  const int32_t w = TextWidth();
  return w < 1 ? 1 : (w > PendingMax ? PendingMax : w);
}

/// AddText for a text of the tree that holds no two blanks in a row (the reader's
/// normal-mode text). Inline in the tree walk: most such runs fit the row whole, every word
/// of them and every blank as it stands, and are one copy.
inline void AddCollapsedText(RenderState& state, CText text) {
  Str255& pending = state.Pending;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  // Most runs between tags are shorter than 32 bytes. Where the arena's committed space holds
  // 32 bytes from the text on, they are read in two loads whatever lies past the zero byte;
  // the zero among them gives the length, and a run that fits is stored whole in two
  // fixed-size moves, what they carry past it overwritten by the text that follows.
  if (ArenaFree.Limit - text >= 32) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16));
    const uint32_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, zero))) |
                           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(tail, zero))) << 16;
    if (zeros != 0) {
      const auto length = static_cast<uint32_t>(__builtin_ctz(zeros));
      const uint32_t filled = pending.Len + length;
      // Pending has room for both moves, and so for the run within its 255 characters.
      if (!state.Preformatted && pending.Len <= PendingMax - 32 && static_cast<int32_t>(filled) <= TextWidth()) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pending.Chars + pending.Len), head);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pending.Chars + pending.Len + 16), tail);
        pending.Len = static_cast<uint8_t>(filled);
        return;
      }
      AddCollapsedChars(state, text, length);
      return;
    }
    AddLongCollapsedText(state, text);
    return;
  }
#endif
  const size_t length = std::strlen(text);
  // Within Pending and the text area: RunningWidth's bounds as two tests, with no clamping.
  // What a text area of less than one position lets through, AddCollapsedChars takes alike.
  const size_t filled = pending.Len + length;
  if (!state.Preformatted && filled <= PendingMax && static_cast<int32_t>(filled) <= TextWidth()) {
    // Most runs between tags are a word or two: those are copied inline, the rest by a call.
    if (length <= 16) CopyShort(pending.Chars + pending.Len, text, length);
    else CopyChars(pending.Chars + pending.Len, text, length);
    pending.Len = static_cast<uint8_t>(pending.Len + length);
    return;
  }
  AddCollapsedChars(state, text, length);
}
/// Adds `length` characters of a text run, the same way as AddText.
void AddChars(RenderState& state, const char* text, size_t length);
/// Appends one blank to Pending, dropped when Pending is full.
void AppendBlank(RenderState& state);

// ---------------------------------------------------------------------------------------------
// Block formatting

/// One level of the tree walk: the container whose children are walked, and what it saved
/// on entry to restore on exit.
struct BlockFrame {
  const DocNode* Node;  // the sibling list handed to RenderNodes has its parent's frame
  uint64_t SavedLine[2];
  uint16_t Saved[2];
  uint8_t SavedFlag[2];
};

/// The output file of the render.
extern OutFile OutputFile;
/// Renders the document whose top-level list starts at `firstNode` into the named file, or
/// under -s (Options.TextToStdout) into the console's text file (ConsoleOpenText).
void RenderDocument(std::string_view outputName, const DocNode* firstNode);

/// Renders `node` and every sibling after it, with everything below them: the tree walk,
/// one frame per open container on an explicit stack, never on the call stack.
void RenderNodes(RenderState& state, const DocNode* node);
/// HR: a row of "-" across the text area.
void RenderRule(RenderState& state);
/// Sets Align from a P node's ALIGN parameter, else DefaultAlign.
void ReadAlign(RenderState& state, const DocNode* node);
/// LI: ends the row and writes the item marker left of the text area.
void RenderItemMarker(RenderState& state);


// ---------------------------------------------------------------------------------------------
// Tables

/// Columns a table can have: the size of the column arrays.
inline constexpr uint16_t MaxColumns = 32;

/// The three horizontal lines of a table.
enum TableLineKind : uint8_t { TopLine = 0, DividerLine = 1, BottomLine = 2 };

/// The single table state that nested tables share. Widths are 32-bit so that cells of more
/// than 64 KB do not wrap; entries 1 to 32 of the arrays are the columns. RowTop 0 means that
/// no table row is open; RowTopLine and RowBottomLine are the same rows counted as CurLine.
struct TableState {
  uint16_t ColumnCount;
  uint16_t CellIndex;
  uint32_t ColMinWidth[MaxColumns + 1];
  uint32_t ColMaxWidth[MaxColumns + 1];
  uint32_t ColWidth[MaxColumns + 1];
  uint32_t CellMinWidth;
  uint32_t CellMaxWidth;
  uint16_t RowTop;
  uint16_t RowBottom;
  uint64_t RowTopLine;
  uint64_t RowBottomLine;
};

/// The renderer's one table state.
extern TableState Table;

/// Sets the table state to zeros, as at program start.
void ResetTables();
/// The length of the text's longest word (a run of bytes other than the blank).
uint32_t LongestWord(CText text);
/// Collects ColumnCount, ColMinWidth and ColMaxWidth over the table's children and everything
/// below, in one walk that also sums up each table inside for when it is drawn.
void MeasureCells(const DocNode* table);
/// A measure of a table's children into the table state.
using TableMeasure = void (*)(const DocNode* table);
/// Makes BeginTable measure each table with `measure` (null: as ever), for the tests that hold
/// the summed-up measure against a plain walk.
void SetTableMeasure(TableMeasure measure);
/// Draws one horizontal line of the current table on CurRow and advances.
void DrawTableLine(RenderState& state, TableLineKind lineKind);
/// A drawing of a table line in DrawTableLine's place.
using TableLineDraw = void (*)(RenderState& state, TableLineKind lineKind);
/// Makes DrawTableLine draw each line with `draw` (null: as ever), for the tests that hold the
/// lines made once per table against a plain drawing.
void SetTableLineDraw(TableLineDraw draw);
/// Makes the tree walk take the rows of plain cells node by node as well (false) or in its
/// loop for them (true, as ever), for the tests that hold that loop against the walk.
void SetPlainRowsLoop(bool on);
/// TABLE entry: ends the row, measures the table, chooses the widths, draws the top line.
void BeginTable(RenderState& state, const DocNode* node, BlockFrame& frame);
/// TABLE exit: restores RowNumber and draws the bottom line.
void EndTable(RenderState& state, const BlockFrame& frame);
/// TR entry: the divider line, then the row starts on CurRow.
void BeginRow(RenderState& state, BlockFrame& frame);
/// TR exit: draws the bars down the row and moves below its tallest cell.
void EndRow(RenderState& state, const BlockFrame& frame);
/// TD and TH entry: narrows the columns to the cell and goes back to the row's top.
void BeginCell(RenderState& state, BlockFrame& frame);
/// TD and TH exit: ends the cell's text, notes how low it went, restores the columns.
void EndCell(RenderState& state, const BlockFrame& frame);
/// BeginCell and EndCell of a cell straight in a row that BeginRow opened, taken a row at a time.
void BeginRowCell(RenderState& state, BlockFrame& frame);
void EndRowCell(RenderState& state, const BlockFrame& frame);
