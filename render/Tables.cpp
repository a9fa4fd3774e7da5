// Tables drawn as boxes: each table is measured first (TableMeasure.cpp) and gets one width
// per column; then every cell of a row is laid out from the row's top ring row inside its
// column, and the row ends below its tallest cell. One table state serves every table, nested
// ones included.
// Widths and sums are 32 and 64 bits wide so that no cell size wraps them. A table row
// taller than the ring loses its top rows to the file before its later cells are laid out:
// those cells then start on the oldest row the ring still holds.
#include <cassert>
#include <cstring>
#include <vector>

#include "render/Tables.h"

TableState Table;

namespace {

// Code page 437 box characters, per line kind: left end, junction, right end, fill.
constexpr char BoxChars[3][4] = {
    {'\xDA', '\xC2', '\xBF', '\xC4'},  // top: top-left corner, down-tee, top-right corner, line
    {'\xC3', '\xC5', '\xB4', '\xC4'},  // divider: right-tee, cross, left-tee, line
    {'\xC0', '\xC1', '\xD9', '\xC4'},  // bottom: bottom-left corner, up-tee, bottom-right corner
};
constexpr char BarChar = '\xB3';  // vertical line
constexpr char PlainChar = '#';    // every line and bar when characters above 127 are off

uint16_t RowOfLine(uint64_t line) { return static_cast<uint16_t>(line % RingRows + 1); }

// --- Where the columns stand ----------------------------------------------------------------
// Every cell's columns and every line's and row's bars follow from the widths by sums; they
// are summed once per table instead of once per cell, line and row. ColWidth changes only in
// ChooseWidths and ResetTables, which keep these sums with it.

// The vertical edges of the columns on a row, for the widths, one ColumnCount and one LeftCol,
// kept while the rows and lines of a table are drawn with them: edge j of ColumnCount + 1
// stands at LeftCol + j + WidthsBefore[j], and those within positions 1 to 140 are listed.
struct ColumnEdges {
  bool Valid;  // false once the widths change
  uint16_t LeftCol;
  uint16_t ColumnCount;
  int64_t Last;       // the position of the right end, on the row or not
  uint8_t Count;      // the edges on the row
  bool LeftEnd;       // the first of them is edge 1
  bool RightEnd;      // the last of them is the right end
  uint8_t At[MaxColumns + 2];  // their positions, left to right
  uint8_t LineFirst;  // the positions a line covers on the row, LeftCol + 1 to the right end,
  uint8_t LineLast;   // held to 1 to 140; both 0 when the line misses the row
};

ColumnEdges Edges;

// The three lines of the edges as they stand, made together once the edges are found and
// copied onto each row a line is drawn on: a table's rows and lines keep one set of edges,
// and the fill with the corners and junctions written over it costs more than a copy.
struct TableLines {
  uint8_t Made;  // what they were made with: 0 none since the edges were found, 1 the box
                 // characters, 2 the plain ones
  char Drawn[3][RowCells];  // Drawn[kind][p - 1] is position p, from LineFirst to LineLast
};

TableLines Lines;
TableLineDraw LineDraw = nullptr;  // the tests' drawing in the place of the lines made

// WidthsBefore[j]: the widths of columns 1 to j - 1 (column 33 stands for the right end),
// summed up to column SummedTo. A table sums those of its own columns and the right end;
// the columns past them, which only a cell after a table inside the table can reach, are
// summed when such a cell comes.
int64_t WidthsBefore[MaxColumns + 2];
uint16_t SummedTo;

void SumWidthsTo(uint16_t to) {
  for (uint16_t j = SummedTo; j < to; ++j) WidthsBefore[j + 1] = WidthsBefore[j] + Table.ColWidth[j];
  SummedTo = to;
}

// The columns that a cell in each column narrows the text area to, for one LeftCol: kept
// while a table's rows are laid out from it, for columns 1 to Filled, which the widths'
// changes empty.
struct CellColumns {
  uint16_t LeftCol;
  uint16_t Filled;
  struct {
    uint16_t Left;
    uint16_t Right;
  } Of[MaxColumns + 1];
};

CellColumns CellBounds;

// The sums over widths that all changed.
void ResumWidths(uint16_t to) {
  WidthsBefore[1] = 0;
  SummedTo = 1;
  SumWidthsTo(to);
  Edges.Valid = false;
  CellBounds.Filled = 0;
}

// A column held to what a signed 16-bit column can say.
uint16_t ToColumn(int64_t pos) {
  if (pos < INT16_MIN) pos = INT16_MIN;
  if (pos > INT16_MAX) pos = INT16_MAX;
  return static_cast<uint16_t>(static_cast<int16_t>(pos));
}

// The cell columns for LeftCol as it stands, up to `column` and the table's own columns.
[[gnu::noinline]] void FillCellColumns(uint16_t column) {
  CellColumns& c = CellBounds;
  if (c.LeftCol != Ring.LeftCol) {
    c.LeftCol = Ring.LeftCol;
    c.Filled = 0;
  }
  const uint16_t to = column > Table.ColumnCount ? column : Table.ColumnCount;
  if (to > SummedTo) SumWidthsTo(to);
  for (uint16_t j = c.Filled + 1; j <= to; ++j) {
    const int64_t left = int64_t{ColPos(c.LeftCol)} + j + WidthsBefore[j];
    c.Of[j].Left = ToColumn(left);
    c.Of[j].Right = ToColumn(left + Table.ColWidth[j]);
  }
  if (to > c.Filled) c.Filled = to;
}

[[gnu::noinline]] const ColumnEdges& FindEdges() {
  ColumnEdges& e = Edges;
  e.Valid = true;
  e.LeftCol = Ring.LeftCol;
  e.ColumnCount = Table.ColumnCount;
  const uint16_t n = Table.ColumnCount;
  const int64_t left = ColPos(Ring.LeftCol);
  // The edges on the row are those from the first at position 1 or more up to the last at
  // 140 or less, since the edges only go right.
  uint16_t j = 1;
  while (j <= n + 1 && left + j + WidthsBefore[j] < 1) ++j;
  e.LeftEnd = j == 1;
  uint8_t count = 0;
  for (; j <= n + 1; ++j) {
    const int64_t p = left + j + WidthsBefore[j];
    if (p > RowCells) break;
    e.At[count++] = static_cast<uint8_t>(p);
  }
  e.Count = count;
  e.LeftEnd = e.LeftEnd && count != 0;
  e.Last = left + n + 1 + WidthsBefore[n + 1];
  e.RightEnd = count != 0 && e.At[count - 1] == e.Last;
  // The line's first position is edge 1 and its last the right end, and the edges on the
  // row lie between them. A line may cross the row with none of its edges on it.
  const int64_t first = left + 1 < 1 ? 1 : left + 1;
  const int64_t last = e.Last > RowCells ? RowCells : e.Last;
  const bool onRow = first <= last;
  e.LineFirst = onRow ? static_cast<uint8_t>(first) : 0;
  e.LineLast = onRow ? static_cast<uint8_t>(last) : 0;
  Lines.Made = 0;
  return e;
}

// The edges for the columns as they stand: those kept, most often.
inline const ColumnEdges& EdgesNow() {
  const ColumnEdges& e = Edges;
  if (e.Valid && e.LeftCol == Ring.LeftCol && e.ColumnCount == Table.ColumnCount) return e;
  return FindEdges();
}

// Inlined in both table entries: the default one's speed does not change with the other.
[[gnu::always_inline]] inline void ChooseWidths() {
  const uint16_t n = Table.ColumnCount;
  int64_t sumMin = 0;
  int64_t sumMax = 0;
  for (uint16_t j = 1; j <= n; ++j) {
    sumMin += Table.ColMinWidth[j];
    sumMax += Table.ColMaxWidth[j];
  }
  const int64_t avail = int64_t{TextWidth()} - n - 1;
  for (uint16_t j = 1; j <= n; ++j) {
    const int64_t minW = Table.ColMinWidth[j];
    const int64_t maxW = Table.ColMaxWidth[j];
    int64_t width;
    if (sumMax < avail)
      width = maxW;
    else if (avail < sumMin || sumMax == sumMin)
      width = minW;
    else  // the product is exact; the quotient is truncated, leaving the fractions unused
      width = minW + static_cast<int64_t>(static_cast<double>((maxW - minW) * (avail - sumMin)) /
                                          static_cast<double>(sumMax - sumMin));
    Table.ColWidth[j] = static_cast<uint32_t>(width);
  }
  ResumWidths(static_cast<uint16_t>(n + 1));
}

enum TableMode : uint8_t { ClassicTable = 0, OwnTable = 1, InnerTable = 2, TextTable = 3 };

// What an inner table keeps of the table around it.
struct OuterTable {
  uint16_t ColumnCount;
  uint16_t CellIndex;
  uint16_t RowTop;
  uint16_t RowBottom;
  uint64_t RowTopLine;
  uint64_t RowBottomLine;
  uint32_t ColWidth[MaxColumns + 1];
};

struct TodaysTables {
  std::vector<OuterTable> Outer;  // the tables around the innermost one drawn, outermost first
  uint32_t Open = 0;              // tables drawn as boxes that are open
  uint32_t AsText = 0;            // tables laid out as text that are open
};

TodaysTables Todays;

// True when no column past ColumnCount holds maxima, as every measure leaves them.
[[maybe_unused]] bool ColumnMaximaPastCountClear() {
  for (uint16_t j = Table.ColumnCount + 1; j <= MaxColumns; ++j)
    if (Table.ColMaxWidth[j] != 0 || Table.ColMinWidth[j] != 0) return false;
  return true;
}


}  // namespace

void ResetTables() {
  std::memset(&Table, 0, sizeof Table);
  Todays.Outer.clear();
  Todays.Open = Todays.AsText = 0;
  ResumWidths(MaxColumns + 1);
  ResetMeasure();
}

namespace {

// The three lines for the edges as they stand: one fill each from the first position to the
// last, with the corners and junctions written over it.
[[gnu::noinline]] void MakeTableLines(const ColumnEdges& edges, uint8_t made) {
  Lines.Made = made;
  if (edges.LineLast == 0) return;
  const bool plain = made == 2;
  const size_t from = edges.LineFirst - 1u;
  const size_t n = size_t{edges.LineLast} - edges.LineFirst + 1u;
  for (const TableLineKind kind : {TopLine, DividerLine, BottomLine})
    std::memset(Lines.Drawn[kind] + from, plain ? PlainChar : BoxChars[kind][3], n);
  const auto put = [plain](size_t at, int which) {
    for (const TableLineKind kind : {TopLine, DividerLine, BottomLine})
      Lines.Drawn[kind][at] = plain ? PlainChar : BoxChars[kind][which];
  };
  const uint8_t count = edges.Count;
  for (uint8_t i = 0; i < count; ++i) put(size_t{edges.At[i]} - 1, 1);
  if (edges.LeftEnd) put(size_t{edges.At[0]} - 1, 0);
  if (edges.RightEnd) put(size_t{edges.At[count - 1]} - 1, 2);  // a table of no columns has only this
}

}  // namespace

void SetTableLineDraw(TableLineDraw draw) { LineDraw = draw; }

void DrawTableLine(RenderState& state, TableLineKind lineKind) {
  if (LineDraw != nullptr) [[unlikely]] {
    LineDraw(state, lineKind);
    return;
  }
  const ColumnEdges& edges = EdgesNow();
  const uint8_t made = Options.NoHighAscii ? 2 : 1;
  if (Lines.Made != made) MakeTableLines(edges, made);
  if (edges.LineLast != 0) {
    const uint8_t first = edges.LineFirst;
    NoteRowEnd(Ring.CurRow, edges.LineLast);
    MoveChars(RowAt(Ring.CurRow).Cells + (first - 1), Lines.Drawn[lineKind] + (first - 1),
              size_t{edges.LineLast} - first + 1u);
  }
  AdvanceRow(state);
}

namespace {

// --- Tables of today's pages (-e) -------------------------------------------------------------
// Under -e a table inside a table draws with column state of its own: the state of the table
// around it waits on a stack and comes back at its end, so the outer table goes on with its
// own columns. Its cells were measured to hold it (WholeCells.cpp), so it fits the cell it is
// in. A table whose narrowest layout still does not fit its room (the cell around it, or the
// row up to position 140) is laid out as text instead: each of its rows on lines of its own,
// its cells one after another with a blank between, and every table inside it the same way.
// So no table draws over text or past the row, and every word is kept.


void SaveOuter() {
  OuterTable o;
  o.ColumnCount = Table.ColumnCount;
  o.CellIndex = Table.CellIndex;
  o.RowTop = Table.RowTop;
  o.RowBottom = Table.RowBottom;
  o.RowTopLine = Table.RowTopLine;
  o.RowBottomLine = Table.RowBottomLine;
  std::memcpy(o.ColWidth, Table.ColWidth, sizeof o.ColWidth);
  Todays.Outer.push_back(o);
}

// The table around comes back; the maxima of the inner one are cleared, as every measure
// expects, and the sums over the widths are made again.
void RestoreOuter() {
  const OuterTable& o = Todays.Outer.back();
  Table.ColumnCount = o.ColumnCount;
  Table.CellIndex = o.CellIndex;
  Table.RowTop = o.RowTop;
  Table.RowBottom = o.RowBottom;
  Table.RowTopLine = o.RowTopLine;
  Table.RowBottomLine = o.RowBottomLine;
  std::memcpy(Table.ColWidth, o.ColWidth, sizeof o.ColWidth);
  Todays.Outer.pop_back();
  std::memset(Table.ColMinWidth, 0, sizeof Table.ColMinWidth);
  std::memset(Table.ColMaxWidth, 0, sizeof Table.ColMaxWidth);
  ResumWidths(static_cast<uint16_t>(Table.ColumnCount + 1));
}

[[gnu::noinline]] bool BeginTodaysTable(RenderState& state, const DocNode* node, BlockFrame& frame) {
  if (Todays.AsText != 0) {  // inside a table laid out as text
    ++Todays.AsText;
    frame.Table.Mode = TextTable;
    return false;
  }
  const bool inner = Todays.Open != 0;
  if (inner) SaveOuter();
  std::memset(Table.ColMinWidth, 0, sizeof Table.ColMinWidth);
  std::memset(Table.ColMaxWidth, 0, sizeof Table.ColMaxWidth);
  Table.CellIndex = 0;
  Table.ColumnCount = 0;
  Table.RowTop = Table.RowBottom = 0;
  Table.RowTopLine = Table.RowBottomLine = 0;
  MeasureWholeCells(node);
  const uint16_t n = Table.ColumnCount;
  int64_t narrowest = int64_t{n} + 1;
  for (uint16_t j = 1; j <= n; ++j) narrowest += Table.ColMinWidth[j];
  int64_t room = RowCells - int64_t{ColPos(Ring.LeftCol)};
  if (inner && TextWidth() < room) room = TextWidth();
  if (narrowest > room) {
    if (inner) RestoreOuter();
    ++Todays.AsText;
    frame.Table.Mode = TextTable;
    return false;
  }
  ChooseWidths();
  DrawTableLine(state, TopLine);
  state.RowNumber = 0;
  ++Todays.Open;
  frame.Table.Mode = inner ? InnerTable : OwnTable;
  return true;
}

[[gnu::noinline]] void EndTodaysTable(RenderState& state, const BlockFrame& frame) {
  state.RowNumber = frame.Table.RowNumber;
  if (frame.Table.Mode == TextTable) {
    FlushPending(state);
    --Todays.AsText;
    return;
  }
  DrawTableLine(state, BottomLine);
  --Todays.Open;
  if (frame.Table.Mode == InnerTable) RestoreOuter();
}

}  // namespace

[[gnu::noinline]] bool BeginTable(RenderState& state, const DocNode* node, BlockFrame& frame) {
  frame.Table.RowNumber = state.RowNumber;
  FlushPending(state);
  if (Options.TodaysHtml) [[unlikely]]
    return BeginTodaysTable(state, node, frame);
  // Every measure takes maxima only in columns up to the count it leaves, so those are the
  // ones to clear.
  assert(ColumnMaximaPastCountClear());
  std::memset(Table.ColMaxWidth + 1, 0, Table.ColumnCount * sizeof Table.ColMaxWidth[0]);
  std::memset(Table.ColMinWidth + 1, 0, Table.ColumnCount * sizeof Table.ColMinWidth[0]);
  Table.CellIndex = 0;
  Table.ColumnCount = 0;
  MeasureTable(node);
  ChooseWidths();  // ColWidth past ColumnCount keeps what earlier tables left there
  DrawTableLine(state, TopLine);
  state.RowNumber = 0;
  return true;
}

void EndTable(RenderState& state, const BlockFrame& frame) {
  if (Options.TodaysHtml) [[unlikely]] {
    EndTodaysTable(state, frame);
    return;
  }
  state.RowNumber = frame.Table.RowNumber;
  DrawTableLine(state, BottomLine);
}

void BeginRow(RenderState& state, BlockFrame& frame) {
  if (Todays.AsText != 0) [[unlikely]] {  // a row laid out as text begins a line
    FlushPending(state);
    return;
  }
  BeginPlainRow(state, frame);
}

void EndRow(RenderState& state, const BlockFrame& frame) {
  if (Todays.AsText != 0) [[unlikely]] {
    FlushPending(state);
    return;
  }
  EndPlainRow(state, frame);
}

void BeginPlainRow(RenderState& state, BlockFrame& frame) {
  state.RowNumber = CountOn(state.RowNumber);
  if (Options.RowDividers && state.RowNumber > 1) DrawTableLine(state, DividerLine);
  // All read before the frame is written, as in BeginCell.
  const uint16_t top = Table.RowTop, bottom = Table.RowBottom;
  const uint64_t topLine = Table.RowTopLine, bottomLine = Table.RowBottomLine;
  frame.Row = {topLine, bottomLine, top, bottom};
  Table.CellIndex = 0;
  Table.RowTop = Ring.CurRow;
  Table.RowBottom = Ring.CurRow;
  Table.RowTopLine = Ring.CurLine;
  Table.RowBottomLine = Ring.CurLine;
}

void EndPlainRow(RenderState&, const BlockFrame& frame) {
  const ColumnEdges& edges = EdgesNow();
  const char bar = Options.NoHighAscii ? PlainChar : BarChar;
  // Rows that have already left the ring keep what they were written with. A table nested
  // deep enough has no bar on the row at all: its rows are not visited.
  uint64_t line = Table.RowTopLine > Ring.OldestLine ? Table.RowTopLine : Ring.OldestLine;
  const uint16_t bottom = Table.RowBottom;
  const uint64_t bottomLine = Table.RowBottomLine;
  const uint8_t count = edges.Count;
  for (; count > 0 && line < bottomLine; ++line) {
    char* cells = RowAt(RowOfLine(line)).Cells;
    for (uint8_t i = 0; i < count; ++i) cells[size_t{edges.At[i]} - 1] = bar;
    NoteRowEnd(RowOfLine(line), edges.At[count - 1]);
  }
  Ring.CurRow = bottom;
  Ring.CurLine = bottomLine;
  // All read before the table state is written, as in BeginCell.
  const uint16_t savedTop = frame.Row.Top, savedBottom = frame.Row.Bottom;
  const uint64_t savedTopLine = frame.Row.TopLine, savedBottomLine = frame.Row.BottomLine;
  Table.RowTop = savedTop;
  Table.RowBottom = savedBottom;
  Table.RowTopLine = savedTopLine;
  Table.RowBottomLine = savedBottomLine;
}

namespace {

// Where a cell starts when not on the row's top: on the oldest row the ring holds when the
// top has already left it, and below what the row holds so far past the 32nd cell, since those
// cells share the last column.
[[gnu::noinline]] void BeginCellOffTop() {
  if (Table.RowTopLine < Ring.OldestLine) {
    Table.RowTop = Ring.OldestRow;
    Table.RowTopLine = Ring.OldestLine;
  }
  const bool extra = Table.CellIndex > MaxColumns;
  Ring.CurRow = extra ? Table.RowBottom : Table.RowTop;
  Ring.CurLine = extra ? Table.RowBottomLine : Table.RowTopLine;
}

}  // namespace

namespace {

// A cell's entry and exit; `inRow` says that the cell stands straight in a row that BeginRow
// opened, which the loop over plain rows knows, so that no test asks whether a row is open.
template <bool inRow>
inline void EnterCell(BlockFrame& frame) {
  // Both read before either is stored: the frame might be the ring for all the compiler knows.
  const uint16_t left = Ring.LeftCol;
  const uint16_t right = Ring.RightCol;
  frame.Cell = {left, right};
  Table.CellIndex = CountOn(Table.CellIndex);
  const uint16_t column = ColumnOf(Table.CellIndex);
  if (CellBounds.LeftCol != Ring.LeftCol || column > CellBounds.Filled) FillCellColumns(column);
  Ring.LeftCol = CellBounds.Of[column].Left;
  Ring.RightCol = CellBounds.Of[column].Right;
  // A cell outside any table row starts where the text stands.
  if (!inRow && Table.RowTop == 0) return;
  if (Table.RowTopLine < Ring.OldestLine || Table.CellIndex > MaxColumns) [[unlikely]] {
    BeginCellOffTop();
    return;
  }
  Ring.CurRow = Table.RowTop;
  Ring.CurLine = Table.RowTopLine;
}

template <bool inRow>
inline void LeaveCell(RenderState& state, const BlockFrame& frame) {
  FlushPending(state);
  if ((inRow || Table.RowTop != 0) && Ring.CurLine > Table.RowBottomLine) {
    Table.RowBottom = Ring.CurRow;
    Table.RowBottomLine = Ring.CurLine;
  }
  const uint16_t left = frame.Cell.LeftCol;  // both read first, as in EnterCell
  const uint16_t right = frame.Cell.RightCol;
  Ring.LeftCol = left;
  Ring.RightCol = right;
}

}  // namespace

void BeginCell(RenderState& state, BlockFrame& frame) {
  if (Todays.AsText != 0) [[unlikely]] {  // a cell laid out as text follows the one before
    frame.Cell = {Ring.LeftCol, Ring.RightCol};
    if (state.Pending.Len > 0) AppendBlank(state);
    return;
  }
  EnterCell<false>(frame);
}

void EndCell(RenderState& state, const BlockFrame& frame) {
  if (Todays.AsText != 0) [[unlikely]] return;
  LeaveCell<false>(state, frame);
}

void BeginRowCell(RenderState&, BlockFrame& frame) { EnterCell<true>(frame); }

void EndRowCell(RenderState& state, const BlockFrame& frame) { LeaveCell<true>(state, frame); }
