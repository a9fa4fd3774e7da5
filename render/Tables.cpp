// Tables drawn as boxes: each table is measured first and gets one width per column; then
// every cell of a row is laid out from the row's top ring row inside its column, and the row
// ends below its tallest cell. One table state serves every table, nested ones included;
// each table's walk is measured once, with the tables inside it (the measure below).
// Widths and sums are 32 and 64 bits wide so that no cell size wraps them. A table row
// taller than the ring loses its top rows to the file before its later cells are laid out:
// those cells then start on the oldest row the ring still holds.
#include "render/Render.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
#include <emmintrin.h>
#endif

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
  char Cells[3][RowCells];  // Cells[kind][p - 1] is position p, from LineFirst to LineLast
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

CellColumns Cells;

// The sums over widths that all changed.
void ResumWidths(uint16_t to) {
  WidthsBefore[1] = 0;
  SummedTo = 1;
  SumWidthsTo(to);
  Edges.Valid = false;
  Cells.Filled = 0;
}

// A column held to what a signed 16-bit column can say.
uint16_t ToColumn(int64_t pos) {
  if (pos < INT16_MIN) pos = INT16_MIN;
  if (pos > INT16_MAX) pos = INT16_MAX;
  return static_cast<uint16_t>(static_cast<int16_t>(pos));
}

// The cell columns for LeftCol as it stands, up to `column` and the table's own columns.
[[gnu::noinline]] void FillCellColumns(uint16_t column) {
  CellColumns& c = Cells;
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
  ResumWidths(static_cast<uint16_t>(n + 1));
}

// True when no column past ColumnCount holds maxima, as every measure leaves them.
[[maybe_unused]] bool ColumnMaximaPastCountClear() {
  for (uint16_t j = Table.ColumnCount + 1; j <= MaxColumns; ++j)
    if (Table.ColMaxWidth[j] != 0 || Table.ColMinWidth[j] != 0) return false;
  return true;
}

// The longest word of a text and, through `length`, the text's length: one pass gives both
// of a cell's measures. Word lengths are kept in 32 bits, as every width is.
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
// Sixteen bytes at a time. A load never faults when its bytes lie in one page that holds a
// byte of the text or its zero, though it may reach past the zero: the first block is read
// from the text on when those sixteen bytes stay in the text's page, which holds most texts
// of a cell whole, and the blocks after it from 16-byte boundaries. The bytes before the
// text, those read twice and those from the zero on are masked off, never used; the address
// sanitizer, which would take them for an overflow, leaves this function alone. A text that
// ends in its first block, most cells' texts, has its words read from a table of the runs of
// bits; in longer ones each blank ends a word: the cost goes with the blocks and the words,
// not with the bytes, which suits cells of a few words.
constexpr uintptr_t PageSize = 4096;  // the smallest page the processor maps

// The words that the blanks of one block end (bit i: the block's byte i); `word` is where the
// word being read starts, counted from the block's first byte.
inline void TakeBlanks(unsigned blanks, int64_t& word, uint32_t& longest) {
  for (; blanks != 0; blanks &= blanks - 1) {
    const int64_t at = __builtin_ctz(blanks);
    const auto length = static_cast<uint32_t>(at - word);
    if (length > longest) longest = length;
    word = at + 1;
  }
}

// Bit i: byte i of the block is `c`.
inline unsigned BytesEqual(__m128i block, __m128i c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, c)));
}

// The block that holds the zero (the lowest of `zeros`), `blockAt` bytes from the text's
// start: its words up to the zero, and the longest word of the text.
inline uint32_t TakeLastBlock(int64_t blockAt, unsigned zeros, unsigned blanks, int64_t word,
                              uint32_t longest, uint64_t& length) {
  TakeBlanks(blanks & ((zeros & (0u - zeros)) - 1), word, longest);
  const int64_t at = __builtin_ctz(zeros);
  length = static_cast<uint64_t>(blockAt + at);
  const auto last = static_cast<uint32_t>(at - word);
  return last > longest ? last : longest;
}

// The runs of set bits in each byte value: the longest, the one from bit 0 up and the one
// from bit 7 down.
struct ByteRuns {
  uint8_t Longest[256];
  uint8_t Low[256];
  uint8_t High[256];
};

constexpr ByteRuns MakeByteRuns() {
  ByteRuns r{};
  for (unsigned b = 0; b < 256; ++b) {
    uint8_t run = 0, longest = 0, low = 0, high = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      run = (b >> bit & 1u) != 0 ? static_cast<uint8_t>(run + 1) : 0;
      if (run > longest) longest = run;
      if (run == bit + 1) low = run;
    }
    for (unsigned bit = 8; bit-- > 0 && (b >> bit & 1u) != 0;) ++high;
    r.Longest[b] = longest;
    r.Low[b] = low;
    r.High[b] = high;
  }
  return r;
}

constexpr ByteRuns Runs = MakeByteRuns();

// The longest run of set bits in 16: the longest in either byte, or the one across them. Read
// from a table, since a loop over the words of a block ends where the text says, which the
// processor cannot foresee.
inline uint32_t LongestRun(unsigned bits) {
  const unsigned lo = bits & 0xFFu;
  const unsigned hi = (bits >> 8) & 0xFFu;
  const uint32_t across = uint32_t{Runs.High[lo]} + Runs.Low[hi];
  const uint32_t inner = Runs.Longest[lo] > Runs.Longest[hi] ? Runs.Longest[lo] : Runs.Longest[hi];
  return across > inner ? across : inner;
}

[[gnu::no_sanitize_address]] inline uint32_t LongestWordTo(CText text, uint64_t& length) {
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i zero = _mm_setzero_si128();
  uint32_t longest = 0;
  int64_t word = 0;         // where the word being read starts, counted from the block read
  const char* from = text;  // the aligned blocks take the bytes from here on
  if ((reinterpret_cast<uintptr_t>(text) & (PageSize - 1)) <= PageSize - 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const unsigned zeros = BytesEqual(v, zero);
    const unsigned blanks = BytesEqual(v, blank);
    if (zeros != 0) {  // the whole text: its words are the runs of bytes other than blanks
      length = static_cast<uint64_t>(__builtin_ctz(zeros));
      return LongestRun(~blanks & ((zeros & (0u - zeros)) - 1));
    }
    TakeBlanks(blanks, word, longest);
    from = text + 16;
  }
  const auto at = reinterpret_cast<uintptr_t>(from);
  const char* block = reinterpret_cast<const char*>(at & ~uintptr_t{15});
  word -= block - text;
  const unsigned live = 0xFFFFu << (at & 15);  // the bytes of the block not yet taken
  __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
  unsigned zeros = BytesEqual(v, zero) & live;
  unsigned blanks = BytesEqual(v, blank) & live;
  while (zeros == 0) {
    TakeBlanks(blanks, word, longest);
    block += 16;
    word -= 16;
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    zeros = BytesEqual(v, zero);
    blanks = BytesEqual(v, blank);
  }
  return TakeLastBlock(block - text, zeros, blanks, word, longest, length);
}
#else
inline uint32_t LongestWordTo(CText text, uint64_t& length) {
  uint32_t longest = 0;
  const char* p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p == 0) break;
    const char* word = p;
    while (*p != 0 && *p != ' ') ++p;
    const auto wordLength = static_cast<uint32_t>(p - word);
    if (wordLength > longest) longest = wordLength;
  }
  length = static_cast<uint64_t>(p - text);
  return longest;
}
#endif

// --- The measure ------------------------------------------------------------------------------
// A walk of a subtree changes the table state in a way that depends on the state it starts
// from through few values: before the walk's first TR it counts cells on from the starting
// CellIndex (after it, from 0); before its first cell its text adds to the starting
// CellMinWidth and CellMaxWidth; ColumnCount and the column maxima only grow. So the walk of
// a table's children is summed up once, bottom-up, as an Effect: what it does to any state it
// starts on, with at most 32 column maxima taken at fixed columns and 32 taken at columns
// counted from the starting CellIndex. The tables around a table take its effect in
// O(columns) instead of walking it again, and so does the table itself when it is drawn:
// each node is measured once, however deep its tables nest.

// The largest cell minimum and maximum width taken at one column.
struct ColumnMaxima {
  uint32_t Min;
  uint32_t Max;
};

// The fixed part of an effect; all zeros is the effect of a walk of nothing.
struct EffectHead {
  uint32_t CellMin;    // CellMinWidth after the walk, or (without WidthSet) what it adds to it
  uint32_t CellMax;    // the same for CellMaxWidth
  uint16_t Index;      // CellIndex after the walk, or (without IndexSet) what it adds to it
  uint16_t SetCount;   // ColumnCount becomes at least this,
  uint8_t AddCount;    // and at least the column of the starting CellIndex + AddCount (0: none)
  uint8_t SetColumns;  // the highest fixed column with maxima, 0 for none
  uint8_t AddColumns;  // the highest counted column with maxima, 0 for none
  bool IndexSet;       // a TR set CellIndex on the way
  bool WidthSet;       // a cell began on the way
};

// An effect with its maxima, indexed from 1. Counted column k stands at the starting CellIndex
// + k, held to 32 like every cell's column; k = 32 stands for 32 and more.
struct Effect {
  EffectHead Head;
  ColumnMaxima Set[MaxColumns + 1];
  ColumnMaxima Add[MaxColumns + 1];
};

// A table met inside the table measured last, with its effect, for when it is drawn. While
// the walk is inside it, Head and Columns hold the effect of the walk around it so far.
struct MeasuredTable {
  ArenaRef Node;
  EffectHead Head;
  uint32_t Columns;  // where its maxima start in MeasureState::Columns: the fixed, then the counted
  uint32_t Outer;    // while the walk is inside it: the entry of the open table around it
};

inline constexpr uint32_t NoTable = UINT32_MAX;

// The measure's work space, kept from table to table: per table inside the one measured, an
// entry of 32 bytes and the maxima in use.
struct MeasureState {
  Effect Effects[2];  // the effect of the innermost open table, and room for the one around it
  int Current = 0;
  std::vector<MeasuredTable> Tables;    // in document order
  std::vector<ColumnMaxima> Columns;
  uint32_t Innermost = NoTable;  // the entry of the innermost open table
  size_t NextTable = 0;          // the tables before it have been drawn or passed over
  TableMeasure Hook = nullptr;
};

MeasureState Measure;

// The column of a cell index counted on in 32 bits: at most 32.
uint16_t ColumnAt(uint32_t index) { return index > MaxColumns ? MaxColumns : static_cast<uint16_t>(index); }

// `count` steps of CountUp at once.
uint16_t CountOn(uint16_t index, uint16_t count) {
  const uint32_t sum = uint32_t{index} + count;
  return sum > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(sum);
}

void TakeMaxima(ColumnMaxima& at, const ColumnMaxima& cell) {
  if (cell.Max > at.Max) at.Max = cell.Max;
  if (cell.Min > at.Min) at.Min = cell.Min;
}

void TakeFixed(Effect& e, uint16_t column, const ColumnMaxima& cell) {
  TakeMaxima(e.Set[column], cell);
  if (column > e.Head.SetColumns) e.Head.SetColumns = static_cast<uint8_t>(column);
}

void TakeCounted(Effect& e, uint16_t k, const ColumnMaxima& cell) {
  TakeMaxima(e.Add[k], cell);
  if (k > e.Head.AddColumns) e.Head.AddColumns = static_cast<uint8_t>(k);
}

// Back to the effect of nothing; only the maxima in use are cleared.
void ClearEffect(Effect& e) {
  if (e.Head.SetColumns != 0) std::memset(e.Set + 1, 0, e.Head.SetColumns * sizeof(ColumnMaxima));
  if (e.Head.AddColumns != 0) std::memset(e.Add + 1, 0, e.Head.AddColumns * sizeof(ColumnMaxima));
  e.Head = EffectHead{};
}

void MeasureRow(Effect& e) {
  e.Head.Index = 0;
  e.Head.IndexSet = true;
}

void BeginMeasuredCell(Effect& e) {
  EffectHead& h = e.Head;
  h.CellMin = h.CellMax = 0;
  h.WidthSet = true;
  h.Index = CountUp(h.Index);
  const uint16_t column = ColumnAt(h.Index);
  if (h.IndexSet) {
    if (column > h.SetCount) h.SetCount = column;
  } else if (column > h.AddCount) {
    h.AddCount = static_cast<uint8_t>(column);
  }
}

void EndMeasuredCell(Effect& e) {
  const EffectHead& h = e.Head;
  const ColumnMaxima cell = {h.CellMin, h.CellMax};
  if (!h.IndexSet)
    TakeCounted(e, ColumnAt(h.Index), cell);  // the cell's own start counted at least 1
  else if (h.Index != 0)  // a TR inside the cell may have left CellIndex at 0, which is no column
    TakeFixed(e, ColumnAt(h.Index), cell);
}

uint32_t Capped(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

// What a text adds to a cell's minimum and maximum width, summed in 64 bits: capped once
// to 32 bits when the cell's texts are done, since a capped sum of sizes only stops growing.
struct TextWidths {
  uint64_t Min;
  uint64_t Max;
};

// A cell's sums capped to 32 bits. No word is longer than its text, so the minimum never
// passes the maximum, and one test serves both.
inline ColumnMaxima CappedCell(const TextWidths& sum) {
  if (sum.Max > UINT32_MAX) [[unlikely]]
    return {Capped(sum.Min), UINT32_MAX};
  return {static_cast<uint32_t>(sum.Min), static_cast<uint32_t>(sum.Max)};
}

inline void SumText(TextWidths& sum, CText text) {
  uint64_t length;
  sum.Min += uint64_t{LongestWordTo(text, length)} + 1;
  sum.Max += length + 1;
}

// A node the measure does nothing with but measure its text, if any, and which the walk
// only enters: a leaf other than the table kinds (TABLE, TR, TD and TH are 53 to 56). A
// block may have children without a first-child reference, so it is no leaf.
inline bool PlainLeaf(const DocNode* node) {
  static_assert(KindTr == KindTable + 1 && KindTd == KindTable + 2 && KindTh == KindTable + 3);
  return (node->Layout & DocNode::Container) == 0 && static_cast<uint8_t>(node->Kind - KindTable) > 3;
}

inline bool IsCell(const DocNode* node) { return static_cast<uint8_t>(node->Kind - KindTd) <= 1; }

// The node a link leads to. Below a table no link is null: each node there has a next
// sibling or a parent.
inline const DocNode* LinkOf(const DocNode* node) {
  return reinterpret_cast<const DocNode*>(ArenaAtNonNull(node->Link));
}

// A plain leaf's text, if any, added to `sum`; text nodes keep their text right after them.
inline void SumLeaf(TextWidths& sum, const DocNode* leaf) {
  if (leaf->Kind == KindText && (leaf->Layout & DocNode::HasText) != 0) SumText(sum, leaf->RunText());
}

// The plain leaves of a list from `node` on (null: none) added to `sum`: returns the first
// node that is none, or null when the list ends first. Text nodes, the most of them, never
// have children.
inline const DocNode* SumPlainLeaves(const DocNode* node, TextWidths& sum) {
  if (node == nullptr) return nullptr;
  for (;;) {
    if (node->Kind == KindText) {
      if ((node->Layout & DocNode::HasText) != 0) SumText(sum, node->RunText());
    } else if (!PlainLeaf(node)) {
      return node;
    }
    if ((node->Layout & DocNode::LastInList) != 0) return nullptr;
    node = LinkOf(node);
  }
}

// BeginMeasuredCell, the texts and EndMeasuredCell of a cell that holds only plain leaves, in
// one step, on an effect whose head `h` stands apart from it, before any TR: the cell's own
// start leaves CellIndex at 1 or more, so it always takes its counted column.
inline void TakeCountedCell(EffectHead& h, Effect& e, const ColumnMaxima& cell) {
  h.CellMin = cell.Min;
  h.CellMax = cell.Max;
  h.WidthSet = true;
  h.Index = CountUp(h.Index);
  const uint16_t column = ColumnAt(h.Index);
  if (column > h.AddCount) h.AddCount = static_cast<uint8_t>(column);
  if (column > h.AddColumns) h.AddColumns = static_cast<uint8_t>(column);
  TakeMaxima(e.Add[column], cell);
}

// From `cell`, a cell of plain leaves whose texts `sum` holds, in a list where the cells
// count from a TR, on along the list: it and the cells of plain leaves after it each take the
// maxima at their fixed column. With `rows` (the list is a row that the list loop entered),
// the rows after it whose first node is a cell are taken on too, each counting from 0, as
// the list loop would: most tables are rows of such cells. `cell` is left on the last one
// taken, or on the first cell found with more than plain leaves, which is returned with `sum`
// holding its texts before the child returned; null when the cells end otherwise. The count
// of cells is kept in 64 bits, which no list can pass, and held to 16 at the end; the highest
// column taken is the highest count a row reached, since the count only grows in a row.
inline const DocNode* TakeFixedCells(EffectHead& h, ColumnMaxima* set, const DocNode*& cell, TextWidths& sum,
                                     bool rows) {
  uint64_t index = h.Index;
  uint64_t highest = 0;  // the count that the rows taken before this one reached
  ColumnMaxima last;
  const DocNode* inner = nullptr;
  for (;;) {
    last = CappedCell(sum);
    ++index;
    TakeMaxima(set[index > MaxColumns ? MaxColumns : index], last);
    const DocNode* next;
    if ((cell->Layout & DocNode::LastInList) == 0) {
      next = LinkOf(cell);
      if (!IsCell(next)) break;
    } else {  // the row's last cell: on to the first cell of the next row, if there is one
      if (!rows) break;
      const DocNode* row = LinkOf(cell);
      if ((row->Layout & DocNode::LastInList) != 0) break;
      const DocNode* nextRow = LinkOf(row);
      if (nextRow->Kind != KindTr) break;
      next = nextRow->FirstChild();
      if (next == nullptr || !IsCell(next)) break;
      highest = index > highest ? index : highest;
      index = 0;  // MeasureRow
    }
    cell = next;
    const DocNode* child = next->FirstChild();
    // Most cells hold one text and no more.
    constexpr uint8_t onlyText = DocNode::HasText | DocNode::LastInList;
    if (child != nullptr && child->Kind == KindText && (child->Layout & onlyText) == onlyText) {
      uint64_t length;
      sum.Min = uint64_t{LongestWordTo(child->RunText(), length)} + 1;
      sum.Max = length + 1;
      continue;
    }
    sum = {0, 0};
    inner = SumPlainLeaves(child, sum);
    if (inner != nullptr) break;
  }
  h.Index = index > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(index);
  const uint16_t column = ColumnAt(Capped(index > highest ? index : highest));
  if (column > h.SetCount) h.SetCount = column;
  if (column > h.SetColumns) h.SetColumns = static_cast<uint8_t>(column);
  h.CellMin = last.Min;
  h.CellMax = last.Max;
  h.WidthSet = true;
  return inner;
}

// The walk's events from `child` to the end of its sibling list, at `depth`, taken straight
// from the child lists while they are plain leaves, cells of plain leaves and rows of those:
// the rows of most tables, whose cells hold a text or two. Leaves `walk` on the first event
// left to the walk (entering a node, or a cell's or row's child, that is none of these), or
// on leaving the list's parent once every node was taken; the walk comes back here for the
// siblings after each node it takes, so that one cell unlike the others leaves the rest of
// its row and table to this path. The effect's head is kept apart while the lists are taken,
// where nothing else can reach it, and stored on the way out.
void TakeList(Effect& e, TreeWalk& walk, const DocNode* child, uint32_t depth) {
  EffectHead h = e.Head;
  bool inRow = false;  // `child` is in the list of a row entered here, one level down
  for (;;) {
    if (IsCell(child)) {
      TextWidths sum = {0, 0};
      const DocNode* inner = SumPlainLeaves(child->FirstChild(), sum);
      if (inner == nullptr) {
        if (h.IndexSet)  // it and the cells of plain leaves after it
          inner = TakeFixedCells(h, e.Set, child, sum, inRow);
        else
          TakeCountedCell(h, e, CappedCell(sum));
      }
      if (inner != nullptr) {  // `child` is the cell, and the walk takes its child `inner` on
        e.Head = h;
        BeginMeasuredCell(e);
        e.Head.CellMin = Capped(sum.Min);
        e.Head.CellMax = Capped(sum.Max);
        walk = TreeWalk{inner, true, depth + 1};
        return;
      }
    } else if (PlainLeaf(child)) {
      TextWidths sum = {h.CellMin, h.CellMax};
      SumLeaf(sum, child);
      h.CellMin = Capped(sum.Min);
      h.CellMax = Capped(sum.Max);
    } else if (child->Kind == KindTr && !inRow) {
      h.Index = 0;  // MeasureRow
      h.IndexSet = true;
      if (const DocNode* first = child->FirstChild(); first != nullptr) {
        inRow = true;
        child = first;
        ++depth;
        continue;
      }
    } else {
      e.Head = h;
      walk = TreeWalk{child, true, depth};
      return;
    }
    // On to the next node: after a row's last, the row's next sibling. The last node of a
    // list refers to its parent.
    if (inRow && (child->Layout & DocNode::LastInList) != 0) {
      child = LinkOf(child);
      inRow = false;
      --depth;
    }
    if ((child->Layout & DocNode::LastInList) != 0) break;
    child = LinkOf(child);
  }
  e.Head = h;
  // The table's own list ends the walk.
  walk = depth == 0 ? TreeWalk{nullptr, false, 0} : TreeWalk{LinkOf(child), false, depth - 1};
}

// `to` followed by the walk of effect `e`, whose maxima lie in `fixed` and `counted` (column 1
// first): what `e` counts from its starting CellIndex counts from where `to` leaves it.
void Compose(Effect& to, const EffectHead& e, const ColumnMaxima* fixed, const ColumnMaxima* counted) {
  EffectHead& h = to.Head;
  for (uint16_t j = 1; j <= e.SetColumns; ++j) TakeFixed(to, j, fixed[j - 1]);
  if (e.SetCount > h.SetCount) h.SetCount = e.SetCount;
  for (uint16_t k = 1; k <= e.AddColumns; ++k) {
    const uint16_t at = ColumnAt(uint32_t{h.Index} + k);
    if (h.IndexSet)
      TakeFixed(to, at, counted[k - 1]);
    else
      TakeCounted(to, at, counted[k - 1]);
  }
  if (e.AddCount != 0) {
    const uint16_t at = ColumnAt(uint32_t{h.Index} + e.AddCount);
    if (h.IndexSet) {
      if (at > h.SetCount) h.SetCount = at;
    } else if (at > h.AddCount) {
      h.AddCount = static_cast<uint8_t>(at);
    }
  }
  h.Index = e.IndexSet ? e.Index : CountOn(h.Index, e.Index);
  h.IndexSet = h.IndexSet || e.IndexSet;
  if (e.WidthSet) {
    h.CellMin = e.CellMin;
    h.CellMax = e.CellMax;
  } else {
    h.CellMin = AddCapped(h.CellMin, e.CellMin);
    h.CellMax = AddCapped(h.CellMax, e.CellMax);
  }
  h.WidthSet = h.WidthSet || e.WidthSet;
}

void TakeColumn(uint16_t column, const ColumnMaxima& cell) {
  if (cell.Max > Table.ColMaxWidth[column]) Table.ColMaxWidth[column] = cell.Max;
  if (cell.Min > Table.ColMinWidth[column]) Table.ColMinWidth[column] = cell.Min;
}

// Compose with the table state in the place of `to`.
void ApplyToTable(const EffectHead& e, const ColumnMaxima* fixed, const ColumnMaxima* counted) {
  for (uint16_t j = 1; j <= e.SetColumns; ++j) TakeColumn(j, fixed[j - 1]);
  uint16_t count = e.SetCount > Table.ColumnCount ? e.SetCount : Table.ColumnCount;
  for (uint16_t k = 1; k <= e.AddColumns; ++k) TakeColumn(ColumnAt(uint32_t{Table.CellIndex} + k), counted[k - 1]);
  if (e.AddCount != 0) {
    const uint16_t at = ColumnAt(uint32_t{Table.CellIndex} + e.AddCount);
    if (at > count) count = at;
  }
  Table.ColumnCount = count;
  Table.CellIndex = e.IndexSet ? e.Index : CountOn(Table.CellIndex, e.Index);
  if (e.WidthSet) {
    Table.CellMinWidth = e.CellMin;
    Table.CellMaxWidth = e.CellMax;
  } else {
    Table.CellMinWidth = AddCapped(Table.CellMinWidth, e.CellMin);
    Table.CellMaxWidth = AddCapped(Table.CellMaxWidth, e.CellMax);
  }
}

void AppendMaxima(std::vector<ColumnMaxima>& to, const Effect& e) {
  to.insert(to.end(), e.Set + 1, e.Set + 1 + e.Head.SetColumns);
  to.insert(to.end(), e.Add + 1, e.Add + 1 + e.Head.AddColumns);
}

// A table inside the one measured: its entry keeps the effect so far, and the walk goes on
// with none.
void EnterTable(MeasureState& m, const DocNode* node) {
  Effect& e = m.Effects[m.Current];
  const auto entry = static_cast<uint32_t>(m.Tables.size());
  m.Tables.push_back({RefOf(node), e.Head, static_cast<uint32_t>(m.Columns.size()), m.Innermost});
  AppendMaxima(m.Columns, e);
  m.Innermost = entry;
  ClearEffect(e);
}

// Its end: the effect around it comes back and takes the table's, which the entry keeps for
// when the table is drawn.
void LeaveTable(MeasureState& m) {
  const Effect& inner = m.Effects[m.Current];
  MeasuredTable& table = m.Tables[m.Innermost];
  Effect& outer = m.Effects[1 - m.Current];
  ClearEffect(outer);
  outer.Head = table.Head;
  const EffectHead& h = table.Head;
  const ColumnMaxima* waiting = m.Columns.data() + table.Columns;
  std::copy_n(waiting, h.SetColumns, outer.Set + 1);
  std::copy_n(waiting + h.SetColumns, h.AddColumns, outer.Add + 1);
  // With no table inside this one, the maxima that waited are the last ones kept: their room
  // is taken again.
  if (table.Columns + h.SetColumns + h.AddColumns == m.Columns.size()) m.Columns.resize(table.Columns);
  m.Innermost = table.Outer;
  table.Head = inner.Head;
  table.Columns = static_cast<uint32_t>(m.Columns.size());
  AppendMaxima(m.Columns, inner);
  Compose(outer, inner.Head, inner.Set + 1, inner.Add + 1);
  m.Current = 1 - m.Current;
}

// The effect kept for `node` by the measure of a table around it, applied; false when there
// is none. Tables are drawn in the order they were measured in, but one inside a TITLE is
// never drawn: the search passes over it.
bool TakeMeasured(const DocNode* node) {
  MeasureState& m = Measure;
  const ArenaRef ref = RefOf(node);
  for (size_t i = m.NextTable; i < m.Tables.size(); ++i) {
    if (m.Tables[i].Node != ref) continue;
    m.NextTable = i + 1;
    const MeasuredTable& table = m.Tables[i];
    const ColumnMaxima* columns = m.Columns.data() + table.Columns;
    ApplyToTable(table.Head, columns, columns + table.Head.SetColumns);
    return true;
  }
  m.NextTable = m.Tables.size();
  return false;
}

}  // namespace

void ResetTables() {
  std::memset(&Table, 0, sizeof Table);
  ResumWidths(MaxColumns + 1);
  Measure.Tables.clear();
  Measure.Columns.clear();
  Measure.NextTable = 0;
}

uint32_t LongestWord(CText text) {
  uint64_t length;
  return LongestWordTo(text, length);
}

void SetTableMeasure(TableMeasure measure) { Measure.Hook = measure; }

void MeasureCells(const DocNode* table) {
  MeasureState& m = Measure;
  m.Tables.clear();
  m.Columns.clear();
  m.NextTable = 0;
  m.Innermost = NoTable;
  ClearEffect(m.Effects[0]);
  ClearEffect(m.Effects[1]);
  m.Current = 0;
  // Cells and tables are containers, so each is left even when empty: its end does the work.
  // The walk takes the events the lists do not: entering and leaving the blocks that hold
  // more than plain leaves, and the tables.
  TreeWalk walk;
  if (const DocNode* first = table->FirstChild(); first != nullptr) TakeList(m.Effects[0], walk, first, 0);
  while (walk.Node != nullptr) {
    const DocNode* node = walk.Node;
    if (walk.Entering) {
      // Plain leaves never come here, and a cell only as the first node after the plain
      // leaves of the cell around it.
      switch (node->Kind) {
        case KindTr: MeasureRow(m.Effects[m.Current]); break;
        case KindTd:
        case KindTh: BeginMeasuredCell(m.Effects[m.Current]); break;
        case KindTable: EnterTable(m, node); break;
        default: break;
      }
      if (const DocNode* child = node->FirstChild(); child != nullptr) {
        TakeList(m.Effects[m.Current], walk, child, walk.Depth + 1);
        continue;
      }
      if ((node->Layout & DocNode::Container) != 0) {
        walk.Entering = false;
        continue;
      }
    } else if (node->Kind == KindTd || node->Kind == KindTh) {
      EndMeasuredCell(m.Effects[m.Current]);
    } else if (node->Kind == KindTable) {
      LeaveTable(m);
    }
    // On to the next sibling, or up to the parent after the last.
    if ((node->Layout & DocNode::LastInList) == 0)
      TakeList(m.Effects[m.Current], walk, LinkOf(node), walk.Depth);
    else
      NextEvent(walk);
  }
  const Effect& e = m.Effects[m.Current];
  ApplyToTable(e.Head, e.Set + 1, e.Add + 1);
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
    std::memset(Lines.Cells[kind] + from, plain ? PlainChar : BoxChars[kind][3], n);
  const auto put = [plain](size_t at, int which) {
    for (const TableLineKind kind : {TopLine, DividerLine, BottomLine})
      Lines.Cells[kind][at] = plain ? PlainChar : BoxChars[kind][which];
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
    CopyChars(RowAt(Ring.CurRow).Cells + (first - 1), Lines.Cells[lineKind] + (first - 1),
              size_t{edges.LineLast} - first + 1u);
  }
  AdvanceRow(state);
}

// Out of line on purpose: inlined into the tree walk with the measure, it takes registers
// that the walk loop needs for every node.
[[gnu::noinline]] void BeginTable(RenderState& state, const DocNode* node, BlockFrame& frame) {
  frame.Saved[0] = state.RowNumber;
  FlushPending(state);
  // Every measure takes maxima only in columns up to the count it leaves, so those are the
  // ones to clear.
  assert(ColumnMaximaPastCountClear());
  std::memset(Table.ColMaxWidth + 1, 0, Table.ColumnCount * sizeof Table.ColMaxWidth[0]);
  std::memset(Table.ColMinWidth + 1, 0, Table.ColumnCount * sizeof Table.ColMinWidth[0]);
  Table.CellIndex = 0;
  Table.ColumnCount = 0;
  // A table inside another was measured with it.
  if (Measure.Hook != nullptr)
    Measure.Hook(node);
  else if (!TakeMeasured(node))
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
  // All read before the frame is written, as in BeginCell.
  const uint16_t top = Table.RowTop, bottom = Table.RowBottom;
  const uint64_t topLine = Table.RowTopLine, bottomLine = Table.RowBottomLine;
  frame.Saved[0] = top;
  frame.Saved[1] = bottom;
  frame.SavedLine[0] = topLine;
  frame.SavedLine[1] = bottomLine;
  Table.CellIndex = 0;
  Table.RowTop = Ring.CurRow;
  Table.RowBottom = Ring.CurRow;
  Table.RowTopLine = Ring.CurLine;
  Table.RowBottomLine = Ring.CurLine;
}

void EndRow(RenderState&, const BlockFrame& frame) {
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
  const uint16_t savedTop = frame.Saved[0], savedBottom = frame.Saved[1];
  const uint64_t savedTopLine = frame.SavedLine[0], savedBottomLine = frame.SavedLine[1];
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
  frame.Saved[0] = left;
  frame.Saved[1] = right;
  Table.CellIndex = CountUp(Table.CellIndex);
  const uint16_t column = ColumnOf(Table.CellIndex);
  if (Cells.LeftCol != Ring.LeftCol || column > Cells.Filled) FillCellColumns(column);
  Ring.LeftCol = Cells.Of[column].Left;
  Ring.RightCol = Cells.Of[column].Right;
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
  const uint16_t left = frame.Saved[0];  // both read first, as in EnterCell
  const uint16_t right = frame.Saved[1];
  Ring.LeftCol = left;
  Ring.RightCol = right;
}

}  // namespace

void BeginCell(RenderState&, BlockFrame& frame) { EnterCell<false>(frame); }

void EndCell(RenderState& state, const BlockFrame& frame) { LeaveCell<false>(state, frame); }

void BeginRowCell(RenderState&, BlockFrame& frame) { EnterCell<true>(frame); }

void EndRowCell(RenderState& state, const BlockFrame& frame) { LeaveCell<true>(state, frame); }
