/*
 * Fills cells of the renderer's current row and measures words by its scan.
 */
#include "tests/support/RenderModels.h"

#include <cstring>

#include "render/Render.h"
#include "render/WordScan.h"

void FillCells(int64_t first, int64_t last, char c) {
  if (first < 1) first = 1;
  if (last > RowCells) last = RowCells;
  // Positions 150 to 160 clip to 150 to 140, whose negative length would wrap to a huge size.
  if (first > last) return;
  NoteRowEnd(Ring.CurRow, last);
  std::memset(RowAt(Ring.CurRow).Cells + (first - 1), c, static_cast<size_t>(last - first + 1));
}

uint32_t LongestWord(CText text) {
  uint64_t length;
  return LongestWordTo(text, length);
}
