// The selection of the console window and the text a copy takes from it. A selection is kept
// as the points the user pressed and dragged to; the cells it covers are worked out from the
// scroll-back when asked, so rows written meanwhile change nothing of it (rows are only ever
// added). A line that was too long for one row lies in several rows: a word or a line
// selection runs on across them, and its copy joins them without a line feed.
#include "window/Window.h"

namespace {

// What a double click takes as one word: a run of cells of the same kind.
enum class CellKind : uint8_t { Blank, Drawing, Other };

bool IsBlank(uint8_t byte) { return byte == ' ' || byte == 0 || byte == 0xFF; }

CellKind KindOf(uint8_t byte) {
  if (IsBlank(byte)) return CellKind::Blank;
  if (byte >= 0xB0 && byte <= 0xDF) return CellKind::Drawing;  // shades, lines and blocks
  return CellKind::Other;
}

// The byte of a cell; the cells after a row's text are blanks.
uint8_t ByteAt(const ScrollBack& back, CellPoint cell) {
  const std::string_view text = RowText(back, cell.Row);
  return cell.Column < text.size() ? static_cast<uint8_t>(text[cell.Column]) : ' ';
}

bool Before(CellPoint a, CellPoint b) {
  return a.Row < b.Row || (a.Row == b.Row && a.Column < b.Column);
}

// The cell before or after one within its line; false at the line's start or end.
bool CellBefore(const ScrollBack& back, CellPoint cell, CellPoint* before) {
  if (cell.Column > 0) {
    *before = {cell.Row, static_cast<uint16_t>(cell.Column - 1)};
    return true;
  }
  if (cell.Row == 0 || !RowContinues(back, cell.Row)) return false;
  *before = {cell.Row - 1, RowColumns - 1};  // the row before is full
  return true;
}

bool CellAfter(const ScrollBack& back, CellPoint cell, CellPoint* after) {
  if (cell.Column + 1 < RowColumns) {
    *after = {cell.Row, static_cast<uint16_t>(cell.Column + 1)};
    return true;
  }
  if (cell.Row + 1 >= RowCount(back) || !RowContinues(back, cell.Row + 1)) return false;
  *after = {cell.Row + 1, 0};
  return true;
}

CellSpan WordAt(const ScrollBack& back, CellPoint cell) {
  const CellKind kind = KindOf(ByteAt(back, cell));
  CellPoint first = cell;
  CellPoint last = cell;
  CellPoint next;
  while (CellBefore(back, first, &next) && KindOf(ByteAt(back, next)) == kind) first = next;
  while (CellAfter(back, last, &next) && KindOf(ByteAt(back, next)) == kind) last = next;
  return {first, {last.Row, static_cast<uint16_t>(last.Column + 1)}};
}

CellSpan LineAt(const ScrollBack& back, CellPoint cell) {
  size_t first = cell.Row;
  size_t last = cell.Row;
  while (first > 0 && RowContinues(back, first)) --first;
  while (last + 1 < RowCount(back) && RowContinues(back, last + 1)) ++last;
  return {{first, 0}, {last, RowColumns}};
}

CellSpan UnitAt(const ScrollBack& back, SelectUnit unit, CellPoint cell) {
  return unit == SelectUnit::Words ? WordAt(back, cell) : LineAt(back, cell);
}

}  // namespace

void StartSelection(Selection& selection, SelectUnit unit, CellPoint at) {
  selection.Active = true;
  selection.Unit = unit;
  selection.Anchor = at;
  selection.Extent = at;
}

void ExtendSelection(Selection& selection, CellPoint to) {
  if (selection.Active) selection.Extent = to;
}

void SelectAll(Selection& selection, const ScrollBack& back) {
  const size_t last = RowCount(back) - 1;
  StartSelection(selection, SelectUnit::Cells, {0, 0});
  ExtendSelection(selection, {last, static_cast<uint16_t>(RowText(back, last).size())});
}

void ClearSelection(Selection& selection) { selection = Selection{}; }

CellSpan SelectedSpan(const ScrollBack& back, const Selection& selection) {
  if (!selection.Active) return {};
  if (selection.Unit == SelectUnit::Cells) {
    if (Before(selection.Extent, selection.Anchor)) return {selection.Extent, selection.Anchor};
    return {selection.Anchor, selection.Extent};
  }
  const CellSpan a = UnitAt(back, selection.Unit, selection.Anchor);
  const CellSpan b = UnitAt(back, selection.Unit, selection.Extent);
  return {Before(b.Start, a.Start) ? b.Start : a.Start, Before(a.End, b.End) ? b.End : a.End};
}

bool SpanIsEmpty(const CellSpan& span) {
  return span.Start.Row == span.End.Row && span.Start.Column == span.End.Column;
}

bool SelectedColumns(const CellSpan& span, size_t row, uint16_t* from, uint16_t* to) {
  if (row < span.Start.Row || row > span.End.Row) return false;
  *from = row == span.Start.Row ? span.Start.Column : 0;
  *to = row == span.End.Row ? span.End.Column : RowColumns;
  return *from < *to;
}

std::string CopyText(const ScrollBack& back, const CellSpan& span) {
  std::string text;
  for (size_t row = span.Start.Row; row <= span.End.Row; ++row) {
    uint16_t from = 0;
    uint16_t to = 0;
    const bool lineGoesOn = row < span.End.Row && RowContinues(back, row + 1);
    if (SelectedColumns(span, row, &from, &to)) {
      std::string_view cells = RowText(back, row);
      cells = cells.substr(0, to < cells.size() ? to : cells.size());
      cells.remove_prefix(from < cells.size() ? from : cells.size());
      if (!lineGoesOn)
        while (!cells.empty() && IsBlank(static_cast<uint8_t>(cells.back()))) cells.remove_suffix(1);
      for (const char byte : cells) AppendCp437Utf8(text, static_cast<uint8_t>(byte));
    }
    if (row < span.End.Row && !lineGoesOn) text.push_back('\n');
  }
  return text;
}
