// The cell grid of the view: pixels to cells and gaps, the scrolling of a drag past the view's
// edge, the sizes of the cells' font.
#include "window/Window.h"

#include <iterator>

namespace {

// Pixel sizes a step of Ctrl+plus or Ctrl+minus goes through; DefaultFontSize is one of them.
// 13 is left out: DejaVu Sans Mono at 13 pixels has the cells of 14.
constexpr uint8_t FontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 40, 48};

// Floor division, for pixels left of or above the view.
int64_t CellsBelow(int64_t pixels, int cell) {
  return pixels >= 0 ? pixels / cell : -((-pixels + cell - 1) / cell);
}

size_t RowAtPixel(const ScrollBack& back, const ViewGrid& grid, int y) {
  const int64_t row = static_cast<int64_t>(grid.TopRow) + CellsBelow(y, grid.CellHeight);
  const size_t last = RowCount(back) - 1;
  if (row < 0) return 0;
  return static_cast<uint64_t>(row) > last ? last : static_cast<size_t>(row);
}

uint16_t ColumnWithin(int64_t column, int64_t highest) {
  if (column < 0) return 0;
  return static_cast<uint16_t>(column > highest ? highest : column);
}

}  // namespace

CellPoint GapAtPixel(const ScrollBack& back, const ViewGrid& grid, int x, int y) {
  // The gap nearest to the pixel: the right half of a cell counts for the gap after it.
  const int64_t column = grid.LeftColumn + CellsBelow(int64_t{x} + grid.CellWidth / 2, grid.CellWidth);
  return {RowAtPixel(back, grid, y), ColumnWithin(column, RowColumns)};
}

CellPoint CellAtPixel(const ScrollBack& back, const ViewGrid& grid, int x, int y) {
  const int64_t column = grid.LeftColumn + CellsBelow(x, grid.CellWidth);
  return {RowAtPixel(back, grid, y), ColumnWithin(column, RowColumns - 1)};
}

int64_t DragScrollStep(int position, int extent, int cell) {
  if (position < 0) return -1 - CellsBelow(-int64_t{position} - 1, cell);
  if (position >= extent) return 1 + CellsBelow(int64_t{position} - extent, cell);
  return 0;
}

uint8_t StepFontSize(uint8_t size, int step) {
  constexpr size_t count = std::size(FontSizes);
  if (step > 0) {
    for (size_t i = 0; i < count; ++i)
      if (FontSizes[i] > size) return FontSizes[i];
    return FontSizes[count - 1];
  }
  if (step < 0) {
    for (size_t i = count; i > 0; --i)
      if (FontSizes[i - 1] < size) return FontSizes[i - 1];
    return FontSizes[0];
  }
  return size;
}
