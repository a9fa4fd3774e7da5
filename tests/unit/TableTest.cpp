// Tables: measuring, the width allocation, the box lines and bars, and the open cases.
#include "tests/unit/RenderFixture.h"

namespace {

std::string X(size_t n, char c = 'x') { return std::string(n, c); }

// Box characters of code page 437.
const std::string TL = "\xDA", TJ = "\xC2", TR_ = "\xBF", DL = "\xC3", DJ = "\xC5", DR = "\xB4",
                  BL = "\xC0", BJ = "\xC1", BR_ = "\xD9", H = "\xC4", V = "\xB3";

std::string Fill(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += H;
  return s;
}

class Tables : public RenderFixture {
 protected:
  DocNode* Cell(std::initializer_list<DocNode*> content) { return N(KindTd, content); }
  DocNode* Row(std::initializer_list<DocNode*> cells) { return N(KindTr, cells); }
  DocNode* Tbl(std::initializer_list<DocNode*> rows) { return N(KindTable, rows); }
};

TEST_F(Tables, LongestWord) {
  EXPECT_EQ(LongestWord(""), 0u);
  EXPECT_EQ(LongestWord("   "), 0u);
  EXPECT_EQ(LongestWord("ab  cde f"), 3u);
  EXPECT_EQ(LongestWord("ab cdef"), 4u);
  EXPECT_EQ(LongestWord("\t\x01x y"), 3u);
}

TEST_F(Tables, OneWordCellsGetTheirWordPlusOne) {
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T("ab")}), Cell({T("cde")})})})})),
            Lines({TL + Fill(3) + TJ + Fill(4) + TR_, V + "ab " + V + "cde " + V,
                   BL + Fill(3) + BJ + Fill(4) + BR_, ""}));
}

TEST_F(Tables, ProportionalWidthsAreTruncated) {
  // Minimum widths 10 and 20, maximum widths 60 and 40: columns of 42 and 33.
  std::string a9 = X(9, 'a');
  std::string left = a9;
  for (int i = 0; i < 5; ++i) left += " " + a9;
  const std::string right = X(19, 'b') + " " + X(19, 'c');
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T(left)}), Cell({T(right)})})})})),
            Lines({TL + Fill(42) + TJ + Fill(33) + TR_,
                   V + a9 + " " + a9 + " " + a9 + " " + a9 + " " + B(2) + V + X(19, 'b') + " " +
                       B(13) + V,
                   V + a9 + " " + a9 + B(23) + V + X(19, 'c') + B(14) + V,
                   BL + Fill(42) + BJ + Fill(33) + BR_, ""}));
  EXPECT_EQ(Table.ColWidth[1], 42u);
  EXPECT_EQ(Table.ColWidth[2], 33u);
}

TEST_F(Tables, MinimumWidthsThatDoNotFitRunPastTheMargin) {
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T(X(50))}), Cell({T(X(50, 'y'))})})})})),
            Lines({TL + Fill(51) + TJ + Fill(51) + TR_, V + X(50) + " " + V + X(50, 'y') + " " + V,
                   BL + Fill(51) + BJ + Fill(51) + BR_, ""}));
}

TEST_F(Tables, TablesWiderThanTheRowAreClippedAt140) {
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T(X(100))}), Cell({T(X(100, 'y'))})})})})),
            Lines({TL + Fill(101) + TJ + Fill(37), V + X(100) + " " + V + X(37, 'y'),
                   BL + Fill(101) + BJ + Fill(37), ""}));
}

TEST_F(Tables, DividersBetweenRowsAndTheirSwitches) {
  const auto table = [this] {
    return Doc({Tbl({Row({Cell({T("a")})}), Row({Cell({T("b")})}), Row({Cell({T("c")})})})});
  };
  const std::string top = TL + Fill(2) + TR_, div = DL + Fill(2) + DR, bottom = BL + Fill(2) + BR_;
  EXPECT_EQ(Render(table()),
            Lines({top, V + "a " + V, div, V + "b " + V, div, V + "c " + V, bottom, ""}));
  Options.RowDividers = false;
  EXPECT_EQ(Render(table()), Lines({top, V + "a " + V, V + "b " + V, V + "c " + V, bottom, ""}));
  Options.RowDividers = true;
  Options.NoHighAscii = true;
  EXPECT_EQ(Render(table()), Lines({"####", "#a #", "####", "#b #", "####", "#c #", "####", ""}));
}

TEST_F(Tables, TallCellBesideShortCell) {
  Options.RightMargin = 20;
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T("a")}),
                                  Cell({T("bbbb cccc dddd eeee ffff gggg hhhh")})})})})),
            Lines({TL + Fill(2) + TJ + Fill(15) + TR_, V + "a " + V + "bbbb cccc dddd " + V,
                   V + B(2) + V + "eeee ffff gggg " + V, V + B(2) + V + "hhhh" + B(11) + V,
                   BL + Fill(2) + BJ + Fill(15) + BR_, ""}));
}

TEST_F(Tables, TableWithoutCellsDrawsOnlyTheRightEnds) {
  EXPECT_EQ(Render(Doc({T("x"), Tbl({Row({})}), T("y")})), Lines({"x", TR_, BR_, "y", ""}));
  Options.NoHighAscii = true;
  EXPECT_EQ(Render(Doc({Tbl({})})), Lines({"#", "#", ""}));
}

TEST_F(Tables, ShortRowStillGetsEveryBar) {
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T("a")}), Cell({T("b")})}), Row({Cell({T("c")})})})})),
            Lines({TL + Fill(2) + TJ + Fill(2) + TR_, V + "a " + V + "b " + V,
                   DL + Fill(2) + DJ + Fill(2) + DR, V + "c " + V + B(2) + V,
                   BL + Fill(2) + BJ + Fill(2) + BR_, ""}));
}

TEST_F(Tables, RowAcrossTheEndOfTheRing) {
  Options.RightMargin = 20;
  std::vector<DocNode*> nodes;
  std::string expected;
  for (int i = 1; i <= 126; ++i) {
    nodes.push_back(T("w" + std::to_string(i)));
    nodes.push_back(N(KindBr));
    expected += "w" + std::to_string(i) + "\r\n";
  }
  // The top line takes ring row 127; the row's three lines take 128, 1 and 2.
  nodes.push_back(Tbl({Row({Cell({T("bbbb cccc dddd eeee ffff gggg hhhh")}), Cell({T("a")})})}));
  expected += Lines({TL + Fill(15) + TJ + Fill(2) + TR_, V + "bbbb cccc dddd " + V + "a " + V,
                     V + "eeee ffff gggg " + V + B(2) + V, V + "hhhh" + B(11) + V + B(2) + V,
                     BL + Fill(15) + BJ + Fill(2) + BR_, ""});
  EXPECT_EQ(Render(NV(KindBody, nodes)), expected);
}

TEST_F(Tables, NestedTablesShareTheTableState) {
  // The inner table leaves one column of width 2 behind, and the outer row and bottom line
  // are drawn with it.
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T("a")}), Cell({Tbl({Row({Cell({T("b")})})})})})})})),
            Lines({TL + Fill(2) + TJ + TR_, V + "a " + V + TL + Fill(2) + TR_,
                   V + B(2) + V + V + "b " + V, V + B(2) + V + BL + Fill(2) + BR_,
                   BL + Fill(2) + BR_, ""}));
}

TEST_F(Tables, ColumnWidthsOutliveTheirTable) {
  // A cell outside any table uses the widths the last table left: column 2 is 4 wide.
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T("a")}), Cell({T("bcd")})})}),
                        Row({Cell({T("x")}), Cell({T("yz")})})})),
            Lines({TL + Fill(2) + TJ + Fill(4) + TR_, V + "a " + V + "bcd " + V,
                   BL + Fill(2) + BJ + Fill(4) + BR_, V + "x " + V + "yz" + B(2) + V, ""}));
}

// --- what the layout leaves open ------------------------------------------------------------

TEST_F(Tables, CellsPastTheLastColumnStackInIt) {
  std::vector<DocNode*> cells;
  for (int i = 0; i < 32; ++i) cells.push_back(N(KindTd, {T("a")}));
  cells.push_back(N(KindTd, {T("y")}));
  cells.push_back(N(KindTd, {T("z")}));
  std::string top = TL, first = V, bottom = BL, blank = V, second = V, third = V;
  for (int i = 1; i <= 32; ++i) {
    top += Fill(2) + (i < 32 ? TJ : TR_);
    bottom += Fill(2) + (i < 32 ? BJ : BR_);
    first += "a " + V;
    second += (i < 32 ? B(2) : "y ") + V;
    third += (i < 32 ? B(2) : "z ") + V;
  }
  EXPECT_EQ(Render(Doc({Tbl({NV(KindTr, cells)})})),
            Lines({top, first, second, third, bottom, ""}));
  EXPECT_EQ(Table.ColumnCount, 32);
}

TEST_F(Tables, CellBeforeAnyRowStartsWhereTheTextStands) {
  EXPECT_EQ(Render(Doc({Cell({T("a")}), T("b")})), Lines({" a", "b", ""}));
}

TEST_F(Tables, RowWithoutCellsInsideACellIndexesNoColumn) {
  // The inner TR resets the cell count: the first cell's widths go nowhere, and the second
  // cell is laid out as cell 1 again, over the divider the inner TR drew from the cell's
  // own left column.
  EXPECT_EQ(Render(Doc({Tbl({Row({Cell({T("a"), Row({})}), Cell({T("b")})})})})),
            Lines({TL + Fill(2) + TR_, V + "b" + H + V + DR, V + "a " + V, BL + Fill(2) + BR_,
                   ""}));
}

TEST_F(Tables, RowTallerThanTheRingGoesOn) {
  std::vector<DocNode*> tall = {T("a")};
  for (int i = 0; i < 200; ++i) tall.push_back(N(KindP));
  DocNode* row = N(KindTr, {NV(KindTd, tall), N(KindTd, {T("z")})});
  std::string expected = Lines({TL + Fill(2) + TJ + Fill(2) + TR_, " a"});
  // Lines 2 to 74 left the ring before the row was finished: no bars there. The second cell
  // starts on line 75, the oldest the ring still held.
  for (int line = 2; line <= 74; ++line) expected += "\r\n";
  expected += V + B(2) + V + "z " + V + "\r\n";
  for (int line = 76; line <= 201; ++line) expected += V + B(2) + V + B(2) + V + "\r\n";
  expected += Lines({BL + Fill(2) + BJ + Fill(2) + BR_, ""});
  EXPECT_EQ(Render(Doc({N(KindTable, {row})})), expected);
}

TEST_F(Tables, WidthsOfHugeCellsDoNotWrap) {
  const std::string big(70000, 'w');
  Render(Doc({Tbl({Row({Cell({T(big)})})})}));
  EXPECT_EQ(Table.ColMinWidth[1], 70001u);
  EXPECT_EQ(Table.ColWidth[1], 70001u);
  // Two cells whose sums pass 65535: sumMin 80002 > avail, so the minimum widths stand.
  const std::string half(40000, 'h');
  const std::string out = Render(Doc({Tbl({Row({Cell({T(half)}), Cell({T(half)})})})}));
  EXPECT_EQ(Table.ColWidth[1], 40001u);
  EXPECT_EQ(Table.ColWidth[2], 40001u);
  EXPECT_EQ(out.substr(0, 142), TL + Fill(139) + "\r\n");
}

TEST_F(Tables, DeepTablesMeasureWithoutRecursion) {
  constexpr int depth = 3000;  // each table measures everything below it again
  const TagKind kinds[] = {KindTable, KindTr, KindTd};
  DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  DocNode* parent = root;
  for (int i = 0; i < depth * 3; ++i) {
    DocNode* node = NewDocNode(kinds[i % 3], 0, nullptr, 0, true, false);
    AppendChild(*parent, nullptr, *node);
    parent = node;
  }
  AppendChild(*parent, nullptr, *NewDocNode(KindText, 0, "x", 1, false, false));
  const std::string out = Render(root->FirstChild());
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
}

}  // namespace
