// Tables: measuring, the width allocation, the box lines and bars, and the open cases.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>

#include <sys/mman.h>
#include <unistd.h>

#include "reader/Reader.h"
#include "render/Tables.h"
#include "tests/support/Harness.h"
#include "tests/support/RenderModels.h"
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

// The longest word the plain way, byte by byte: the model for the scans.
uint32_t PlainLongestWord(const std::string& text) {
  uint32_t longest = 0, run = 0;
  for (const char c : text) {
    run = c == ' ' ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// Texts that put words and blanks on both sides of 16-byte boundaries: words of 1 to 40
// bytes, single and double blanks, blanks at either end, a word that ends the text.
std::vector<std::string> ScanTexts() {
  std::vector<std::string> texts = {"", " ", "  ", "a", " a", "a ", "\t\x01x y"};
  for (size_t n = 1; n <= 40; ++n) {
    texts.push_back(X(n));
    texts.push_back("ab " + X(n, 'w') + " c");
    texts.push_back(X(n % 7 + 1, 'p') + " " + X(n, 'q'));
    texts.push_back(" " + X(n, 'r') + "  " + X(40 - n, 's') + " ");
  }
  return texts;
}

TEST_F(Tables, LongestWordAtEveryAlignment) {
  // Each text at each of the 16 places in a block, between bytes that would count if read:
  // letters before it, letters and blanks after its zero.
  alignas(16) char buffer[128];
  for (const std::string& text : ScanTexts()) {
    for (size_t at = 0; at < 16; ++at) {
      std::memset(buffer, 'z', sizeof buffer);
      std::memcpy(buffer + 16 + at, text.c_str(), text.size() + 1);
      buffer[16 + at + text.size() + 2] = ' ';
      EXPECT_EQ(LongestWord(buffer + 16 + at), PlainLongestWord(text)) << '"' << text << "\" at " << at;
    }
  }
}

TEST_F(Tables, LongestWordOfEveryBlankPatternInOneBlock) {
  // Every text of up to 15 bytes with every choice of blanks among its bytes, at two places in
  // a block: the words of a text that ends in its first block are runs of the block's bits.
  alignas(16) char buffer[64];
  for (size_t n = 0; n <= 15; ++n) {
    for (uint32_t pattern = 0; pattern < (1u << n); ++pattern) {
      std::string text(n, 'w');
      for (size_t i = 0; i < n; ++i)
        if ((pattern >> i & 1u) != 0) text[i] = ' ';
      for (const size_t at : {size_t{0}, 15 - n}) {
        std::memset(buffer, 'z', sizeof buffer);
        std::memcpy(buffer + at, text.c_str(), n + 1);
        ASSERT_EQ(LongestWord(buffer + at), PlainLongestWord(text)) << '"' << text << "\" at " << at;
      }
    }
  }
}

TEST_F(Tables, TextEndingAtTheEndOfAPage) {
  // The page after the text is not readable: a scan must not touch it.
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char* const first = static_cast<char*>(map);
  ASSERT_EQ(mprotect(first + page, page, PROT_NONE), 0);
  for (const std::string& text : {std::string("ab cdefg"), X(15), X(16), X(17), "x " + X(33, 'y')}) {
    char* at = first + page - text.size() - 1;
    std::memcpy(at, text.c_str(), text.size() + 1);
    EXPECT_EQ(LongestWord(at), PlainLongestWord(text)) << text;
  }
  // Texts of every length up to 40 ending the page, so that each starts at each of the
  // page's last 16 bytes, and words that cross it from one readable page into the next.
  for (size_t n = 0; n <= 40; ++n) {
    const std::string text = X(n % 5, 'a') + (n % 5 == n ? "" : " " + X(n - n % 5 - 1, 'b'));
    char* at = first + page - text.size() - 1;
    std::memcpy(at, text.c_str(), text.size() + 1);
    EXPECT_EQ(LongestWord(at), PlainLongestWord(text)) << '"' << text << '"';
  }
  ASSERT_EQ(mprotect(first + page, page, PROT_READ | PROT_WRITE), 0);
  for (size_t back = 1; back <= 17; ++back) {
    const std::string text = "c " + X(back + 3, 'd') + " e";
    char* at = first + page - back;
    std::memcpy(at, text.c_str(), text.size() + 1);
    EXPECT_EQ(LongestWord(at), back + 3) << "from " << back << " bytes before the page's end";
  }
  // And one that starts a page, after a page that is not readable either.
  ASSERT_EQ(mprotect(first + page, page, PROT_READ | PROT_WRITE), 0);
  ASSERT_EQ(mprotect(first, page, PROT_NONE), 0);
  std::memcpy(first + page, "abc de", 7);
  EXPECT_EQ(LongestWord(first + page), 3u);
  munmap(map, 2 * page);
}

TEST_F(Tables, CellWidthsOfTextsAtTheirPlacesInTheArena) {
  // Each text in a cell of its own, at the places the arena gives them: the maximum width
  // is its length plus one, the minimum its longest word plus one.
  for (const std::string& text : ScanTexts()) {
    ResetTables();
    MeasureCells(Tbl({Row({Cell({T(text)})})}));
    ASSERT_EQ(Table.ColMaxWidth[1], text.empty() ? 0u : text.size() + 1) << '"' << text << '"';
    ASSERT_EQ(Table.ColMinWidth[1], text.empty() ? 0u : PlainLongestWord(text) + 1) << '"' << text << '"';
  }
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

TEST_F(Tables, LineAcrossTheRowWithNoEdgeOnIt) {
  // A left margin of 65000 is the column -536: a cell of one 700-letter word starts left of
  // the row and ends right of it, and its top line, divider and bottom line fill the row.
  Options.LeftMargin = 65000;
  const std::string out = Render(Doc({Tbl({Row({Cell({T(X(700))})}), Row({Cell({T("a")})})})}));
  size_t lines = 0;
  for (size_t at = 0; (at = out.find(Fill(140) + "\r\n", at)) != std::string::npos; at += 142) ++lines;
  EXPECT_EQ(lines, 3u);
  EXPECT_EQ(out.substr(0, 142), Fill(140) + "\r\n");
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
  constexpr int depth = 3000;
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

// --- the summed-up measure against the direct walk ---------------------------------------------

// The measure as it was before each table's walk was summed up: every node below the table in
// document order, nested tables included, straight on the table state. The model that the
// summed-up measure must agree with, state for state.
void DirectMeasure(const DocNode* table) {
  const auto columnOf = [](uint16_t index) { return index > MaxColumns ? MaxColumns : index; };
  const auto addCapped = [](uint32_t a, uint64_t b) {
    const uint64_t sum = a + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
  };
  struct Frame {
    const DocNode* Node;
    const DocNode* Next;
  };
  std::vector<Frame> frames = {{nullptr, table->FirstChild()}};
  while (!frames.empty()) {
    Frame& top = frames.back();
    const DocNode* node = top.Next;
    if (node == nullptr) {
      const DocNode* done = top.Node;
      frames.pop_back();
      if (done != nullptr && (done->Kind == KindTd || done->Kind == KindTh)) {
        const uint16_t column = columnOf(Table.CellIndex);
        if (column == 0) continue;
        Table.ColMaxWidth[column] = std::max(Table.ColMaxWidth[column], Table.CellMaxWidth);
        Table.ColMinWidth[column] = std::max(Table.ColMinWidth[column], Table.CellMinWidth);
      }
      continue;
    }
    top.Next = node->Next();
    switch (node->Kind) {
      case KindTr:
        Table.CellIndex = 0;
        break;
      case KindTd:
      case KindTh:
        Table.CellMaxWidth = 0;
        Table.CellMinWidth = 0;
        if (Table.CellIndex < UINT16_MAX) ++Table.CellIndex;
        Table.ColumnCount = std::max(Table.ColumnCount, columnOf(Table.CellIndex));
        frames.push_back({node, node->FirstChild()});
        continue;
      case KindText:
        if (node->Text() != nullptr) {
          Table.CellMaxWidth = addCapped(Table.CellMaxWidth, std::strlen(node->Text()) + 1);
          Table.CellMinWidth = addCapped(Table.CellMinWidth, uint64_t{LongestWord(node->Text())} + 1);
        }
        continue;
      default:
        break;
    }
    if (node->FirstChild() != nullptr) frames.push_back({node, node->FirstChild()});
  }
}

// A table line the plain way, the model for the lines made once per table: edge j of the
// ColumnCount + 1 stands at LeftCol + j plus the widths of the columns before it; the line
// fills from edge 1 to the right end, and the edges on the row are written over it, the right
// end last.
void PlainTableLine(RenderState& state, TableLineKind kind) {
  static const char chars[3][4] = {{'\xDA', '\xC2', '\xBF', '\xC4'},
                                   {'\xC3', '\xC5', '\xB4', '\xC4'},
                                   {'\xC0', '\xC1', '\xD9', '\xC4'}};
  const auto pick = [&](int which) { return Options.NoHighAscii ? '#' : chars[kind][which]; };
  const int64_t left = static_cast<int16_t>(Ring.LeftCol);
  const uint16_t n = Table.ColumnCount;
  std::vector<int64_t> edges = {left + 1};
  for (uint16_t j = 1; j <= n; ++j) edges.push_back(edges.back() + Table.ColWidth[j] + 1);
  FillCells(edges.front(), edges.back(), pick(3));
  for (size_t j = 0; j < edges.size(); ++j) {
    if (edges[j] < 1 || edges[j] > RowCells) continue;
    RowAt(Ring.CurRow).Cells[edges[j] - 1] = pick(j + 1 == edges.size() ? 2 : j == 0 ? 0 : 1);
  }
  AdvanceRow(state);
}

// What a measure writes of the table state, as text, so that a difference shows itself.
std::string MeasuredState() {
  std::string s = "count " + std::to_string(Table.ColumnCount) + " index " + std::to_string(Table.CellIndex) +
                  " cell " + std::to_string(Table.CellMinWidth) + "/" + std::to_string(Table.CellMaxWidth);
  for (uint16_t j = 1; j <= MaxColumns; ++j)
    if (Table.ColMinWidth[j] != 0 || Table.ColMaxWidth[j] != 0)
      s += " " + std::to_string(j) + ":" + std::to_string(Table.ColMinWidth[j]) + "/" +
           std::to_string(Table.ColMaxWidth[j]);
  return s;
}

// The TABLE nodes of the list at `first` and below, in document order.
std::vector<const DocNode*> TablesIn(const DocNode* first) {
  std::vector<const DocNode*> tables, pending;
  for (const DocNode* n = first; n != nullptr; n = n->Next()) pending.push_back(n);
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    const DocNode* node = pending.back();
    pending.pop_back();
    if (node->Kind == KindTable) tables.push_back(node);
    std::vector<const DocNode*> children;
    for (const DocNode* c = node->FirstChild(); c != nullptr; c = c->Next()) children.push_back(c);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return tables;
}

// Random numbers of 32 bits from a fixed seed.
struct Rng {
  std::mt19937 Gen;
  explicit Rng(unsigned seed) : Gen(seed) {}
  uint32_t operator()() { return static_cast<uint32_t>(Gen()); }
};

class MeasureModel : public Tables {
 protected:
  void TearDown() override {
    SetTableMeasure(nullptr);
    SetTableLineDraw(nullptr);
    SetPlainRowsLoop(true);
    Tables::TearDown();
  }

  // A random subtree of at most `depth` levels: tables in tables and beside each other, cells
  // in cells (as cells without end tags load), rows in cells, text straight in tables and
  // rows, rows of more than 32 cells, empty tables and cells, and tables where the layout
  // never draws them (in a TITLE, in a P).
  DocNode* RandomNode(Rng& rng, int depth) {
    const uint32_t pick = rng() % 100;
    if (depth == 0 || pick < 30) {
      if (pick % 7 == 0) return S();
      if (pick % 11 == 0) return NewDocNode(KindText, 0, nullptr, 0, false, false);  // no text
      std::string text;
      for (uint32_t words = 1 + rng() % 4; words > 0; --words)
        text += std::string(1 + rng() % (pick % 5 == 0 ? 40 : 6), static_cast<char>('a' + rng() % 26)) + " ";
      if (rng() % 2 == 0) text.pop_back();
      return T(text);
    }
    TagKind kind = KindTd;
    if (pick < 45) kind = KindTable;
    else if (pick < 60) kind = KindTr;
    else if (pick < 64) kind = KindTh;
    else if (pick < 70) kind = TagKind{22};
    else if (pick < 72) kind = KindTitle;
    else if (pick < 74) kind = KindP;
    std::vector<DocNode*> children;
    const uint32_t wide = rng() % 40 == 0 ? 40 : 5;  // now and then a row of more than 32 cells
    for (uint32_t n = rng() % (wide + 1); n > 0; --n)
      children.push_back(wide > 5 ? N(KindTd, {RandomNode(rng, 0)}) : RandomNode(rng, depth - 1));
    return NV(kind, children);
  }

  // A table shaped as most are, rows of cells of a text or two, with now and then what takes
  // the rows off the path of plain cells: an empty row or cell, a row that starts with a
  // text, a cell of a block or of a table of the same kind, text, cells or a block of cells
  // between the rows,
  // rows shorter and longer than the ones before them, a row of more than 32 cells.
  DocNode* RandomRowsTable(Rng& rng, int depth) {
    const auto text = [&] {
      std::string t(1 + rng() % 9, static_cast<char>('a' + rng() % 26));
      if (rng() % 3 == 0) t += " " + std::string(1 + rng() % 12, 'b');
      return T(t);
    };
    std::vector<DocNode*> rows;
    for (uint32_t r = 1 + rng() % 6; r > 0; --r) {
      const uint32_t odd = rng() % 20;
      if (odd == 0) rows.push_back(text());
      if (odd == 1) rows.push_back(N(KindTd, {text()}));
      if (odd == 2) rows.push_back(S());
      if (odd == 3) rows.push_back(N(TagKind{22}, {N(KindTd, {text()})}));  // cells not in a row
      if (odd == 4) rows.push_back(N(KindTd, {N(KindTd, {text()}), N(KindTd, {text()})}));
      std::vector<DocNode*> cells;
      if (rng() % 12 == 0) cells.push_back(rng() % 2 == 0 ? text() : S());
      const uint32_t count = rng() % 15 == 0 ? 33 + rng() % 8 : rng() % 7;
      for (uint32_t c = 0; c < count; ++c) {
        const uint32_t pick = rng() % 40;
        const TagKind kind = rng() % 4 == 0 ? KindTh : KindTd;
        if (pick == 0) cells.push_back(N(kind));
        else if (pick == 1) cells.push_back(N(kind, {N(TagKind{22}, {text()})}));
        else if (pick == 2 && depth > 0) cells.push_back(N(kind, {text(), RandomRowsTable(rng, depth - 1)}));
        else if (pick == 3) cells.push_back(N(kind, {text(), S(), text()}));
        else cells.push_back(N(kind, {text()}));
      }
      rows.push_back(NV(KindTr, cells));
    }
    return NV(KindTable, rows);
  }

  DocNode* RandomDocument(unsigned seed) {
    Rng rng(seed);
    std::vector<DocNode*> top;
    for (uint32_t n = 1 + rng() % 4; n > 0; --n) top.push_back(RandomNode(rng, 3 + static_cast<int>(rng() % 6)));
    DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
    DocNode* prev = nullptr;
    for (DocNode* node : top) {
      AppendChild(*root, prev, *node);
      prev = node;
    }
    return const_cast<DocNode*>(root->FirstChild());
  }

  // Each table of the document measured both ways, from the state a table starts with and
  // from a random one; then the document drawn both ways, its lines as well and its rows of
  // plain cells node by node, within margins that clip the tables on either side and with
  // either set of characters.
  void ExpectBothWaysAlike(const DocNode* first, unsigned seed) {
    Rng rng(seed);
    for (const DocNode* table : TablesIn(first)) {
      for (int start = 0; start < 2; ++start) {
        ResetTables();
        if (start == 1) {
          Table.ColumnCount = static_cast<uint16_t>(rng() % 34);
          const uint32_t index = rng() % 4;
          Table.CellIndex = static_cast<uint16_t>(index == 0 ? UINT16_MAX - rng() % 4 : rng() % 40);
          const bool nearTop = rng() % 3 == 0;
          Table.CellMinWidth = nearTop ? UINT32_MAX - rng() % 8 : rng() % 100;
          Table.CellMaxWidth = nearTop ? UINT32_MAX - rng() % 8 : rng() % 100;
          for (uint16_t j = 1; j <= MaxColumns; ++j) {
            Table.ColMinWidth[j] = rng() % 4 == 0 ? rng() % 30 : 0;
            Table.ColMaxWidth[j] = rng() % 4 == 0 ? rng() % 60 : 0;
          }
        }
        const TableState before = Table;
        DirectMeasure(table);
        const std::string direct = MeasuredState();
        Table = before;
        MeasureCells(table);
        ASSERT_EQ(MeasuredState(), direct) << "seed " << seed << ", table on line " << table->Line;
      }
    }
    const struct {
      uint16_t Left, Right;
    } margins[] = {{0, 79}, {0, 30}, {static_cast<uint16_t>(65500 + seed % 30), 79}, {10, 200}};
    for (const auto& margin : margins) {
      Options.LeftMargin = margin.Left;
      Options.RightMargin = margin.Right;
      Options.NoHighAscii = seed % 5 == 0;
      SetTableMeasure(DirectMeasure);
      SetTableLineDraw(PlainTableLine);
      SetPlainRowsLoop(false);
      const std::string direct = Render(first);
      SetTableMeasure(nullptr);
      SetTableLineDraw(nullptr);
      SetPlainRowsLoop(true);
      ASSERT_EQ(Render(first), direct) << "seed " << seed << ", margins " << margin.Left << " " << margin.Right;
    }
    Options.LeftMargin = 0;
    Options.RightMargin = 79;
    Options.NoHighAscii = false;
  }
};

TEST_F(MeasureModel, GeneratedTreesMeasureAndDrawAsTheDirectWalk) {
  for (unsigned seed = 1; seed <= 400; ++seed) {
    const DocNode* first = RandomDocument(seed);
    ExpectBothWaysAlike(first, seed);
    if (HasFailure()) return;
  }
}

TEST_F(MeasureModel, TablesOfRowsMeasureAndDrawAsTheDirectWalk) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    Rng rng(seed);
    std::vector<DocNode*> top;
    for (uint32_t n = 1 + rng() % 3; n > 0; --n) top.push_back(RandomRowsTable(rng, 2));
    DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
    DocNode* prev = nullptr;
    for (DocNode* node : top) {
      AppendChild(*root, prev, *node);
      prev = node;
    }
    ExpectBothWaysAlike(root->FirstChild(), seed);
    if (HasFailure()) return;
  }
}

TEST_F(MeasureModel, LoadedDocumentsMeasureAndDrawAsTheDirectWalk) {
  // Documents as the reader loads them: cells and rows without end tags nest in each other,
  // and an end tag closes everything opened after its block. A tag with parameters keeps its
  // first child's reference, one without finds its first child after it: both kinds mix.
  char dirTemplate[] = "/tmp/brevant-tables-XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  const std::string path = std::string(dirTemplate) + "/page.htm";
  const char* const starts[] = {"<TABLE", "<TR", "<TD", "<TH", "<B", "<TITLE", "<P", "<CENTER"};
  const TagKind kinds[] = {KindTable, KindTr, KindTd, KindTh, TagKind{22}, KindTitle, KindP, KindCenter};
  for (unsigned seed = 1; seed <= 150; ++seed) {
    Rng rng(seed);
    std::string html;
    std::vector<TagKind> open;
    for (uint32_t tokens = 50 + rng() % 400; tokens > 0; --tokens) {
      const uint32_t pick = rng() % 100;
      if (pick < 40) {
        const uint32_t which = rng() % 8;
        const uint32_t start = which < 4 && rng() % 2 == 0 ? 2 : which;  // cells most often
        html += std::string(starts[start]) + (rng() % 3 == 0 ? " ALIGN=left>" : ">");
        if (kinds[start] != KindP) open.push_back(kinds[start]);
      } else if (pick < 55 && !open.empty()) {
        // An end tag of a block that is open: the loader closes back to it.
        const size_t at = open.size() - 1 - rng() % std::min<size_t>(open.size(), 3);
        html += "</" + std::string(TagNames[open[at]]) + ">";
        open.resize(at);
      } else if (pick < 60) {
        html += std::string(40, 'w');
      } else {
        html += "word" + std::to_string(rng() % 1000) + (rng() % 2 == 0 ? " " : "\n");
      }
      if (rng() % 50 == 0) {
        html += "<TABLE><TR>";
        open.insert(open.end(), {KindTable, KindTr});
      }
      if (rng() % 80 == 0) {
        for (int i = 0; i < 35; ++i) html += "<TD>c";
        open.insert(open.end(), 35, KindTd);
      }
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << html;
    ResetConsole();
    const DocNode* first = nullptr;
    ASSERT_EQ(CatchEnding([&] { first = LoadDocument(path); }), -1) << "seed " << seed;
    ExpectBothWaysAlike(first, seed);
    if (HasFailure()) break;
  }
  std::filesystem::remove_all(dirTemplate);
}

TEST_F(MeasureModel, DeepAndWideShapesMeasureAsTheDirectWalk) {
  // A chain of 400 tables with text at every level; a row of 70,000 cells in a table inside a
  // cell, whose count stops at 65535; a table whose cells stand in it without a row.
  std::vector<DocNode*> chain;
  DocNode* inner = Tbl({Row({Cell({T("deepest cell")})})});
  for (int i = 0; i < 400; ++i)
    inner = Tbl({T("t" + std::to_string(i)), Row({Cell({T("c"), inner, T(std::string(i % 50, 'y'))}),
                                                   Cell({T("right " + std::to_string(i))})})});
  std::vector<DocNode*> many;
  for (int i = 0; i < 70000; ++i) many.push_back(N(KindTd, {T(std::string(1 + i % 3, 'm'))}));
  DocNode* wide = Tbl({Row({Cell({T("a")}), Cell({NV(KindTable, many), T("after")})}),
                       Cell({Tbl({Cell({T("p")}), Cell({T("q")})})})});
  ExpectBothWaysAlike(Doc({inner, wide}), 7);
}

// --- tables of today's pages (-e) -------------------------------------------------------------

// The kind of B, an inline tag that renders nothing.
constexpr TagKind KindBold = [] {
  TagKind kind = 0;
  while (TagNames[kind] != "B") ++kind;
  return kind;
}();

class TodaysTables : public Tables {
 protected:
  void SetUp() override {
    Tables::SetUp();
    Options.TodaysHtml = true;
  }
  DocNode* Bold(const std::string& text) { return N(KindBold, {T(text)}); }
  // Renders `first` without -e and then with it.
  std::pair<std::string, std::string> BothWays(const DocNode* first) {
    Options.TodaysHtml = false;
    std::string classic = Render(first);
    Options.TodaysHtml = true;
    return {classic, Render(first)};
  }
};

// The words of a text: its runs of letters and digits, sorted.
std::vector<std::string> WordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  std::sort(words.begin(), words.end());
  return words;
}

// The file's rows, without their line ends.
std::vector<std::string> RowsOf(const std::string& file) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < file.size();) {
    const size_t end = file.find("\r\n", at);
    rows.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

TEST_F(TodaysTables, CellsMeasureAsAWholeWhateverTheirRuns) {
  struct Case {
    const char* Name;
    std::function<DocNode*()> Content;
    uint32_t Min, Max;
  };
  const std::vector<Case> cases = {
      // A cell of one text is measured in one step; the same text below a tag by the walk.
      {"one run, as without -e", [&] { return Cell({T("alpha beta")}); }, 6, 11},
      {"the same run in a tag", [&] { return Cell({Bold("alpha beta")}); }, 6, 11},
      {"the same run and a space", [&] { return Cell({T("alpha beta"), S()}); }, 6, 12},
      {"bold runs and spaces", [&] { return Cell({Bold("alpha"), S(), Bold("beta")}); }, 6, 11},
      {"a word across runs", [&] { return Cell({T("foo"), Bold("bar"), T(" baz")}); }, 7, 11},
      {"a break: the widest line", [&] { return Cell({T("ab"), N(KindBr), T("cdefg")}); }, 6, 6},
      {"a list's indent", [&] { return Cell({N(KindUl, {N(KindLi), T("word")})}); }, 11, 11},
      {"a table inside: its width", [&] { return Cell({T("x"), Tbl({Row({Cell({T("abc")})})})}); }, 7, 7},
      {"a title is never drawn", [&] { return Cell({N(KindTitle, {T("long title words")}), T("a")}); }, 2, 2},
  };
  for (const Case& c : cases) {
    ResetTables();
    MeasureWholeCells(Tbl({Row({c.Content()})}));
    EXPECT_EQ(Table.ColMinWidth[1], c.Min) << c.Name;
    EXPECT_EQ(Table.ColMaxWidth[1], c.Max) << c.Name;
  }
}

TEST_F(TodaysTables, ACellOfManyBoldRunsFitsTheMarginsAndKeepsItsWords) {
  std::vector<DocNode*> runs;
  std::string words;
  for (int i = 0; i < 16; ++i) {
    const std::string word = "word" + std::to_string(10000 + i);
    if (i > 0) runs.push_back(S());
    runs.push_back(Bold(word));
    words += word + " ";
  }
  DocNode* doc = Doc({Tbl({Row({NV(KindTd, runs), Cell({T("end")})})})});
  const auto [classic, todays] = BothWays(doc);
  // Without -e the runs are summed: minimum widths of 160 and 4, one row clipped at 140,
  // the words after the 14th and the right border gone.
  EXPECT_EQ(RowsOf(classic)[1].size(), 140u);
  EXPECT_NE(WordsOf(classic), WordsOf(words + "end"));
  // With it: widths 10 and 4 at the least, 72 and 4 chosen within the 79 positions.
  std::string first, second;
  for (int i = 0; i < 7; ++i) first += "word" + std::to_string(10000 + i) + " ";
  for (int i = 7; i < 14; ++i) second += "word" + std::to_string(10000 + i) + " ";
  EXPECT_EQ(todays, Lines({TL + Fill(72) + TJ + Fill(4) + TR_, V + first + B(2) + V + "end " + V,
                           V + second + B(2) + V + B(4) + V, V + "word10014 word10015" + B(53) + V + B(4) + V,
                           BL + Fill(72) + BJ + Fill(4) + BR_, ""}));
  EXPECT_EQ(WordsOf(todays), WordsOf(words + "end"));
}

TEST_F(TodaysTables, ATableInACellDrawsInsideItWithColumnsOfItsOwn) {
  DocNode* doc = Doc({Tbl({Row({Cell({T("a")}), Cell({T("before"), Tbl({Row({Cell({T("b")}), Cell({T("c")})})}),
                                                      T("after")}),
                               Cell({T("z")})})})});
  const auto [classic, todays] = BothWays(doc);
  // Without -e the inner table takes over the outer one's columns and is drawn over its text.
  EXPECT_EQ(classic, Lines({TL + Fill(2) + TJ + Fill(8) + TJ + Fill(2) + TR_, V + "a " + V + "be" + V + "zre",
                            V + B(2) + V + TL + H + V + TJ + Fill(2) + TR_, V + B(2) + V + V + "b" + V + V + "c " + V,
                            V + B(2) + V + BL + H + V + BJ + Fill(2) + BR_, V + B(2) + V + "af" + V + "er",
                            BL + Fill(2) + BJ + Fill(2) + BR_, ""}));
  // With it the outer columns are 2, 8 and 2 wide; the inner table (7 wide) stands in the
  // middle column between the text before and after it.
  EXPECT_EQ(todays, Lines({TL + Fill(2) + TJ + Fill(8) + TJ + Fill(2) + TR_,
                           V + "a " + V + "before  " + V + "z " + V,
                           V + B(2) + V + TL + Fill(2) + TJ + Fill(2) + TR_ + " " + V + B(2) + V,
                           V + B(2) + V + V + "b " + V + "c " + V + " " + V + B(2) + V,
                           V + B(2) + V + BL + Fill(2) + BJ + Fill(2) + BR_ + " " + V + B(2) + V,
                           V + B(2) + V + "after   " + V + B(2) + V,
                           BL + Fill(2) + BJ + Fill(8) + BJ + Fill(2) + BR_, ""}));
}

TEST_F(TodaysTables, TwoLevelsOfNesting) {
  DocNode* deepest = Tbl({Row({Cell({T("d1")}), Cell({T("d2")})})});
  DocNode* middle = Tbl({Row({Cell({T("m"), deepest}), Cell({T("n")})})});
  const std::string out = Render(Doc({Tbl({Row({Cell({T("top"), middle}), Cell({T("side")})})})}));
  EXPECT_EQ(out, Lines({TL + Fill(16) + TJ + Fill(5) + TR_,
                        V + "top" + B(13) + V + "side " + V,
                        V + TL + Fill(10) + TJ + Fill(2) + TR_ + " " + V + B(5) + V,
                        V + V + "m" + B(9) + V + "n " + V + " " + V + B(5) + V,
                        V + V + TL + Fill(3) + TJ + Fill(3) + TR_ + " " + V + B(2) + V + " " + V + B(5) + V,
                        V + V + V + "d1 " + V + "d2 " + V + " " + V + B(2) + V + " " + V + B(5) + V,
                        V + V + BL + Fill(3) + BJ + Fill(3) + BR_ + " " + V + B(2) + V + " " + V + B(5) + V,
                        V + BL + Fill(10) + BJ + Fill(2) + BR_ + " " + V + B(5) + V,
                        BL + Fill(16) + BJ + Fill(5) + BR_, ""}));
}

TEST_F(TodaysTables, AnOuterTableWiderThanTheMarginsStillHoldsItsInnerTable) {
  // At a right margin of 30 the outer table runs past it at its minimum widths, as any table
  // does; the inner table, 27 wide at its least, fits the outer cell all the same.
  Options.RightMargin = 30;
  const std::string inner = X(25, 'i');
  const std::string out =
      Render(Doc({Tbl({Row({Cell({Tbl({Row({Cell({T(inner)})})})}), Cell({T("aa bb cc")})})})}));
  EXPECT_EQ(out, Lines({TL + Fill(29) + TJ + Fill(3) + TR_, V + TL + Fill(26) + TR_ + " " + V + "aa " + V,
                        V + V + inner + " " + V + " " + V + "bb " + V,
                        V + BL + Fill(26) + BR_ + " " + V + "cc " + V, BL + Fill(29) + BJ + Fill(3) + BR_,
                        ""}));
}

TEST_F(TodaysTables, ATableThatCannotFitItsRoomIsLaidOutAsText) {
  // The inner table's least width (a word of 150 and two bars) passes the row: the outer table
  // cannot hold it within 140 positions, so both are laid out as text, a row to a line and
  // the cells one after another; the long word is cut into rows, as in running text.
  const std::string longWord = X(150, 'w');
  DocNode* doc = Doc({Tbl({Row({Cell({T("left")}), Cell({T("x"), Tbl({Row({Cell({T(longWord)}), Cell({T("q")})})}),
                                                         T("after")})}),
                           Row({Cell({T("second")}), Cell({T("row")})})}),
                      T("then")});
  const auto [classic, todays] = BothWays(doc);
  EXPECT_EQ(todays, Lines({"left x", X(79, 'w'), X(71, 'w') + " q", "after", "second row", "then", ""}));
  // Without -e part of the long word is lost past position 140.
  EXPECT_NE(WordsOf(classic), WordsOf(todays));
}

TEST_F(TodaysTables, NoTableDrawsPastTheRowOrOverText) {
  // Generated nests of tables, each cell holding text around a table or a run of bold words:
  // every word is kept, no row passes 140, and every row of the outermost box ends in its
  // right border, which an inner table drawn over the text or past its cell would break.
  std::mt19937 random(23);
  int nested = 0;  // rounds drawn as a box with a box inside
  for (int round = 0; round < 40; ++round) {
    std::string words;
    int counter = 0;
    const std::function<DocNode*(int)> make = [&](int depth) -> DocNode* {
      std::vector<DocNode*> rows;
      const int rowCount = 1 + static_cast<int>(random() % 3);
      for (int r = 0; r < rowCount; ++r) {
        std::vector<DocNode*> cells;
        const int cellCount = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < cellCount; ++c) {
          std::vector<DocNode*> content;
          const int runs = 1 + static_cast<int>(random() % 4);
          for (int k = 0; k < runs; ++k) {
            const std::string word = "w" + std::to_string(counter++) + X(random() % 5, 'k');
            words += word + " ";
            if (k > 0) content.push_back(S());
            content.push_back(random() % 2 == 0 ? Bold(word) : T(word));
          }
          if (depth < 3 && random() % 2 == 0) content.push_back(make(depth + 1));
          cells.push_back(NV(KindTd, content));
        }
        rows.push_back(NV(KindTr, cells));
      }
      return NV(KindTable, rows);
    };
    DocNode* doc = Doc({make(0)});
    const std::string out = Render(doc);
    EXPECT_EQ(WordsOf(out), WordsOf(words)) << "round " << round;
    const std::vector<std::string> rows = RowsOf(out);
    ASSERT_GE(rows.size(), 2u);
    if (rows[0].rfind(TL, 0) != 0) continue;  // laid out as text: the words are what counts
    const size_t width = rows[0].size();
    EXPECT_LE(width, 140u);
    if (out.find(TL, 1) != std::string::npos) ++nested;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), width) << "round " << round << ", row " << i;
      const std::string last = rows[i].substr(width - 1);
      EXPECT_TRUE(last == TR_ || last == V || last == DR || last == BR_) << "round " << round << ", row " << i;
    }
  }
  EXPECT_GE(nested, 10);
}

TEST_F(TodaysTables, DeepTablesRenderAndKeepTheirText) {
  constexpr int depth = 3000;
  const TagKind kinds[] = {KindTable, KindTr, KindTd};
  DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  DocNode* parent = root;
  for (int i = 0; i < depth * 3; ++i) {
    DocNode* node = NewDocNode(kinds[i % 3], 0, nullptr, 0, true, false);
    AppendChild(*parent, nullptr, *node);
    parent = node;
  }
  AppendChild(*parent, nullptr, *NewDocNode(KindText, 0, "deepest", 7, false, false));
  const std::string out = Render(root->FirstChild());
  EXPECT_NE(out.find("deepest"), std::string::npos);
  for (const std::string& row : RowsOf(out)) EXPECT_LE(row.size(), 140u);
}

}  // namespace
