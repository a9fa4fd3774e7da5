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

#include "common/Common.h"
#include "common/Moves.h"
#include "reader/Reader.h"

// ---------------------------------------------------------------------------------------------
// Line ring and row globals

/// Rows in the ring, numbered 1 to 128.
inline constexpr uint16_t RingRows = 128;
/// Character cells of a row, positions 1 to 140.
inline constexpr int RowCells = 140;

/// Bytes after a row's last cell that fixed-size moves may fill: never read, never written out.
inline constexpr int RowSlack = 80;

/// One ring row: its cells, an empty cell a blank, then the slack.
struct RingRow {
  char Cells[RowCells + RowSlack];  // Cells[p - 1] is position p, up to 140; then the slack
};

/// The ring and the row and column globals. CurLine and OldestLine count rows from the start
/// of the render (CurRow is always CurLine mod 128 + 1), so a table row can tell a row that
/// has already left the ring from one that is still held.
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
/// Moves CurRow on by one row, writing and clearing the oldest row when the ring is full.
void AdvanceRow(RenderState& state);
/// Copies `length` characters into CurRow from position `first` on; cells outside 1 to 140
/// are skipped.
void PutCells(int64_t first, const char* chars, int64_t length);
/// Places Pending on CurRow from position `first` (1 or more) on, over what the row holds and
/// clipped to 140, empties Pending and advances: every row of text ends here.
void PlaceRow(RenderState& state, int32_t first);
/// Advances once unless the row above CurRow is blank between the current columns.
void EnsureBlankLine(RenderState& state);
/// Writes every row not yet written, CurRow included.
void DrainRing(RenderState& state);

// ---------------------------------------------------------------------------------------------
// Word wrapping and alignment

/// FlushPending once something is waiting: hands Pending to the ring at the position Align
/// puts it (a start left of position 1 becomes 1).
void EndPendingRow(RenderState& state);
/// Ends the current row of text: places Pending and advances, unless nothing is waiting.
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
/// normal-mode text). Most such runs fit the row whole, every word of them and every blank as
/// it stands, and are one copy.
inline void AddCollapsedText(RenderState& state, CText text) {
  Str255& pending = state.Pending;
  // Most runs between tags are shorter than 32 bytes. Where the arena's committed space holds
  // 32 bytes from the text on, they are read in two loads whatever lies past the zero byte;
  // the zero among them gives the length, and a run that fits is stored whole in two
  // fixed-size moves, what they carry past it overwritten by the text that follows.
  if (ArenaFree.Limit - text >= 32) {
    const Block16 head = Load16(text);
    const Block16 tail = Load16(text + 16);
    const uint32_t zeros = MatchMask16(head, 0) | MatchMask16(tail, 0) << 16;
    if (zeros != 0) {
      const auto length = static_cast<uint32_t>(__builtin_ctz(zeros));
      const uint32_t filled = pending.Len + length;
      // Pending has room for both moves, and so for the run within its 255 characters.
      if (!state.Preformatted && pending.Len <= PendingMax - 32 && static_cast<int32_t>(filled) <= TextWidth()) {
        Store16(pending.Chars + pending.Len, head);
        Store16(pending.Chars + pending.Len + 16, tail);
        pending.Len = static_cast<uint8_t>(filled);
        return;
      }
      AddCollapsedChars(state, text, length);
      return;
    }
    AddLongCollapsedText(state, text);
    return;
  }
  const size_t length = std::strlen(text);
  // Within Pending and the text area: RunningWidth's bounds as two tests, with no clamping.
  // What a text area of less than one position lets through, AddCollapsedChars takes alike.
  const size_t filled = pending.Len + length;
  if (!state.Preformatted && filled <= PendingMax && static_cast<int32_t>(filled) <= TextWidth()) {
    // Most runs between tags are a word or two: a few short moves.
    if (length <= 16) MoveShort(pending.Chars + pending.Len, text, length);
    else MoveChars(pending.Chars + pending.Len, text, length);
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

/// What a UL or OL (the list number) or a DL (the list base) saves on entry.
struct ListSave {
  uint16_t Number;
  uint16_t Base;
};
/// What a TR saves: the open row's top and bottom, as ring rows and as lines.
struct RowSave {
  uint64_t TopLine;
  uint64_t BottomLine;
  uint16_t Top;
  uint16_t Bottom;
};
/// What a TD or TH saves: the columns it narrows.
struct CellSave {
  uint16_t LeftCol;
  uint16_t RightCol;
};
/// What a CENTER saves: the alignments it sets.
struct AlignSave {
  uint8_t Align;
  uint8_t DefaultAlign;
};
/// What a PRE saves.
struct PreSave {
  bool Preformatted;
};
/// What a TABLE saves: the row count of the table around it, and under -e how the table is
/// laid out (a TableMode).
struct TableSave {
  uint16_t RowNumber;
  uint8_t Mode;
};

/// One level of the tree walk: the container whose children are walked, and what it saved
/// on entry to restore on exit, in the record of its kind.
struct BlockFrame {
  const DocNode* Node;  // the sibling list handed to RenderNodes has its parent's frame
  union {
    ListSave List;
    RowSave Row;
    CellSave Cell;
    AlignSave Align;
    PreSave Pre;
    TableSave Table;
  };
};
static_assert(sizeof(BlockFrame) == 32, "a frame is a quarter of a cache line");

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

/// The renderer's one table state. Under -e a table inside a table saves the state of the
/// one around it and draws with a state of its own.
extern TableState Table;

/// Sets the table state to zeros, as at program start.
void ResetTables();
/// Collects ColumnCount, ColMinWidth and ColMaxWidth over the table's children and everything
/// below, in one walk that also sums up each table inside for when it is drawn.
void MeasureCells(const DocNode* table);
/// Draws one horizontal line of the current table on CurRow and advances.
void DrawTableLine(RenderState& state, TableLineKind lineKind);
/// TABLE entry: ends the row, measures the table, chooses the widths, draws the top line.
/// False when the table is laid out as text (under -e only), whose rows the loop for plain
/// rows must leave to the walk.
bool BeginTable(RenderState& state, const DocNode* node, BlockFrame& frame);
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
/// BeginRow and EndRow of the rows that the loop for plain rows takes: rows of a table drawn
/// as a box, never laid out as text.
void BeginPlainRow(RenderState& state, BlockFrame& frame);
void EndPlainRow(RenderState& state, const BlockFrame& frame);
/// BeginCell and EndCell of a cell straight in a row that BeginRow opened, taken a row at a time.
void BeginRowCell(RenderState& state, BlockFrame& frame);
void EndRowCell(RenderState& state, const BlockFrame& frame);

// ---------------------------------------------------------------------------------------------
// Model hooks: the tests render with a plain model in the place of a fast path and hold the
// two outputs against each other. Each hook is off (null, or true for the loop) unless a test
// sets it, and the product never does.

/// A measure of a table's children into the table state.
using TableMeasure = void (*)(const DocNode* table);
/// Makes BeginTable measure each table with `measure` (null: as ever), for the tests that hold
/// the summed-up measure against a plain walk.
void SetTableMeasure(TableMeasure measure);
/// A drawing of a table line in DrawTableLine's place.
using TableLineDraw = void (*)(RenderState& state, TableLineKind lineKind);
/// Makes DrawTableLine draw each line with `draw` (null: as ever), for the tests that hold the
/// lines made once per table against a plain drawing.
void SetTableLineDraw(TableLineDraw draw);
/// Makes the tree walk take the rows of plain cells node by node as well (false) or in its
/// loop for them (true, as ever), for the tests that hold that loop against the walk.
void SetPlainRowsLoop(bool on);
