// What the two table files share: the table drawing (Tables.cpp) asks the measure
// (TableMeasure.cpp) for each table's column maxima, and both count cells and sum widths the
// same way.
// In: the table state of Render.h. Out: the measure of one table. Owns: nothing.
#pragma once

#include <cstdint>

#include "render/Render.h"

/// The column of a cell index: cells past the 32nd share the last column.
inline uint16_t ColumnOf(uint32_t index) { return index > MaxColumns ? MaxColumns : static_cast<uint16_t>(index); }

/// A cell count `count` cells on, held to 65535.
inline uint16_t CountOn(uint16_t index, uint16_t count = 1) {
  const uint32_t sum = uint32_t{index} + count;
  return sum > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(sum);
}

/// A width held to 32 bits.
inline uint32_t Capped(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }
/// The sum of a width and a size, held to 32 bits.
inline uint32_t AddCapped(uint32_t a, uint64_t b) { return Capped(a + b); }

/// Collects the table's ColumnCount and column maxima into the table state: with the tests'
/// measure when one is set, else from the measure of a table around it, else by MeasureCells.
void MeasureTable(const DocNode* table);
/// Forgets the tables measured inside the last one, for a new render.
void ResetMeasure();

/// The measure of each table under -e (Options.TodaysHtml), in WholeCells.cpp: each cell's minimum is its
/// longest word and its maximum its text on one line, whatever inline markup splits it, and
/// each table's columns are its own, a table inside a cell counting in that cell as a line
/// as wide as the table. A table inside the one measured last was measured with it.
void MeasureWholeCells(const DocNode* table);
/// Forgets the tables MeasureWholeCells measured, for a new render.
void ResetWholeCells();
