// The console window of brevantw, the parts that need no display: the scroll-back of rows,
// code page 437 as Unicode and its box lines as rectangles, the window's titles, the scroll
// arithmetic, the selection and the text a copy puts on the X selections, the font sizes.
// In: the bytes the program writes to its console; pointer positions in cells. Out: rows of at
// most RowColumns bytes, each byte one character cell; the UTF-8 text that draws a cell and
// the UTF-8 text of a selection.
// Owns: nothing global; the window keeps one ScrollBack and one Selection, and its back end's
// files are the only ones that talk to the display: window/ConsoleWindow.cpp and
// window/FailureBoxFltk.cpp on FLTK, window/ConsoleWindowWin32.cpp and
// window/ConsoleViewWin32.cpp on Win32. Rows end at CR LF and when a row is full; every other
// byte, a lone CR or LF included, is a character of its own, as the DOS console shows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Columns the window shows when it opens.
inline constexpr uint16_t ConsoleColumns = 80;
/// Rows the window shows when it opens.
inline constexpr uint16_t ConsoleRows = 25;
/// Cells one row holds: more than the widest text line (140) with the tree dump's indentation
/// before it; a longer line goes on in the next row.
inline constexpr uint16_t RowColumns = 255;

/// Everything written to the console, as rows of bytes.
struct ScrollBack {
  std::string Bytes;              // every row's bytes, one row after another
  std::vector<size_t> RowStarts;  // where each row begins in Bytes; the last row is open
  std::vector<bool> Continues;    // per row: it goes on from the row before, which was full
  uint16_t Widest = 0;            // cells of the longest row
  bool PendingCr = false;         // a CR whose LF may still come with the next write
};

/// Empties the scroll-back: one open, empty row.
void ResetScrollBack(ScrollBack& back);
/// Adds written bytes: CR LF ends the row, a full row goes on in a new one.
void AppendToScrollBack(ScrollBack& back, std::string_view bytes);
/// Shows a CR still waiting for its LF as the character it is (the writing has ended).
void SettleScrollBack(ScrollBack& back);
/// Rows held, the open last row included.
size_t RowCount(const ScrollBack& back);
/// The bytes of one row (0 is the first row written).
std::string_view RowText(const ScrollBack& back, size_t row);
/// True when the row is the rest of a line too long for the row before it.
bool RowContinues(const ScrollBack& back, size_t row);

/// The Unicode character that code page 437 shows for the byte (0 shows as a blank).
char32_t Cp437CodePoint(uint8_t byte);
/// Appends the UTF-8 encoding of the byte's code page 437 character.
void AppendCp437Utf8(std::string& out, uint8_t byte);

// ---------------------------------------------------------------------------------------------
// Box lines. Code page 437's single and double lines (bytes 179 to 218) are drawn as
// rectangles, not with the font's glyphs, so that they meet across cells as on a terminal.

/// How a box line leaves its cell towards one edge.
enum class Arm : uint8_t { None, Single, Double };

/// The arms of a box line towards the cell's four edges.
struct BoxShape {
  Arm Up, Down, Left, Right;
};

/// A rectangle of pixels inside a cell, from the cell's top-left corner.
struct CellRect {
  int X, Y, Width, Height;
};

/// The most rectangles one box line takes (four double arms).
inline constexpr size_t BoxRectsMost = 8;

/// The arms of the byte's character; all None for a byte that is no box line.
BoxShape BoxLineShape(uint8_t byte);
/// Fills `rects` (BoxRectsMost of room) with what draws the byte's box line in a cell of the
/// size given and returns how many; 0 for a byte that is no box line. Arms of the same weight
/// in neighbouring cells meet edge to edge.
size_t BoxLineRects(uint8_t byte, int cellWidth, int cellHeight, CellRect* rects);

/// The window's own title: the last component of the program file's name.
std::string ProgramTitle(std::string_view programPath);
/// The program file's name as the system reports it (/proc/self/exe on Linux, the module
/// file on Windows); empty when it cannot.
std::string OwnProgramPath();
/// The title of the window once the program has ended: "(Inactive %s)" with the title for %s.
std::string InactiveTitle(std::string_view title);

/// The top row of a view of `pageRows` rows moved to `wanted`, kept within the rows held so
/// that the last page is full whenever there are enough rows.
size_t ClampTopRow(int64_t wanted, size_t rowCount, uint16_t pageRows);
/// The first column of a view `viewColumns` wide moved to `wanted`, kept so that the widest
/// row's end is at the view's right edge at the most.
uint16_t ClampLeftColumn(int64_t wanted, uint16_t widest, uint16_t viewColumns);
/// Rows or columns to scroll while a drag is `position` pixels from a view `extent` long:
/// none inside, one more for each cell of distance outside (negative before the start).
int64_t DragScrollStep(int position, int extent, int cell);

// ---------------------------------------------------------------------------------------------
// Selection. A point is a gap between cells: Column c of a row is just before its cell c, and
// RowColumns is past its last cell. What is selected runs from one gap to another in reading
// order; a word or a line selection grows to whole words or lines at both of its ends.

/// A gap between two cells of the scroll-back, or a cell when the unit is a word or a line.
struct CellPoint {
  size_t Row = 0;
  uint16_t Column = 0;
};

/// What a selection grows by: cells (a drag), words (a double click), lines (a triple click).
enum class SelectUnit : uint8_t { Cells, Words, Lines };

/// The user's selection: where it started and where the pointer is now.
struct Selection {
  bool Active = false;
  SelectUnit Unit = SelectUnit::Cells;
  CellPoint Anchor;  // a gap for Cells, the cell pressed for Words and Lines
  CellPoint Extent;
};

/// The cells selected, from the gap Start to the gap End (Start never after End).
struct CellSpan {
  CellPoint Start;
  CellPoint End;
};

/// Where the view's top-left cell is and how big a cell is, for turning pixels into points.
struct ViewGrid {
  size_t TopRow = 0;
  uint16_t LeftColumn = 0;
  int CellWidth = 1;
  int CellHeight = 1;
};

/// The gap nearest to a pixel of the view (x, y from its top-left corner; outside is allowed),
/// within the rows held.
CellPoint GapAtPixel(const ScrollBack& back, const ViewGrid& grid, int x, int y);
/// The cell under a pixel of the view, within the rows held.
CellPoint CellAtPixel(const ScrollBack& back, const ViewGrid& grid, int x, int y);

/// Starts a selection at the point (a gap for Cells, a cell otherwise); nothing is selected
/// yet for Cells, the word or line for the others.
void StartSelection(Selection& selection, SelectUnit unit, CellPoint at);
/// Moves the selection's free end to the point (of the same kind as the start's).
void ExtendSelection(Selection& selection, CellPoint to);
/// Selects every cell written.
void SelectAll(Selection& selection, const ScrollBack& back);
/// Forgets the selection.
void ClearSelection(Selection& selection);
/// The cells the selection covers, as the scroll-back stands now.
CellSpan SelectedSpan(const ScrollBack& back, const Selection& selection);
/// True when the span covers no cell.
bool SpanIsEmpty(const CellSpan& span);
/// The columns [*from, *to) of the row inside the span; false when the row has none.
bool SelectedColumns(const CellSpan& span, size_t row, uint16_t* from, uint16_t* to);
/// The text of the span as the window shows it, in UTF-8: the rows of one line joined as they
/// are, lines joined by LF, the blanks at a line's end dropped.
std::string CopyText(const ScrollBack& back, const CellSpan& span);

// ---------------------------------------------------------------------------------------------
// Font sizes.

/// The size of the cells' font when the window opens, in pixels.
inline constexpr uint8_t DefaultFontSize = 14;
/// The next font size up (step 1) or down (step -1) from `size`; the same at either end.
uint8_t StepFontSize(uint8_t size, int step);
