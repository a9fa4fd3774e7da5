// Code page 437's box lines drawn as lines: each character is the arms it sends from the
// middle of its cell to the middle of an edge, single or double. Drawn from these rectangles
// instead of the font's glyphs, a line meets its neighbour's at the shared edge whatever the
// font and its size (a font's own bar can stop short of the cell's edge).
#include "window/Window.h"

namespace {

constexpr Arm N = Arm::None;
constexpr Arm S = Arm::Single;
constexpr Arm D = Arm::Double;

constexpr uint8_t FirstBoxByte = 0xB3;  // │
constexpr uint8_t LastBoxByte = 0xDA;   // ┌

// The bytes 179 to 218, arms up, down, left and right.
constexpr BoxShape BoxShapes[LastBoxByte - FirstBoxByte + 1] = {
    {S, S, N, N}, {S, S, S, N}, {S, S, D, N}, {D, D, S, N},  // B3 │ ┤ ╡ ╢
    {N, D, S, N}, {N, S, D, N}, {D, D, D, N}, {D, D, N, N},  // B7 ╖ ╕ ╣ ║
    {N, D, D, N}, {D, N, D, N}, {D, N, S, N}, {S, N, D, N},  // BB ╗ ╝ ╜ ╛
    {N, S, S, N}, {S, N, N, S}, {S, N, S, S}, {N, S, S, S},  // BF ┐ └ ┴ ┬
    {S, S, N, S}, {N, N, S, S}, {S, S, S, S}, {S, S, N, D},  // C3 ├ ─ ┼ ╞
    {D, D, N, S}, {D, N, N, D}, {N, D, N, D}, {D, N, D, D},  // C7 ╟ ╚ ╔ ╩
    {N, D, D, D}, {D, D, N, D}, {N, N, D, D}, {D, D, D, D},  // CB ╦ ╠ ═ ╬
    {S, N, D, D}, {D, N, S, S}, {N, S, D, D}, {N, D, S, S},  // CF ╧ ╨ ╤ ╥
    {D, N, N, S}, {S, N, N, D}, {N, S, N, D}, {N, D, N, S},  // D3 ╙ ╘ ╒ ╓
    {D, D, S, S}, {S, S, D, D}, {S, N, S, N}, {N, S, N, S},  // D7 ╫ ╪ ┘ ┌
};

// One axis of the cell as an arm sees it: the arm runs along it, from its middle towards the
// edge at `Sign` (-1 the start, +1 the end), and lies at the middle of the other axis.
struct Axis {
  int Size;     // pixels along the arm
  int Middle;   // where the lines across it lie
  int Sign;
};

struct Pen {
  int Thickness;
  int Gap;  // from the middle to each line of a double line
};

// The rectangle of a line along an axis, from `end` (a line position across it, whose square
// it covers) to the edge; `across` is its position on the other axis.
CellRect ArmRect(bool horizontal, const Axis& along, int end, int across, const Pen& pen) {
  const int half = pen.Thickness / 2;
  const int from = along.Sign > 0 ? end - half : 0;
  const int to = along.Sign > 0 ? along.Size : end - half + pen.Thickness;
  const CellRect r = {from, across - half, to - from, pen.Thickness};
  return horizontal ? r : CellRect{r.Y, r.X, r.Height, r.Width};
}

// Where an arm's line stops inside the cell, seen from the arms across it on the line's own
// side and on the other side. A single line meets a single one at the middle and a double one
// at its near line when the double line passes through, at its far line when it turns.
int SingleEnd(const Axis& along, Arm opposite, Arm before, Arm after, const Pen& pen) {
  if (opposite == Arm::Single) return along.Middle;  // straight through
  if (before == Arm::Double && after == Arm::Double) return along.Middle + along.Sign * pen.Gap;
  if (before == Arm::Double || after == Arm::Double) return along.Middle - along.Sign * pen.Gap;
  return along.Middle;
}

// A double arm's line on one side: an inner corner with a double arm on that side, the
// middle with a single one, an outer corner when the other side turns double.
int DoubleEnd(const Axis& along, Arm ownSide, Arm otherSide, const Pen& pen) {
  if (ownSide == Arm::Double) return along.Middle + along.Sign * pen.Gap;
  if (ownSide == Arm::Single) return along.Middle;
  if (otherSide == Arm::Double) return along.Middle - along.Sign * pen.Gap;
  return along.Middle;
}

// One arm: `before` and `after` are the arms across it towards the other axis's start and end.
size_t AddArm(CellRect* rects, size_t count, bool horizontal, Arm arm, Arm opposite, Arm before,
              Arm after, const Axis& along, int acrossMiddle, const Pen& pen) {
  if (arm == Arm::Single) {
    rects[count++] = ArmRect(horizontal, along, SingleEnd(along, opposite, before, after, pen),
                             acrossMiddle, pen);
  } else if (arm == Arm::Double) {
    rects[count++] = ArmRect(horizontal, along, DoubleEnd(along, before, after, pen),
                             acrossMiddle - pen.Gap, pen);
    rects[count++] = ArmRect(horizontal, along, DoubleEnd(along, after, before, pen),
                             acrossMiddle + pen.Gap, pen);
  }
  return count;
}

void ClipSpan(int& from, int& length, int size) {
  int to = from + length;
  if (from < 0) from = 0;
  if (to > size) to = size;
  length = to > from ? to - from : 0;
}

void ClipToCell(CellRect& r, int cellWidth, int cellHeight) {
  ClipSpan(r.X, r.Width, cellWidth);
  ClipSpan(r.Y, r.Height, cellHeight);
}

}  // namespace

BoxShape BoxLineShape(uint8_t byte) {
  if (byte < FirstBoxByte || byte > LastBoxByte) return {N, N, N, N};
  return BoxShapes[byte - FirstBoxByte];
}

size_t BoxLineRects(uint8_t byte, int cellWidth, int cellHeight, CellRect* rects) {
  if (byte < FirstBoxByte || byte > LastBoxByte || cellWidth < 1 || cellHeight < 1) return 0;
  const BoxShape shape = BoxShapes[byte - FirstBoxByte];
  // About one pixel for every 16 of height; the lines of a double line a fifth of the cell
  // apart, yet clear of the cell's edges, which only the arms cross.
  Pen pen;
  pen.Thickness = cellHeight / 16 > 1 ? cellHeight / 16 : 1;
  const int smaller = cellWidth < cellHeight ? cellWidth : cellHeight;
  const int midX = cellWidth / 2;
  const int midY = cellHeight / 2;
  const int half = pen.Thickness / 2;
  const int room = (smaller - 1) - smaller / 2 - (pen.Thickness - half);  // to the far edge's inside
  pen.Gap = smaller / 5 > pen.Thickness + 1 ? smaller / 5 : pen.Thickness + 1;
  if (pen.Gap > room) pen.Gap = room > 1 ? room : 1;
  size_t count = 0;
  count = AddArm(rects, count, true, shape.Left, shape.Right, shape.Up, shape.Down,
                 {cellWidth, midX, -1}, midY, pen);
  count = AddArm(rects, count, true, shape.Right, shape.Left, shape.Up, shape.Down,
                 {cellWidth, midX, 1}, midY, pen);
  count = AddArm(rects, count, false, shape.Up, shape.Down, shape.Left, shape.Right,
                 {cellHeight, midY, -1}, midX, pen);
  count = AddArm(rects, count, false, shape.Down, shape.Up, shape.Left, shape.Right,
                 {cellHeight, midY, 1}, midX, pen);
  // A cell too small for a double line's gap keeps its lines inside it all the same.
  for (size_t i = 0; i < count; ++i) ClipToCell(rects[i], cellWidth, cellHeight);
  return count;
}
