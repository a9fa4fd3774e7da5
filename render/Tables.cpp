// Tables drawn as boxes: each table is measured first and gets one width per column; then
// every cell of a row is laid out from the row's top ring row inside its column, and the row
// ends below its tallest cell. One table state serves every table, nested ones included.
// Widths and sums are 32 and 64 bits wide so that no cell size wraps them. A table row
// taller than the ring loses its top rows to the file before its later cells are laid out:
// those cells then start on the oldest row the ring still holds.
#include "render/Render.h"

#include <cstring>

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

uint32_t AddCapped(uint32_t a, uint64_t b) {
  const uint64_t sum = a + b;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// A cell's column: cells past the 32nd share the last one.
uint16_t ColumnOf(uint16_t cellIndex) { return cellIndex > MaxColumns ? MaxColumns : cellIndex; }

uint16_t CountUp(uint16_t n) { return n == UINT16_MAX ? n : static_cast<uint16_t>(n + 1); }

// A column computed in 64 bits, held to what a signed 16-bit column can say.
uint16_t ToColumn(int64_t pos) {
  if (pos < INT16_MIN) pos = INT16_MIN;
  if (pos > INT16_MAX) pos = INT16_MAX;
  return static_cast<uint16_t>(static_cast<int16_t>(pos));
}

uint16_t RowOfLine(uint64_t line) { return static_cast<uint16_t>(line % RingRows + 1); }

void ChooseWidths() {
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
}

// The longest word of a text and, through `end`, where its terminating zero stands: one
// pass gives both of a cell's measures.
inline uint32_t LongestWordTo(CText text, const char*& end) {
  uint32_t longest = 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p == 0) break;
    const char* word = p;
    while (*p != 0 && *p != ' ') ++p;
    const auto length = static_cast<uint32_t>(p - word);
    if (length > longest) longest = length;
  }
  end = p;
  return longest;
}

void MeasureText(CText text) {
  const char* end;
  const uint32_t longest = LongestWordTo(text, end);
  Table.CellMaxWidth = AddCapped(Table.CellMaxWidth, static_cast<uint64_t>(end - text) + 1);
  Table.CellMinWidth = AddCapped(Table.CellMinWidth, uint64_t{longest} + 1);
}

void EndMeasuredCell() {
  // A TR inside the cell may have left CellIndex at 0, which is no column.
  const uint16_t column = ColumnOf(Table.CellIndex);
  if (column == 0) return;
  if (Table.CellMaxWidth > Table.ColMaxWidth[column]) Table.ColMaxWidth[column] = Table.CellMaxWidth;
  if (Table.CellMinWidth > Table.ColMinWidth[column]) Table.ColMinWidth[column] = Table.CellMinWidth;
}

}  // namespace

void ResetTables() { std::memset(&Table, 0, sizeof Table); }

uint32_t LongestWord(CText text) {
  const char* end;
  return LongestWordTo(text, end);
}

void MeasureCells(const DocNode* table) {
  const size_t base = FrameDepth();
  PushFrame(nullptr, table->FirstChild()).ListParent = table;
  while (FrameDepth() > base) {
    BlockFrame& top = TopFrame();
    const DocNode* node = top.Next;
    if (node == nullptr) {
      const DocNode* done = top.Node;
      PopFrame();
      if (done != nullptr && (done->Kind == KindTd || done->Kind == KindTh)) EndMeasuredCell();
      continue;
    }
    top.Next = node->Next();  // `top` is not used past here: a push may move it
    switch (node->Kind) {
      case KindTr:
        Table.CellIndex = 0;
        break;
      case KindTd:
      case KindTh:
        Table.CellMaxWidth = 0;
        Table.CellMinWidth = 0;
        Table.CellIndex = CountUp(Table.CellIndex);
        if (ColumnOf(Table.CellIndex) > Table.ColumnCount) Table.ColumnCount = ColumnOf(Table.CellIndex);
        PushFrame(node, node->FirstChild());  // even without children: its exit records the widths
        continue;
      case KindText:
        if (node->Text() != nullptr) MeasureText(node->Text());
        continue;
      default:
        break;
    }
    if (const DocNode* child = node->FirstChild(); child != nullptr) PushFrame(node, child);
  }
}

void DrawTableLine(RenderState& state, TableLineKind lineKind) {
  const char* box = BoxChars[lineKind];
  const bool plain = Options.NoHighAscii;
  const char junction = plain ? PlainChar : box[1];
  const char fill = plain ? PlainChar : box[3];
  const char left = plain ? PlainChar : box[0];
  const char right = plain ? PlainChar : box[2];
  // The line is one fill from its first position to its last, with the corners and
  // junctions written over it: a fill per column costs more than the line's characters.
  const int64_t first = int64_t{ColPos(Ring.LeftCol)} + 1;
  int64_t last = first;
  for (uint16_t j = 1; j <= Table.ColumnCount; ++j) last += int64_t{Table.ColWidth[j]} + 1;
  FillCells(first, last, fill);  // notes the row's end as well
  char* cells = RowAt(Ring.CurRow).Cells;
  int64_t p = first;
  for (uint16_t j = 1; j <= Table.ColumnCount && p <= RowCells; ++j) {
    if (p >= 1) cells[p - 1] = j == 1 ? left : junction;
    p += int64_t{Table.ColWidth[j]} + 1;
  }
  if (p >= 1 && p <= RowCells) cells[p - 1] = right;
  AdvanceRow(state);
}

void BeginTable(RenderState& state, const DocNode* node, BlockFrame& frame) {
  // The frame is on the stack that the measuring pushes onto, which may move it: it is
  // filled in first.
  frame.Saved[0] = state.RowNumber;
  FlushPending(state);
  Table.CellIndex = 0;
  Table.ColumnCount = 0;
  std::memset(Table.ColMaxWidth, 0, sizeof Table.ColMaxWidth);
  std::memset(Table.ColMinWidth, 0, sizeof Table.ColMinWidth);
  MeasureCells(node);
  ChooseWidths();  // ColWidth past ColumnCount keeps what earlier tables left there
  DrawTableLine(state, TopLine);
  state.RowNumber = 0;
}

void EndTable(RenderState& state, const BlockFrame& frame) {
  state.RowNumber = frame.Saved[0];
  DrawTableLine(state, BottomLine);
}

void BeginRow(RenderState& state, BlockFrame& frame) {
  state.RowNumber = CountUp(state.RowNumber);
  if (Options.RowDividers && state.RowNumber > 1) DrawTableLine(state, DividerLine);
  frame.Saved[0] = Table.RowTop;
  frame.Saved[1] = Table.RowBottom;
  frame.SavedLine[0] = Table.RowTopLine;
  frame.SavedLine[1] = Table.RowBottomLine;
  Table.CellIndex = 0;
  Table.RowTop = Ring.CurRow;
  Table.RowBottom = Ring.CurRow;
  Table.RowTopLine = Ring.CurLine;
  Table.RowBottomLine = Ring.CurLine;
}

void EndRow(RenderState&, const BlockFrame& frame) {
  // The bar positions, left to right; only those on the row are written.
  int64_t bars[MaxColumns + 1];
  int count = 0;
  int64_t p = int64_t{ColPos(Ring.LeftCol)} + 1;
  for (uint16_t j = 1; j <= Table.ColumnCount + 1; ++j) {
    if (p >= 1 && p <= RowCells) bars[count++] = p;
    if (j <= Table.ColumnCount) p += int64_t{Table.ColWidth[j]} + 1;
  }
  const char bar = Options.NoHighAscii ? PlainChar : BarChar;
  // Rows that have already left the ring keep what they were written with.
  uint64_t line = Table.RowTopLine > Ring.OldestLine ? Table.RowTopLine : Ring.OldestLine;
  for (; line < Table.RowBottomLine; ++line) {
    RingRow& row = RowAt(RowOfLine(line));
    for (int i = 0; i < count; ++i) row.Cells[bars[i] - 1] = bar;
    if (count > 0) NoteRowEnd(RowOfLine(line), bars[count - 1]);
  }
  Ring.CurRow = Table.RowBottom;
  Ring.CurLine = Table.RowBottomLine;
  Table.RowTop = frame.Saved[0];
  Table.RowBottom = frame.Saved[1];
  Table.RowTopLine = frame.SavedLine[0];
  Table.RowBottomLine = frame.SavedLine[1];
}

void BeginCell(RenderState&, BlockFrame& frame) {
  frame.Saved[0] = Ring.LeftCol;
  frame.Saved[1] = Ring.RightCol;
  Table.CellIndex = CountUp(Table.CellIndex);
  const uint16_t column = ColumnOf(Table.CellIndex);
  int64_t left = int64_t{ColPos(Ring.LeftCol)} + column;
  for (uint16_t j = 1; j < column; ++j) left += Table.ColWidth[j];
  Ring.LeftCol = ToColumn(left);
  Ring.RightCol = ToColumn(left + Table.ColWidth[column]);
  // A cell outside any table row starts where the text stands.
  if (Table.RowTop == 0) return;
  if (Table.RowTopLine < Ring.OldestLine) {  // the row's top has already left the ring
    Table.RowTop = Ring.OldestRow;
    Table.RowTopLine = Ring.OldestLine;
  }
  // Cells past the 32nd share the last column, each below what the row holds so far.
  const bool extra = Table.CellIndex > MaxColumns;
  Ring.CurRow = extra ? Table.RowBottom : Table.RowTop;
  Ring.CurLine = extra ? Table.RowBottomLine : Table.RowTopLine;
}

void EndCell(RenderState& state, const BlockFrame& frame) {
  FlushPending(state);
  if (Table.RowTop != 0 && Ring.CurLine > Table.RowBottomLine) {
    Table.RowBottom = Ring.CurRow;
    Table.RowBottomLine = Ring.CurLine;
  }
  Ring.LeftCol = frame.Saved[0];
  Ring.RightCol = frame.Saved[1];
}
