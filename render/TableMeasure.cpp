// The table measure: each table's column maxima, found in one walk of its subtree that also
// sums up every table inside it, so that each node is measured once however deep its tables
// nest. The cells' texts are read by the word scan of WordScan.h.
#include <algorithm>
#include <cstring>
#include <vector>

#include "render/Tables.h"
#include "render/WordScan.h"

namespace {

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

void MaxInto(ColumnMaxima& at, const ColumnMaxima& cell) {
  if (cell.Max > at.Max) at.Max = cell.Max;
  if (cell.Min > at.Min) at.Min = cell.Min;
}

void MaxIntoFixed(Effect& e, uint16_t column, const ColumnMaxima& cell) {
  MaxInto(e.Set[column], cell);
  if (column > e.Head.SetColumns) e.Head.SetColumns = static_cast<uint8_t>(column);
}

void MaxIntoCounted(Effect& e, uint16_t k, const ColumnMaxima& cell) {
  MaxInto(e.Add[k], cell);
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
  h.Index = CountOn(h.Index);
  const uint16_t column = ColumnOf(h.Index);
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
    MaxIntoCounted(e, ColumnOf(h.Index), cell);  // the cell's own start counted at least 1
  else if (h.Index != 0)  // a TR inside the cell may have left CellIndex at 0, which is no column
    MaxIntoFixed(e, ColumnOf(h.Index), cell);
}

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
inline void MeasureCountedCell(EffectHead& h, Effect& e, const ColumnMaxima& cell) {
  h.CellMin = cell.Min;
  h.CellMax = cell.Max;
  h.WidthSet = true;
  h.Index = CountOn(h.Index);
  const uint16_t column = ColumnOf(h.Index);
  if (column > h.AddCount) h.AddCount = static_cast<uint8_t>(column);
  if (column > h.AddColumns) h.AddColumns = static_cast<uint8_t>(column);
  MaxInto(e.Add[column], cell);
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
inline const DocNode* MeasureFixedCells(EffectHead& h, ColumnMaxima* set, const DocNode*& cell, TextWidths& sum,
                                     bool rows) {
  uint64_t index = h.Index;
  uint64_t highest = 0;  // the count that the rows taken before this one reached
  ColumnMaxima last;
  const DocNode* inner = nullptr;
  for (;;) {
    last = CappedCell(sum);
    ++index;
    MaxInto(set[index > MaxColumns ? MaxColumns : index], last);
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
  const uint16_t column = ColumnOf(Capped(index > highest ? index : highest));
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
void SumList(Effect& e, TreeWalk& walk, const DocNode* child, uint32_t depth) {
  EffectHead h = e.Head;
  bool inRow = false;  // `child` is in the list of a row entered here, one level down
  for (;;) {
    if (IsCell(child)) {
      TextWidths sum = {0, 0};
      const DocNode* inner = SumPlainLeaves(child->FirstChild(), sum);
      if (inner == nullptr) {
        if (h.IndexSet)  // it and the cells of plain leaves after it
          inner = MeasureFixedCells(h, e.Set, child, sum, inRow);
        else
          MeasureCountedCell(h, e, CappedCell(sum));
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
  for (uint16_t j = 1; j <= e.SetColumns; ++j) MaxIntoFixed(to, j, fixed[j - 1]);
  if (e.SetCount > h.SetCount) h.SetCount = e.SetCount;
  for (uint16_t k = 1; k <= e.AddColumns; ++k) {
    const uint16_t at = ColumnOf(uint32_t{h.Index} + k);
    if (h.IndexSet)
      MaxIntoFixed(to, at, counted[k - 1]);
    else
      MaxIntoCounted(to, at, counted[k - 1]);
  }
  if (e.AddCount != 0) {
    const uint16_t at = ColumnOf(uint32_t{h.Index} + e.AddCount);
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

void MaxIntoColumn(uint16_t column, const ColumnMaxima& cell) {
  if (cell.Max > Table.ColMaxWidth[column]) Table.ColMaxWidth[column] = cell.Max;
  if (cell.Min > Table.ColMinWidth[column]) Table.ColMinWidth[column] = cell.Min;
}

// Compose with the table state in the place of `to`.
void ApplyToTable(const EffectHead& e, const ColumnMaxima* fixed, const ColumnMaxima* counted) {
  for (uint16_t j = 1; j <= e.SetColumns; ++j) MaxIntoColumn(j, fixed[j - 1]);
  uint16_t count = e.SetCount > Table.ColumnCount ? e.SetCount : Table.ColumnCount;
  for (uint16_t k = 1; k <= e.AddColumns; ++k) MaxIntoColumn(ColumnOf(uint32_t{Table.CellIndex} + k), counted[k - 1]);
  if (e.AddCount != 0) {
    const uint16_t at = ColumnOf(uint32_t{Table.CellIndex} + e.AddCount);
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
bool ApplyMeasured(const DocNode* node) {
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
  if (const DocNode* first = table->FirstChild(); first != nullptr) SumList(m.Effects[0], walk, first, 0);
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
        SumList(m.Effects[m.Current], walk, child, walk.Depth + 1);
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
      SumList(m.Effects[m.Current], walk, LinkOf(node), walk.Depth);
    else
      NextEvent(walk);
  }
  const Effect& e = m.Effects[m.Current];
  ApplyToTable(e.Head, e.Set + 1, e.Add + 1);
}

void ResetMeasure() {
  Measure.Tables.clear();
  Measure.Columns.clear();
  Measure.NextTable = 0;
  ResetWholeCells();
}

void MeasureTable(const DocNode* table) {
  // A table inside another was measured with it.
  if (Measure.Hook != nullptr)
    Measure.Hook(table);
  else if (!ApplyMeasured(table))
    MeasureCells(table);
}
