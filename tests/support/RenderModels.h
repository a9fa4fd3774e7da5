// Test support for the renderer's models: steps that only the tests' plain models and checks
// take, written the plain way.
#pragma once

#include <cstdint>

#include "common/Common.h"

/// Fills CurRow's positions `first` to `last` with one character, clipped to 1 to 140, and
/// notes the row's end.
void FillCells(int64_t first, int64_t last, char c);
/// The length of the text's longest word (a run of bytes other than the blank), by the
/// table measure's word scan.
uint32_t LongestWord(CText text);
