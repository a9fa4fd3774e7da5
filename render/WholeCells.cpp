// The table measure of today's pages (-e): a cell is measured as a whole, whatever inline
// markup splits its text into runs. Its minimum width is its longest word and its maximum its
// text on one line (each plus the blank before the bar, as a cell of one run has), a table
// inside it counting as a line as wide as that table's own minimum and maximum. Each table
// keeps column maxima of its own: a table inside a cell never adds to the columns of the table
// around it. One walk of the outermost table measures every table inside it, kept in
// document order for when each is drawn, so each node is measured once however deep the
// tables nest; the walk keeps its open tables and cells on stacks of its own, never on the
// call stack.
#include <vector>

#include "render/Tables.h"
#include "render/WordScan.h"

namespace {

struct ColumnMaxima {
  uint32_t Min;
  uint32_t Max;
};

// A table measured, for when it is drawn: its column count and where its maxima start in
// Kept (Count of them, column 1 first).
struct MeasuredTable {
  ArenaRef Node;
  uint16_t Count;
  uint32_t Columns;
};

// A table the walk is inside: its maxima are the last Count entries of Open's pool from
// Columns on; only the innermost table's count can grow.
struct OpenTable {
  uint32_t Entry;    // its place in Measured
  uint32_t Columns;  // where its maxima start in the pool
  uint16_t Count;
  uint16_t Index;  // the cell count of its row
};

// A cell the walk is inside. Its text is the current line (Line), whose last word is Word
// long; Indent is the walk's indent when the cell began, so that the lists and quotations
// inside it narrow only its own lines.
struct OpenCell {
  uint32_t Table;  // the open table it belongs to
  uint16_t Column;
  int64_t Indent;
  uint64_t Line;
  uint64_t Word;
  uint64_t Widest;   // the widest line, its indent included
  uint64_t Longest;  // the longest word, its indent included
};

struct WholeCellsState {
  std::vector<MeasuredTable> Measured;  // in document order
  std::vector<ColumnMaxima> Kept;
  size_t Next = 0;  // the tables before it have been drawn or passed over
  std::vector<OpenTable> Tables;
  std::vector<OpenCell> Cells;
  std::vector<ColumnMaxima> Pool;
  int64_t Indent = 0;  // positions the open lists and quotations take from the text area
};

WholeCellsState Whole;

// The kinds whose start or end ends the row of text in a cell: every block the renderer
// flushes Pending for. Inline kinds (B, I, A, unknown tags...) and text do not.
constexpr bool BreaksLine(TagKind kind) {
  return kind == KindP || kind == KindLi || kind == KindBr || kind == KindHr || kind == KindDd ||
         kind == KindDt || (kind >= KindH1 && kind <= KindH8) || kind == KindUl || kind == KindOl ||
         kind == KindDl || kind == KindCenter || kind == KindPre || kind == KindBlockquote ||
         (kind >= KindTable && kind <= KindTh);
}

// What a block takes from the width of the lines inside it: a definition list its
// definitions' indent, which its terms do without.
constexpr int64_t IndentOf(TagKind kind) {
  return kind == KindUl || kind == KindOl ? 6 : kind == KindBlockquote ? 8 : kind == KindDl ? 4 : 0;
}

// The cell that the text at this point of the walk belongs to: the innermost open cell, when
// no table opened inside it; else null.
OpenCell* TextCell(WholeCellsState& w) {
  if (w.Cells.empty() || w.Cells.back().Table + 1 != w.Tables.size()) return nullptr;
  return &w.Cells.back();
}

inline uint64_t Larger(uint64_t a, uint64_t b) { return a > b ? a : b; }

// A text run on the cell's line: the word that ends the line so far goes on into it where it
// begins with no blank, and the run's last word goes on into what follows.
[[gnu::flatten]] void AddRun(OpenCell& c, int64_t indent, CText text) {
  const auto at = static_cast<uint64_t>(indent < 0 ? 0 : indent);
  uint64_t length;
  const uint32_t longest = LongestWordTo(text, length);
  if (length == 0) return;
  // The words at the run's two ends, read only as far as they go: the first joins the word
  // the line ends in, and the last goes on into what follows.
  uint64_t lead = 0;
  if (c.Word != 0)
    while (lead < length && text[lead] != ' ') ++lead;
  uint64_t trail = 0;
  while (trail < length && text[length - 1 - trail] != ' ') ++trail;
  if (trail == length) {  // one word, with no blank
    c.Word += length;
  } else {
    c.Longest = Larger(c.Longest, at + c.Word + lead);
    c.Word = trail;
  }
  c.Longest = Larger(c.Longest, at + Larger(c.Word, longest));
  c.Line += length;
  c.Widest = Larger(c.Widest, at + c.Line);
}

void EndLine(WholeCellsState& w) {
  if (OpenCell* c = TextCell(w); c != nullptr) c->Line = c->Word = 0;
}

void OpenTableAt(WholeCellsState& w, const DocNode* table) {
  const auto entry = static_cast<uint32_t>(w.Measured.size());
  w.Measured.push_back({RefOf(table), 0, 0});
  w.Tables.push_back({entry, static_cast<uint32_t>(w.Pool.size()), 0, 0});
}

// The innermost table's end: its maxima are kept for its drawing, and a cell it stands in
// takes its narrowest and widest as a line of its own.
void CloseTable(WholeCellsState& w) {
  const OpenTable t = w.Tables.back();
  w.Tables.pop_back();
  MeasuredTable& m = w.Measured[t.Entry];
  m.Count = t.Count;
  m.Columns = static_cast<uint32_t>(w.Kept.size());
  uint64_t narrowest = uint64_t{t.Count} + 1;
  uint64_t widest = narrowest;
  for (uint16_t j = 0; j < t.Count; ++j) {
    const ColumnMaxima& col = w.Pool[t.Columns + j];
    w.Kept.push_back(col);
    narrowest += col.Min;
    widest += col.Max;
  }
  w.Pool.resize(t.Columns);
  if (OpenCell* c = TextCell(w); c != nullptr) {
    const int64_t local = w.Indent - c->Indent;
    const auto at = static_cast<uint64_t>(local < 0 ? 0 : local);
    c->Longest = Larger(c->Longest, at + narrowest);
    c->Widest = Larger(c->Widest, at + widest);
    c->Line = c->Word = 0;
  }
}

void OpenCellAt(WholeCellsState& w) {
  OpenTable& t = w.Tables.back();
  t.Index = CountOn(t.Index);
  const uint16_t column = ColumnOf(t.Index);
  if (column > t.Count) {
    t.Count = column;
    w.Pool.resize(size_t{t.Columns} + column, ColumnMaxima{0, 0});
  }
  w.Cells.push_back({static_cast<uint32_t>(w.Tables.size() - 1), column, w.Indent, 0, 0, 0, 0});
}

void CloseCell(WholeCellsState& w) {
  const OpenCell c = w.Cells.back();
  w.Cells.pop_back();
  ColumnMaxima& at = w.Pool[w.Tables[c.Table].Columns + c.Column - 1u];
  const uint32_t min = Capped(c.Longest + 1);
  const uint32_t max = Capped(c.Widest + 1);
  if (min > at.Min) at.Min = min;
  if (max > at.Max) at.Max = max;
}

// Most cells hold one text and no more: measured in one step, with no open cell; false for
// any other cell.
inline bool MeasureTextCell(WholeCellsState& w, const DocNode* cell) {
  const DocNode* child = cell->FirstChild();
  constexpr uint8_t onlyText = DocNode::HasText | DocNode::LastInList;
  if (child == nullptr || child->Kind != KindText || (child->Layout & onlyText) != onlyText) return false;
  OpenTable& t = w.Tables.back();
  t.Index = CountOn(t.Index);
  const uint16_t column = ColumnOf(t.Index);
  if (column > t.Count) {
    t.Count = column;
    w.Pool.resize(size_t{t.Columns} + column, ColumnMaxima{0, 0});
  }
  uint64_t length;
  const uint32_t longest = LongestWordTo(child->RunText(), length);
  ColumnMaxima& at = w.Pool[t.Columns + column - 1u];
  const uint32_t min = Capped(uint64_t{longest} + 1);
  const uint32_t max = Capped(length + 1);
  if (min > at.Min) at.Min = min;
  if (max > at.Max) at.Max = max;
  return true;
}

// Measures `table` and every table inside it into Measured.
[[gnu::flatten]] void MeasureAll(WholeCellsState& w, const DocNode* table) {
  w.Measured.clear();
  w.Kept.clear();
  w.Next = 0;
  w.Tables.clear();
  w.Cells.clear();
  w.Pool.clear();
  w.Indent = 0;
  OpenTableAt(w, table);
  TreeWalk walk = StartWalk(table->FirstChild());
  while (walk.Node != nullptr) {
    const DocNode* node = walk.Node;
    const TagKind kind = node->Kind;
    const bool container = (node->Layout & DocNode::Container) != 0;
    if (walk.Entering) {
      if (kind == KindText) {
        if (OpenCell* c = TextCell(w); c != nullptr && (node->Layout & DocNode::HasText) != 0)
          AddRun(*c, w.Indent - c->Indent, node->RunText());
      } else if (kind == KindSpace) {
        if (OpenCell* c = TextCell(w); c != nullptr && c->Line != 0) {
          const int64_t local = w.Indent - c->Indent;
          ++c->Line;
          c->Word = 0;
          c->Widest = Larger(c->Widest, static_cast<uint64_t>(local < 0 ? 0 : local) + c->Line);
        }
      } else if (kind == KindTitle && container) {
        walk.Entering = false;  // the title never reaches the output
        continue;
      } else if (BreaksLine(kind)) {
        EndLine(w);
        if (kind == KindTable) {
          OpenTableAt(w, node);
        } else if (kind == KindTr) {
          w.Tables.back().Index = 0;
        } else if (kind == KindTd || kind == KindTh) {
          if (MeasureTextCell(w, node)) {
            walk.Entering = false;  // on past the cell, with no event for its end
            NextEvent(walk);
            continue;
          }
          OpenCellAt(w);
        }
        if (container) w.Indent += IndentOf(kind);
      }
    } else if (BreaksLine(kind)) {
      w.Indent -= IndentOf(kind);
      if (kind == KindTd || kind == KindTh) {
        // A cell without a container's leave (none in a tree) is closed by its table.
        if (!w.Cells.empty() && w.Cells.back().Table + 1 == w.Tables.size()) CloseCell(w);
      } else if (kind == KindTable) {
        while (!w.Cells.empty() && w.Cells.back().Table + 1 == w.Tables.size()) CloseCell(w);
        CloseTable(w);
      }
      EndLine(w);
    }
    NextEvent(walk);
  }
  while (!w.Cells.empty()) CloseCell(w);
  CloseTable(w);
}

void ApplyEntry(const MeasuredTable& m) {
  Table.ColumnCount = m.Count;
  Table.CellIndex = 0;
  for (uint16_t j = 1; j <= m.Count; ++j) {
    Table.ColMinWidth[j] = Whole.Kept[m.Columns + j - 1u].Min;
    Table.ColMaxWidth[j] = Whole.Kept[m.Columns + j - 1u].Max;
  }
}

}  // namespace

void MeasureWholeCells(const DocNode* table) {
  WholeCellsState& w = Whole;
  // A table inside the one measured last was measured with it; tables are drawn in the order
  // they were measured in, though one inside a TITLE never is: the search passes over it.
  const ArenaRef ref = RefOf(table);
  for (size_t i = w.Next; i < w.Measured.size(); ++i) {
    if (w.Measured[i].Node != ref) continue;
    w.Next = i + 1;
    ApplyEntry(w.Measured[i]);
    return;
  }
  MeasureAll(w, table);
  w.Next = 1;
  ApplyEntry(w.Measured[0]);
}

void ResetWholeCells() {
  Whole.Measured.clear();
  Whole.Kept.clear();
  Whole.Next = 0;
}
