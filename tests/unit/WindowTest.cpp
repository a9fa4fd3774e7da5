// The console window's logic that needs no display: rows of the scroll-back, code page 437,
// the titles, the scroll arithmetic, the selection and its copy text, the font sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Common.h"
#include "window/Window.h"

namespace {

// Copies each row's text into a string of its own, so a whole scroll-back compares with one
// EXPECT_EQ.
std::vector<std::string> Rows(const ScrollBack& back) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < RowCount(back); ++i) rows.emplace_back(RowText(back, i));
  return rows;
}

// Each element of `writes` is one append, so the split of the list matters: {"ab\r", "\ncd"} puts
// the border between writes inside a CR LF. Nothing settles the scroll-back here, so a CR at the
// very end is still held back and does not show in the rows.
std::vector<std::string> RowsOf(const std::vector<std::string>& writes) {
  ScrollBack back;
  ResetScrollBack(back);
  for (const auto& w : writes) AppendToScrollBack(back, w);
  return Rows(back);
}

using RowList = std::vector<std::string>;

TEST(WindowScrollBack, StartsWithOneEmptyRow) { EXPECT_EQ(RowsOf({}), RowList({""})); }

TEST(WindowScrollBack, CrLfEndsTheRowAndOpensTheNext) {
  EXPECT_EQ(RowsOf({"ab\r\ncd\r\n"}), RowList({"ab", "cd", ""}));
  // A line end opens the next row at once, even when nothing follows, so two line ends make three
  // rows.
  EXPECT_EQ(RowsOf({"\r\n\r\n"}), RowList({"", "", ""}));
}

TEST(WindowScrollBack, CrLfSplitBetweenWritesIsStillOneLineEnd) {
  EXPECT_EQ(RowsOf({"ab\r", "\ncd"}), RowList({"ab", "cd"}));
  EXPECT_EQ(RowsOf({"ab", "\r", "\n", "cd"}), RowList({"ab", "cd"}));
}

TEST(WindowScrollBack, LoneCrAndLoneLfAreCharacters) {
  EXPECT_EQ(RowsOf({"a\rb"}), RowList({"a\rb"}));
  EXPECT_EQ(RowsOf({"a\nb"}), RowList({"a\nb"}));
  EXPECT_EQ(RowsOf({"a\n\r"}), RowList({"a\n"}));  // the CR still waits for its LF
  // The first CR is followed by another CR and becomes a cell; only the second one pairs with the
  // LF.
  EXPECT_EQ(RowsOf({"a\r\r\n"}), RowList({"a\r", ""}));
  // The CR held back from the first write becomes a cell once the next write begins with something
  // other than LF.
  EXPECT_EQ(RowsOf({"a\r", "b"}), RowList({"a\rb"}));
}

TEST(WindowScrollBack, SettlingShowsAWaitingCr) {
  ScrollBack back;
  ResetScrollBack(back);
  AppendToScrollBack(back, "end\r");
  SettleScrollBack(back);
  EXPECT_EQ(Rows(back), RowList({"end\r"}));
  SettleScrollBack(back);  // only once
  // The settled CR is already a cell and can no longer pair, so this LF becomes a cell as well
  // instead of ending the row.
  AppendToScrollBack(back, "\n");
  EXPECT_EQ(Rows(back), RowList({"end\r\n"}));
}

TEST(WindowScrollBack, AFullRowGoesOnOnlyWhenMoreComes) {
  const std::string full(RowColumns, 'x');
  EXPECT_EQ(RowsOf({full}), RowList({full}));
  // Filling the last column does not open a row by itself. If it did, the CR LF would end an empty
  // row and leave a blank one between `full` and the open row.
  EXPECT_EQ(RowsOf({full + "\r\n"}), RowList({full, ""}));
  EXPECT_EQ(RowsOf({full + "y"}), RowList({full, "y"}));
  EXPECT_EQ(RowsOf({full + full + "\r\nz"}), RowList({full, full, "z"}));
  EXPECT_EQ(RowsOf({full + "\r"}), RowList({full}));
  // The waiting CR opens no row while its meaning is unknown. When "y" shows that it is a cell,
  // the full row has no room, so the CR is the first cell of the next row.
  EXPECT_EQ(RowsOf({full + "\r", "y"}), RowList({full, "\ry"}));
}

TEST(WindowScrollBack, RowsOfALongLineContinueTheOneBefore) {
  const std::string full(RowColumns, 'x');
  ScrollBack back;
  ResetScrollBack(back);
  // Gives the rows full, full, "y", full, "z". The second and third go on from a full row; the
  // last two each follow a CR LF and so begin a line, though the row before "z" is full too.
  AppendToScrollBack(back, full + full + "y\r\n" + full + "\r\nz");
  ASSERT_EQ(RowCount(back), 5u);
  const bool continues[] = {false, true, true, false, false};
  for (size_t row = 0; row < 5; ++row) EXPECT_EQ(RowContinues(back, row), continues[row]) << row;
  EXPECT_EQ(back.Widest, RowColumns);
}

TEST(WindowScrollBack, WidestIsTheLongestRowSoFar) {
  ScrollBack back;
  ResetScrollBack(back);
  EXPECT_EQ(back.Widest, 0);
  AppendToScrollBack(back, "abc\r\nabcdefg\r\nab");
  EXPECT_EQ(back.Widest, 7);
  // The open row holds "ab" already, so it grows to 2 + 140 = 142 columns. This needs RowColumns
  // to be at least 142.
  AppendToScrollBack(back, std::string(140, '-'));  // the open row grows past the others
  EXPECT_EQ(back.Widest, 142);
  ResetScrollBack(back);
  EXPECT_EQ(back.Widest, 0);
}

TEST(WindowScrollBack, EveryByteButTheLineEndsIsKept) {
  // A mixture of every byte value, CR LF pairs, lone CRs and long lines, in writes of odd sizes.
  std::string written;
  // A fixed seed and unsigned arithmetic, which wraps, give the same bytes in every run.
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    // Of the 300 values, 0 to 255 are the byte itself, 256 to 279 a CR LF and 280 to 299 a lone
    // CR.
    const uint32_t pick = (seed >> 16) % 300;
    if (pick < 256) written.push_back(static_cast<char>(pick));
    else if (pick < 280) written += "\r\n";
    else written.push_back('\r');
  }
  ScrollBack back;
  ResetScrollBack(back);
  for (size_t at = 0; at < written.size();) {
    // Writes are 1 to 97 bytes long, starting with 1, 2, 4, 8, and the last is cut to what is
    // left. The borders take no notice of the contents, so they may fall inside a CR LF.
    const size_t n = std::min<size_t>(1 + at % 97, written.size() - at);
    AppendToScrollBack(back, std::string_view(written).substr(at, n));
    at += n;
  }
  // Without this, a CR as the last byte written would still be held back and missing from the
  // cells.
  SettleScrollBack(back);

  std::string expected;
  for (size_t i = 0; i < written.size(); ++i) {
    // Steps from the CR to its LF, and the loop's own increment then passes the LF, so neither is
    // expected. In CR CR LF the first CR is kept.
    if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') ++i;
    else expected.push_back(written[i]);
  }
  std::string cells;
  for (size_t row = 0; row < RowCount(back); ++row) {
    EXPECT_LE(RowText(back, row).size(), RowColumns) << "row " << row;
    cells += RowText(back, row);
  }
  EXPECT_EQ(cells.size(), expected.size());
  // The sizes are compared first, and the contents inside EXPECT_TRUE, so a failure does not print
  // two strings of some 20,000 bytes.
  EXPECT_TRUE(cells == expected);
}

TEST(WindowScrollBack, ResetForgetsEverything) {
  ScrollBack back;
  ResetScrollBack(back);
  // The CR at the end is left waiting on purpose: if the reset kept it, the LF of the next write
  // would pair with it and end a row.
  AppendToScrollBack(back, "old\r\nrow\r");
  ResetScrollBack(back);
  AppendToScrollBack(back, "\nnew");
  EXPECT_EQ(Rows(back), RowList({"\nnew"}));
}

TEST(WindowScroll, TopRowStaysWithinTheRowsHeld) {
  struct Case {
    int64_t Wanted;
    size_t Rows;
    uint16_t Page;
    size_t Top;
  };
  // The last top row is Rows - Page, 100 - 25 = 75, so the last page stays full. With fewer rows
  // than the page, or none at all, it is 0. INT64_MAX must clamp like any other large value.
  const Case cases[] = {
      {0, 1, 25, 0},      {-5, 100, 25, 0},   {10, 100, 25, 10},  {75, 100, 25, 75},
      {76, 100, 25, 75},  {INT64_MAX, 100, 25, 75}, {3, 10, 25, 0}, {1, 26, 25, 1},
      {2, 26, 25, 1},     {0, 0, 25, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampTopRow(c.Wanted, c.Rows, c.Page), c.Top)
        << c.Wanted << " of " << c.Rows << " rows, page " << c.Page;
}

TEST(WindowScroll, LeftColumnKeepsTheWidestRowsEndInTheView) {
  struct Case {
    int64_t Wanted;
    uint16_t Widest;
    uint16_t View;
    uint16_t Left;
  };
  // The largest left column is Widest - View, 149 - 80 = 69, and 0 when the view is wider than the
  // widest row. Both ends of int64_t are wanted values too, so the clamp must not overflow.
  const Case cases[] = {
      {5, 60, 80, 0},    {0, 149, 80, 0},   {-3, 149, 80, 0},  {10, 149, 80, 10},
      {69, 149, 80, 69}, {70, 149, 80, 69}, {INT64_MAX, 255, 80, 175}, {1, 81, 80, 1},
      {INT64_MIN, 255, 1, 0}, {300, 255, 1, 254},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampLeftColumn(c.Wanted, c.Widest, c.View), c.Left)
        << c.Wanted << " of " << c.Widest << " columns, view " << c.View;
}

TEST(WindowScroll, DragPastAnEdgeScrollsFasterFurtherOut) {
  struct Case {
    int Position;
    int Extent;
    int Cell;
    int64_t Step;
  };
  // The step counts the cells begun outside the extent. Pixels 0 to 399 are inside; 400 to 415 are
  // the first cell past the end and 416 begins the second. Before the start, -1 to -16 are one
  // cell, and -40 gives -3 because the third cell is begun.
  const Case cases[] = {
      {0, 400, 16, 0},   {399, 400, 16, 0},  {200, 400, 16, 0},  {-1, 400, 16, -1},
      {-16, 400, 16, -1}, {-17, 400, 16, -2}, {-40, 400, 16, -3}, {400, 400, 16, 1},
      {415, 400, 16, 1}, {416, 400, 16, 2},  {431, 400, 16, 2},  {432, 400, 16, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DragScrollStep(c.Position, c.Extent, c.Cell), c.Step)
        << c.Position << " in " << c.Extent << ", cell " << c.Cell;
}

TEST(WindowGrid, PixelsTurnIntoTheNearestGapAndTheCellUnderThem) {
  ScrollBack back;
  ResetScrollBack(back);
  // Forty line ends leave rows 0 to 39 and the empty open row 40, which is the row that points far
  // below clamp to.
  for (int i = 0; i < 40; ++i) AppendToScrollBack(back, "row\r\n");
  const ViewGrid grid{10, 5, 8, 16};  // top row 10, first column 5, cells 8 by 16 pixels
  struct Case {
    int X;
    int Y;
    size_t GapRow;
    uint16_t GapColumn;
    size_t CellRow;
    uint16_t CellColumn;
  };
  // A gap is a border between columns and rounds at half a cell: x = 3 gives column 5, x = 4 gives
  // 6. A cell rounds down, also below zero: x = -1 lies in column 4, y = -17 in row 8. The last
  // gap is RowColumns, behind the last cell, while the last cell is RowColumns - 1.
  const Case cases[] = {
      {0, 0, 10, 5, 10, 5},        {3, 15, 10, 5, 10, 5},       {4, 16, 11, 6, 11, 5},
      {7, 31, 11, 6, 11, 5},       {8, 32, 12, 6, 12, 6},       {-1, -1, 9, 5, 9, 4},
      {-40, -16, 9, 0, 9, 0},      {-4, -17, 8, 5, 8, 4},       {-5, 0, 10, 4, 10, 4},
      {4000, 2000, 40, RowColumns, 40, RowColumns - 1},       {-9999, -9999, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const CellPoint gap = GapAtPixel(back, grid, c.X, c.Y);
    const CellPoint cell = CellAtPixel(back, grid, c.X, c.Y);
    EXPECT_EQ(gap.Row, c.GapRow) << c.X << "," << c.Y;
    EXPECT_EQ(gap.Column, c.GapColumn) << c.X << "," << c.Y;
    EXPECT_EQ(cell.Row, c.CellRow) << c.X << "," << c.Y;
    EXPECT_EQ(cell.Column, c.CellColumn) << c.X << "," << c.Y;
  }
}

TEST(WindowFont, SizesStepUpAndDownAndStopAtTheEnds) {
  EXPECT_EQ(StepFontSize(DefaultFontSize, 1), 16);
  EXPECT_EQ(StepFontSize(DefaultFontSize, -1), 12);
  EXPECT_EQ(StepFontSize(DefaultFontSize, 0), DefaultFontSize);
  EXPECT_EQ(StepFontSize(8, -1), 8);
  EXPECT_EQ(StepFontSize(48, 1), 48);
  EXPECT_EQ(StepFontSize(15, 1), 16);  // a size between steps goes to the next one
  EXPECT_EQ(StepFontSize(15, -1), 14);
  // From the smallest to the largest and back, every step changes the size.
  uint8_t size = 8;
  int steps = 0;
  // A step that returns its own argument marks the largest size and ends the loop.
  for (uint8_t next = StepFontSize(size, 1); next != size; next = StepFontSize(size, 1)) {
    EXPECT_GT(next, size);
    size = next;
    ++steps;
  }
  EXPECT_EQ(size, 48);
  for (int i = 0; i < steps; ++i) size = StepFontSize(size, -1);
  EXPECT_EQ(size, 8);
}

// A scroll-back written as the program writes, for the selection tests.
class WindowSelection : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test and calls this first, so no rows or
  // selection carry over from one test to the next.
  void SetUp() override { ResetScrollBack(Back); }
  void Write(std::string_view bytes) { AppendToScrollBack(Back, bytes); }
  // The copy text of a selection in `unit` from `from` to `to`.
  std::string Copy(SelectUnit unit, CellPoint from, CellPoint to) {
    // `from` is the fixed end and may lie after `to`. The selection stays in `Chosen` afterwards,
    // so Copied() and SelectedSpan() go on reading it.
    StartSelection(Chosen, unit, from);
    ExtendSelection(Chosen, to);
    return CopyText(Back, SelectedSpan(Back, Chosen));
  }
  // Works out the span from the rows as they are now without starting the selection again, which
  // lets a test add rows in between.
  std::string Copied() { return CopyText(Back, SelectedSpan(Back, Chosen)); }

  ScrollBack Back;
  Selection Chosen;
};

TEST_F(WindowSelection, NothingIsSelectedBeforeTheDragMoves) {
  Write("Brevant, Version 1.02 [BETA]\r\n");
  EXPECT_TRUE(SpanIsEmpty(SelectedSpan(Back, Chosen)));
  // By cells, both ends are the same gap until the drag moves, so the span covers nothing.
  StartSelection(Chosen, SelectUnit::Cells, {0, 3});
  const CellSpan span = SelectedSpan(Back, Chosen);
  EXPECT_TRUE(SpanIsEmpty(span));
  uint16_t from = 0, to = 0;
  EXPECT_FALSE(SelectedColumns(span, 0, &from, &to));
  EXPECT_EQ(Copied(), "");
}

TEST_F(WindowSelection, ADragAcrossTheBannerRowCopiesItWithoutTheBlanksAfterIt) {
  Write("Brevant, Version 1.02 [BETA]\r\n\r\nstandby\r\n");
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 0}, {0, 60}), "Brevant, Version 1.02 [BETA]");
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 60}, {0, 0}), "Brevant, Version 1.02 [BETA]");
  // Columns are gaps, so the end is exclusive: 9 to 16 are the seven cells of "Version". The row's
  // text is 28 cells long, and column 60 above lies in the blanks behind it.
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 9}, {0, 16}), "Version");
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 0}, {0, RowColumns}), "Brevant, Version 1.02 [BETA]");
}

TEST_F(WindowSelection, RowsAreJoinedByLineFeedsInReadingOrder) {
  Write("first row   \r\n\r\n  third\r\nfourth\r\n");
  // The blanks after "row" are dropped, the empty row still gives its line feed, and the blanks
  // before "third" stay.
  const std::string expected = "row\n\n  third\nfou";
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 6}, {3, 3}), expected);
  EXPECT_EQ(Copy(SelectUnit::Cells, {3, 3}, {0, 6}), expected);
  // Ending at the start of a row takes the line feed before it and nothing of the row.
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 0}, {1, 0}), "first row\n");
  const CellSpan span = SelectedSpan(Back, Chosen);
  uint16_t from = 0, to = 0;
  ASSERT_TRUE(SelectedColumns(span, 0, &from, &to));
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, RowColumns);  // a row the selection goes on from is selected to its end
  EXPECT_FALSE(SelectedColumns(span, 1, &from, &to));
}

TEST_F(WindowSelection, TrailingBlanksOfEachRowAreDroppedAndInnerOnesKept) {
  // The lengths are needed because a string built from a plain literal would stop at the zero
  // byte. Bytes 0 and 0xFF count as blanks at the end of a row, and a zero byte inside a row is
  // copied as a space.
  Write(std::string("a  b   \r\n") + std::string("c\0\xFF  \r\n", 7) + std::string("d\0e", 3));
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 0}, {2, 3}), "a  b\nc\nd e");
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 0}, {0, 3}), "a");  // the end of a part row, too
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 4}, {0, 7}), "");
}

TEST_F(WindowSelection, CodePage437IsCopiedAsTheCharactersShown) {
  Write("\xDA\xC4\xBF \x01 caf\x82 \xE1\x7F\r\n\xB3x\xB3\r\n");
  // Columns count cells, not bytes of the copy: {1, 3} ends after three cells, which take 3 + 1 +
  // 3 = 7 bytes as UTF-8.
  EXPECT_EQ(Copy(SelectUnit::Cells, {0, 0}, {1, 3}), "┌─┐ ☺ café ß⌂\n│x│");
}

TEST_F(WindowSelection, ADoubleClickSelectsTheWordUnderThePointer) {
  // The literal is split after \xB3 because a hex escape takes every hex digit that follows, and
  // "ce" would be read as part of it.
  Write("see  the end\r\n\xB3" "cell\xB3 [BETA] \r\n");
  EXPECT_EQ(Copy(SelectUnit::Words, {0, 6}, {0, 6}), "the");
  EXPECT_EQ(Copy(SelectUnit::Words, {0, 11}, {0, 11}), "end");  // the word at the row's end
  EXPECT_EQ(Copy(SelectUnit::Words, {0, 9}, {0, 9}), "end");
  EXPECT_EQ(Copy(SelectUnit::Words, {1, 2}, {1, 2}), "cell");  // lines are no part of words
  EXPECT_EQ(Copy(SelectUnit::Words, {1, 0}, {1, 0}), "│");
  EXPECT_EQ(Copy(SelectUnit::Words, {1, 9}, {1, 9}), "[BETA]");
  StartSelection(Chosen, SelectUnit::Words, {0, 3});  // the blanks between two words
  const CellSpan span = SelectedSpan(Back, Chosen);
  EXPECT_EQ(span.Start.Column, 3);
  EXPECT_EQ(span.End.Column, 5);
  StartSelection(Chosen, SelectUnit::Words, {0, 40});  // past the row's text
  // The text is 12 cells long; the blanks from there to the end of the row are selected as one
  // run.
  EXPECT_EQ(SelectedSpan(Back, Chosen).Start.Column, 12);
  EXPECT_EQ(SelectedSpan(Back, Chosen).End.Column, RowColumns);
}

TEST_F(WindowSelection, ADragByWordsTakesWholeWordsAtBothEnds) {
  Write("one two three\r\nfour five\r\n");
  EXPECT_EQ(Copy(SelectUnit::Words, {0, 5}, {1, 1}), "two three\nfour");
  // Dragging backwards keeps the word where the drag began whole, so the result is the same as
  // forwards.
  EXPECT_EQ(Copy(SelectUnit::Words, {1, 1}, {0, 5}), "two three\nfour");
}

TEST_F(WindowSelection, ATripleClickSelectsTheRow) {
  Write("Hypertext references:\r\nhttp://one.example/a\r\n  b.htm  \r\n");
  EXPECT_EQ(Copy(SelectUnit::Lines, {1, 4}, {1, 4}), "http://one.example/a");
  // Column 70 is past the text, yet the whole row is taken; only the blanks at its end are
  // dropped.
  EXPECT_EQ(Copy(SelectUnit::Lines, {2, 70}, {2, 70}), "  b.htm");
  EXPECT_EQ(Copy(SelectUnit::Lines, {2, 0}, {1, 0}), "http://one.example/a\n  b.htm");
}

TEST_F(WindowSelection, ALineLongerThanARowIsSelectedAndCopiedWhole) {
  // A reference longer than a row lies in two rows: a word or line selection takes both, and
  // the copy has no line feed where the row was full; blanks at that point stay.
  const std::string reference = "http://long.example/" + std::string(RowColumns, 'p') + "/end";
  // The first blank fills the last column of row 3 and the second opens row 4. Both must be
  // copied, since the text goes on across the border.
  const std::string spaced = std::string(RowColumns - 1, 'q') + "  r";
  Write("Hypertext references:\r\n" + reference + "\r\n" + spaced + "\r\nshort\r\n");
  // The heading, two rows each for `reference` and `spaced`, "short" and the empty open row.
  ASSERT_EQ(RowCount(Back), 7u);
  EXPECT_EQ(Copy(SelectUnit::Lines, {2, 1}, {2, 1}), reference);
  EXPECT_EQ(Copy(SelectUnit::Words, {1, 7}, {1, 7}), reference);
  EXPECT_EQ(Copy(SelectUnit::Words, {2, 1}, {2, 1}), reference);
  EXPECT_EQ(Copy(SelectUnit::Lines, {3, 0}, {3, 0}), spaced);
  // The whole list in one drag, from the first reference to the end of the last one.
  EXPECT_EQ(Copy(SelectUnit::Cells, {1, 0}, {5, 80}), reference + "\n" + spaced + "\nshort");
}

TEST_F(WindowSelection, TheSelectionStaysWhileRowsAreAdded) {
  Write("Brevant, Version 1.02 [BETA]\r\n\r\nstandby, loading PAGE.HTM...\r\nload");
  StartSelection(Chosen, SelectUnit::Cells, {0, 9});
  ExtendSelection(Chosen, {2, 7});
  const CellSpan before = SelectedSpan(Back, Chosen);
  const std::string text = Copied();
  EXPECT_EQ(text, "Version 1.02 [BETA]\n\nstandby");
  // Every write ends the open row and begins another, so a thousand rows are added below the
  // selection while its own rows stay put.
  for (int i = 0; i < 1000; ++i) Write(" complete.\r\nmore rows, and the open one grows");
  const CellSpan after = SelectedSpan(Back, Chosen);
  EXPECT_EQ(after.Start.Row, before.Start.Row);
  EXPECT_EQ(after.Start.Column, before.Start.Column);
  EXPECT_EQ(after.End.Row, before.End.Row);
  EXPECT_EQ(after.End.Column, before.End.Column);
  EXPECT_EQ(Copied(), text);
  // A selection in the open row keeps its cells while the row fills.
  Write("\r\nopen row");
  const size_t open = RowCount(Back) - 1;
  EXPECT_EQ(Copy(SelectUnit::Cells, {open, 0}, {open, 4}), "open");
  Write(" goes on");
  EXPECT_EQ(Copied(), "open");
}

TEST_F(WindowSelection, SelectAllTakesEveryRowWritten) {
  Write("Brevant, Version 1.02 [BETA]\r\n\r\n(two)  \r\nlast");
  SelectAll(Chosen, Back);
  EXPECT_EQ(Copied(), "Brevant, Version 1.02 [BETA]\n\n(two)\nlast");
  ClearSelection(Chosen);
  EXPECT_FALSE(Chosen.Active);
  EXPECT_EQ(Copied(), "");
  // The end given here would take in text if the selection were still active.
  ExtendSelection(Chosen, {2, 3});  // a cleared selection does not grow
  EXPECT_TRUE(SpanIsEmpty(SelectedSpan(Back, Chosen)));
}

TEST(WindowCodePage, ControlBytesAndBoxCharactersShowAsTheDosConsoleDoes) {
  struct Case {
    uint8_t Byte;
    char32_t Shown;
  };
  // CR and LF have pictures as well, which is how a lone one can stand in a row as a cell.
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0A, U'◙'}, {0x0D, U'♪'}, {0x1A, U'→'},
      {0x1F, U'▼'}, {' ', U' '},  {'A', U'A'},  {'~', U'~'},  {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'}, {0xC5, U'┼'}, {0xCD, U'═'}, {0xDA, U'┌'},
      {0xD9, U'┘'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<uint32_t>(Cp437CodePoint(c.Byte)), static_cast<uint32_t>(c.Shown))
        << "byte " << int{c.Byte};
}

TEST(WindowCodePage, EveryByteIsADifferentCharacterButZeroAndBlank) {
  std::vector<char32_t> seen;
  // Byte 0 is left out because it shows as the same blank as 0x20. Byte 0xFF may stay, since its
  // no-break space is a code point of its own.
  for (int b = 1; b < 256; ++b) {
    const char32_t c = Cp437CodePoint(static_cast<uint8_t>(b));
    EXPECT_GE(static_cast<uint32_t>(c), 0x20u) << "byte " << b << " must be visible";
    for (char32_t s : seen) EXPECT_NE(static_cast<uint32_t>(s), static_cast<uint32_t>(c)) << b;
    seen.push_back(c);
  }
}

// What the window draws for a byte above 127 is what -8 writes for it, so a page reads the
// same in the window, in a file written under -8 and in a copy from the window.
TEST(WindowCodePage, HighBytesShowAsMinus8WritesThem) {
  for (int b = 128; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::string shown;
    AppendCp437Utf8(shown, static_cast<uint8_t>(b));
    char written[3];
    // The arguments are evaluated before the string is built, so `written` is filled by the time
    // it is copied. The returned length bounds the copy, and no zero byte is needed at the end.
    EXPECT_EQ(std::string(written, EncodeCp437Utf8(&byte, 1, written)), shown) << "byte " << b;
  }
}

TEST(WindowCodePage, Utf8HasOneToThreeBytes) {
  const auto utf8 = [](uint8_t byte) {
    std::string s;
    AppendCp437Utf8(s, byte);
    return s;
  };
  EXPECT_EQ(utf8('A'), "A");
  EXPECT_EQ(utf8(0x80), "\xC3\x87");      // Ç
  EXPECT_EQ(utf8(0xC4), "\xE2\x94\x80");  // ─
  // Byte 0 becomes a real space, so no zero byte gets into copied text.
  EXPECT_EQ(utf8(0x00), " ");
}

TEST(WindowTitles, OwnTitleIsTheLastComponentOfTheProgramFile) {
  EXPECT_EQ(ProgramTitle("/usr/bin/brevantw"), "brevantw");
  EXPECT_EQ(ProgramTitle("brevantw"), "brevantw");
  // Only the last slash divides the path; blanks in a directory and the file's extension have no
  // effect on the cut.
  EXPECT_EQ(ProgramTitle("./build dir/BrevantW.bin"), "BrevantW.bin");
  EXPECT_EQ(ProgramTitle(""), "");
}

TEST(WindowTitles, InactiveTitleWrapsTheOwnTitle) {
  EXPECT_EQ(InactiveTitle("brevantw"), "(Inactive brevantw)");
  EXPECT_EQ(InactiveTitle(""), "(Inactive )");
}

}  // namespace
