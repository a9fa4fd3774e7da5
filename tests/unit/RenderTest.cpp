// The ring, wrapping, alignment and block formatting, each compared as the whole output file.
#include "tests/support/RenderModels.h"
#include "tests/unit/RenderFixture.h"

namespace {

std::string X(size_t n, char c = 'x') { return std::string(n, c); }

class Rendering : public RenderFixture {};

TEST_F(Rendering, EmptyDocumentIsOneEmptyLine) { EXPECT_EQ(Render(nullptr), "\r\n"); }

TEST_F(Rendering, OneWordThenAnEmptyLine) {
  EXPECT_EQ(Render(Doc({T("Hello")})), Lines({"Hello", ""}));
}

TEST_F(Rendering, HeadingAndParagraphAtALeftMargin) {
  Options.LeftMargin = 5;
  EXPECT_EQ(Render(Doc({N(KindH1, {T("News")}), N(KindP), T("First line")})),
            Lines({B(5) + "News", "", B(5) + "First line", ""}));
}

TEST_F(Rendering, RowWithGapsIsFilledWithBlanksUpToItsLastCharacter) {
  EXPECT_EQ(RenderWith([](RenderState&) {
              PutCells(5, "a", 1);
              PutCells(9, "b", 1);
            }),
            Lines({"    a   b"}));
}

struct WrapCase {
  const char* why;
  uint16_t right;
  std::vector<std::string> runs;
  std::vector<std::string> lines;
};

// GoogleTest would print the record's bytes, padding included (valgrind sees them unset).
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.why; }

class Wrapping : public RenderFixture, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(Wrapping, RowsAsExpected) {
  const WrapCase& c = GetParam();
  Options.RightMargin = c.right;
  std::vector<DocNode*> runs;
  for (const std::string& run : c.runs) runs.push_back(T(run));
  std::string expected;
  for (const std::string& line : c.lines) expected += line + "\r\n";
  EXPECT_EQ(Render(NV(KindBody, runs)), expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Wrapping,
    ::testing::Values(
        WrapCase{"3 + 1 + 75 fills the row", 79, {"abc " + X(75)}, {"abc " + X(75), ""}},
        WrapCase{"76 does not fit: the row keeps its blank", 79, {"abc " + X(76)},
                 {"abc ", X(76), ""}},
        WrapCase{"a word of exactly w fits an empty row", 79, {X(79)}, {X(79), ""}},
        WrapCase{"wrapped rows end with the blank", 20, {"one two three four five six"},
                 {"one two three four ", "five six", ""}},
        WrapCase{"blanks collapse, a leading blank is kept", 79, {"  a   b"}, {" a b", ""}},
        WrapCase{"sibling runs join into one word", 79, {"ab", "cd"}, {"abcd", ""}},
        WrapCase{"the row ends between runs that do not fit", 20, {X(18), "abc"},
                 {X(18), "abc", ""}},
        WrapCase{"a long word is cut into rows of w", 20, {X(45)}, {X(20), X(20), X(5), ""}},
        WrapCase{"a long word after text starts on a row of its own", 20, {"ab " + X(45)},
                 {"ab ", X(20), X(20), X(5), ""}},
        // Rooms of 16 or less with 16 bytes of text ahead: the narrow cell's way to its blank.
        WrapCase{"a narrow row takes the words up to the last blank within it", 5,
                 {"aaa bbb ccc ddd eee fff ggg hhh iii"},
                 {"aaa ", "bbb ", "ccc ", "ddd ", "eee ", "fff ", "ggg ", "hhh ", "iii", ""}},
        WrapCase{"a narrow row of several words", 9, {"aa bb cc dd ee ff gg hh ii jj"},
                 {"aa bb cc ", "dd ee ff ", "gg hh ii ", "jj", ""}},
        WrapCase{"a room of 16 holding no blank cuts the word", 16, {X(16) + "y " + X(20)},
                 {X(16), "y ", X(16), X(4), ""}}));

TEST_F(Rendering, SpaceNodesAddOneBlankOnlyAfterText) {
  EXPECT_EQ(Render(Doc({S(), T("a"), S(), S(), T("b")})), Lines({"a  b", ""}));
}

TEST_F(Rendering, RightAlignmentEndsAtTheRightColumn) {
  EXPECT_EQ(RenderWith([](RenderState& s) {
              s.Align = AlignRight;
              AddText(s, "abc");
            }),
            Lines({B(76) + "abc", ""}));
}

TEST_F(Rendering, CentringPutsTheOddBlankOnTheRight) {
  EXPECT_EQ(RenderWith([](RenderState& s) {
              s.Align = AlignCenter;
              AddText(s, "abcdefghij");
              FlushPending(s);
              Ring.LeftCol = 4;
              Ring.RightCol = 75;
              AddText(s, "abcdefghijk");
            }),
            Lines({B(34) + "abcdefghij", B(34) + "abcdefghijk", ""}));
}

TEST_F(Rendering, RightRowOneBlankTooLongKeepsItsFirstCharacter) {
  Options.RightMargin = 20;
  EXPECT_EQ(RenderWith([](RenderState& s) {
              s.Align = AlignRight;
              AddText(s, (X(10) + " " + X(9) + " z").c_str());
            }),
            Lines({X(10) + " " + X(9) + " ", B(19) + "z", ""}));
}

TEST_F(Rendering, CentringOfAnOverlongRowTruncatesTowardZero) {
  // (20 - 23) div 2 is -1, not -2: the text starts one position left of the text area.
  EXPECT_EQ(RenderWith([](RenderState& s) {
              Ring.LeftCol = 4;
              Ring.RightCol = 24;
              s.Align = AlignCenter;
              s.Pending = MakeStr255(X(23, 'c'));
              FlushPending(s);
            }),
            Lines({B(3) + X(23, 'c'), ""}));
}

TEST_F(Rendering, ParagraphsSkipARowEachTime) {
  EXPECT_EQ(Render(Doc({N(KindP), T("a"), N(KindP), N(KindP), T("b")})),
            Lines({"", "a", "", "", "b", ""}));
}

TEST_F(Rendering, HeadingsGetOneBlankLineAfterText) {
  EXPECT_EQ(Render(Doc({N(KindH1, {T("A")}), N(KindH1 + 1, {T("B")}), N(KindP),
                        N(KindH1, {T("C")})})),
            Lines({"A", "", "B", "", "C", ""}));
}

TEST_F(Rendering, HeadingAfterARuleGetsABlankLine) {
  EXPECT_EQ(Render(Doc({N(KindHr), N(KindH1, {T("A")})})), Lines({X(79, '-'), "", "A", ""}));
}

TEST_F(Rendering, RulesFillTheTextArea) {
  EXPECT_EQ(Render(Doc({T("a"), N(KindHr), N(KindBlockquote, {N(KindHr)})})),
            Lines({"a", X(79, '-'), "", B(4) + X(71, '-'), ""}));
}

TEST_F(Rendering, BreakWithNothingWaitingEndsNoRow) {
  EXPECT_EQ(Render(Doc({T("a"), N(KindBr), N(KindBr), T("b")})), Lines({"a", "b", ""}));
}

TEST_F(Rendering, TitleNeverReachesTheFile) {
  EXPECT_EQ(Render(Doc({N(KindTitle, {T("Title")}), T("body")})), Lines({"body", ""}));
}

TEST_F(Rendering, BulletedListAtTheStart) {
  EXPECT_EQ(Render(Doc({N(KindUl, {N(KindLi), T("one"), N(KindLi), T("two")}), T("after")})),
            Lines({"    * one", "    * two", "after", ""}));
}

TEST_F(Rendering, ListAfterTextGetsABlankLine) {
  EXPECT_EQ(Render(Doc({T("x"), N(KindUl, {N(KindLi), T("y")})})),
            Lines({"x", "", "    * y", ""}));
}

TEST_F(Rendering, NumberedListsNestAndGoOnCounting) {
  EXPECT_EQ(Render(Doc({N(KindOl, {N(KindLi), T("a"), N(KindUl, {N(KindLi), T("b")}),
                                   N(KindLi), T("c")})})),
            Lines({"   1. a", B(10) + "* b", "   2. c", ""}));
}

TEST_F(Rendering, TenthMarkerStartsOnePositionFurtherLeft) {
  std::vector<DocNode*> items;
  for (int i = 0; i < 10; ++i) {
    items.push_back(N(KindLi));
    items.push_back(T("i"));
  }
  std::string expected;
  for (int i = 1; i <= 9; ++i) expected += "   " + std::to_string(i) + ". i\r\n";
  expected += "  10. i\r\n\r\n";
  EXPECT_EQ(Render(Doc({NV(KindOl, items)})), expected);
}

TEST_F(Rendering, DefinitionListIndentsDefinitions) {
  EXPECT_EQ(Render(Doc({N(KindDl, {N(KindDt), T("term"), N(KindDd), T("def")}), T("after")})),
            Lines({"term", "    def", "after", ""}));
}

TEST_F(Rendering, QuotationNestedTwice) {
  EXPECT_EQ(Render(Doc({N(KindBlockquote, {T("a"), N(KindBlockquote, {T(X(61) + " b")})})})),
            Lines({B(4) + "a", "", B(8) + X(61) + " b", ""}));
  // Positions 9 to 71: 63 characters and the blank fill the row, so "b" wraps.
  EXPECT_EQ(Render(Doc({N(KindBlockquote, {N(KindBlockquote, {T(X(63) + " bb")})})})),
            Lines({B(8) + X(63) + " ", B(8) + "bb", ""}));
}

TEST_F(Rendering, CenterCentresEveryRow) {
  EXPECT_EQ(Render(Doc({N(KindCenter, {T("abcdefghij"), N(KindP), T("ab")}), T("left")})),
            Lines({B(34) + "abcdefghij", "", B(38) + "ab", "left", ""}));
}

TEST_F(Rendering, PreformattedRowsHoldWidthPlusOne) {
  EXPECT_EQ(Render(Doc({N(KindPre, {T(X(80)), N(KindBr), T(X(81, 'y')), N(KindBr)})})),
            Lines({X(80), X(80, 'y'), "y", ""}));
}

TEST_F(Rendering, PreformattedKeepsBlanksAndIgnoresParagraphs) {
  EXPECT_EQ(Render(Doc({T("x"), N(KindPre, {T("  a  b"), N(KindBr), N(KindP), N(KindBr),
                                            T("c")}),
                        T("d")})),
            Lines({"x", "", "  a  b", "cd", ""}));
}

TEST_F(Rendering, ExactlyOneRingOfRowsIsWrittenByTheDrain) {
  std::vector<DocNode*> nodes;
  std::string expected;
  for (int i = 1; i <= 127; ++i) {
    nodes.push_back(T("w" + std::to_string(i)));
    nodes.push_back(N(KindBr));
    expected += "w" + std::to_string(i) + "\r\n";
  }
  expected += "\r\n";
  EXPECT_EQ(Render(NV(KindBody, nodes)), expected);
}

TEST_F(Rendering, MoreThanOneRingOfRowsIsWrittenInOrder) {
  std::vector<DocNode*> nodes;
  std::string expected;
  for (int i = 1; i <= 300; ++i) {
    nodes.push_back(T("w" + std::to_string(i)));
    nodes.push_back(N(KindBr));
    expected += "w" + std::to_string(i) + "\r\n";
  }
  expected += "\r\n";
  EXPECT_EQ(Render(NV(KindBody, nodes)), expected);
}

// Rows of every length from 1 to 140 leave the ring, some moved out short and some whole;
// then rows that write only their last position reuse the same ring rows, which must have
// been blanked as far as the rows before them reached.
TEST_F(Rendering, RowsOfEveryLengthLeaveTheRingWholeAndBlankBehindThem) {
  Options.RightMargin = 140;
  std::vector<DocNode*> nodes;
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string word(static_cast<size_t>(1 + i * 53 % 140), static_cast<char>('a' + i % 26));
    nodes.push_back(T(word));
    nodes.push_back(N(KindBr));
    expected += word + "\r\n";
  }
  nodes.push_back(WithParam(N(KindP), "ALIGN", "RIGHT"));
  expected += "\r\n";
  for (int i = 0; i < 300; ++i) {
    nodes.push_back(T("x"));
    nodes.push_back(N(KindBr));
    expected += B(139) + "x\r\n";
  }
  expected += "\r\n";
  EXPECT_EQ(Render(Doc({NV(KindBody, nodes)})), expected);
}

// The same inside a table row: every row leaves the ring when the ring comes round to it, and
// is blanked for the row that reuses it.
TEST_F(Rendering, RowsOfEveryLengthInATableRowLeaveTheRingBlankBehindThem) {
  std::string expected;
  const std::string out = RenderWith([&](RenderState& s) {
    Table.RowTop = Ring.CurRow;
    Ring.LeftCol = 0;
    Ring.RightCol = RowCells;
    for (int i = 0; i < 300; ++i) {
      const std::string word(static_cast<size_t>(1 + i * 53 % 140), static_cast<char>('a' + i % 26));
      std::memcpy(s.Pending.Chars, word.data(), word.size());
      s.Pending.Len = static_cast<uint8_t>(word.size());
      FlushPending(s);
      expected += word + "\r\n";
    }
    s.Align = AlignRight;
    for (int i = 0; i < 300; ++i) {
      s.Pending.Chars[0] = 'x';
      s.Pending.Len = 1;
      FlushPending(s);
      expected += B(RowCells - 1) + "x\r\n";
    }
    Table.RowTop = 0;
  });
  EXPECT_EQ(out, expected + "\r\n");
}

// A blank line looks at the text of the row above: its text, blanks among it, and the cells
// past its end, which are blank, against columns that take in all, some or none of it.
TEST_F(Rendering, BlankLineLooksAtTheTextOfTheRowAbove) {
  const int starts[] = {1, 2, 17, 40, 79, 100, 140};
  const int lengths[] = {1, 2, 3, 16, 40, 80};
  const int lefts[] = {-5, 0, 1, 10, 39, 40, 41, 90, 139, 140, 150};
  const int rights[] = {0, 5, 40, 79, 139, 140, 200};
  for (const int start : starts)
    for (const int n : lengths) {
      if (start + n - 1 > RowCells) continue;
      std::string text;
      for (int i = 0; i < n; ++i) text += i % 3 == 1 ? ' ' : static_cast<char>('a' + i % 26);
      for (const int left : lefts)
        for (const int right : rights) {
          bool seen = false;  // a character of the text between the columns
          for (int p = left < 1 ? 1 : left; p <= right && p <= RowCells; ++p)
            if (p >= start && p < start + n && text[static_cast<size_t>(p - start)] != ' ') seen = true;
          const std::string out = RenderWith([&](RenderState& s) {
            Ring.LeftCol = static_cast<uint16_t>(start - 1);
            Ring.RightCol = RowCells;
            std::memcpy(s.Pending.Chars, text.data(), text.size());
            s.Pending.Len = static_cast<uint8_t>(n);
            FlushPending(s);
            Ring.LeftCol = static_cast<uint16_t>(left);
            Ring.RightCol = static_cast<uint16_t>(right);
            EnsureBlankLine(s);
            PutCells(1, "#", 1);
            AdvanceRow(s);
          });
          const std::string row = B(static_cast<size_t>(start - 1)) + text;
          ASSERT_EQ(out, seen ? Lines({row, "", "#", ""}) : Lines({row, "#", ""})) << start << " " << n << " " << left << " " << right;
        }
    }
}

// A row of text stays the row above the top of a table row that starts after it until the
// ring comes round to it: then the ring row holds the row that reused it, as the blank line
// sees it.
TEST_F(Rendering, RowAboveATableRowIsTheTextUntilTheRingComesRoundToIt) {
  struct Case {
    int below;    // rows the table row fills below its top before it goes back up
    int lastAt;   // the position written on the row it ends on, 0 for none
    bool blankLine;
  };
  const Case cases[] = {{126, 0, true}, {126, 1, true}, {126, 140, true},
                        {127, 0, false}, {127, 1, true}, {127, 140, false}};
  for (const Case& c : cases) {
    const std::string out = RenderWith([&](RenderState& s) {
      std::memcpy(s.Pending.Chars, "text", 4);
      s.Pending.Len = 4;
      FlushPending(s);
      const uint16_t top = Ring.CurRow;
      const uint64_t topLine = Ring.CurLine;
      Table.RowTop = top;
      Table.RowTopLine = topLine;
      for (int i = 0; i < c.below; ++i) {
        PutCells(RowCells, "|", 1);
        AdvanceRow(s);
      }
      if (c.lastAt != 0) PutCells(c.lastAt, "*", 1);
      const uint16_t bottom = Ring.CurRow;
      const uint64_t bottomLine = Ring.CurLine;
      Ring.CurRow = top;  // as the next cell of the row starts
      Ring.CurLine = topLine;
      EnsureBlankLine(s);
      PutCells(1, "#", 1);
      Ring.CurRow = bottom;
      Ring.CurLine = bottomLine;
      Table.RowTop = 0;
      Table.RowTopLine = 0;
    });
    std::string expected = "text\r\n";
    for (int i = 0; i < c.below; ++i)
      expected += (i == (c.blankLine ? 1 : 0) ? "#" + B(RowCells - 2) : B(RowCells - 1)) + "|\r\n";
    expected += (c.lastAt == 0 ? "" : B(static_cast<size_t>(c.lastAt - 1)) + "*") + "\r\n";
    EXPECT_EQ(out, expected) << c.below << " " << c.lastAt;
  }
}

TEST_F(Rendering, ManyDocumentsInOneProcessStartAfresh) {
  Options.LeftMargin = 3;
  EXPECT_EQ(Render(Doc({N(KindUl, {N(KindLi), T("a")}), N(KindDd), T("b")})),
            Lines({B(7) + "* a", B(4) + "b", ""}));
  Options.LeftMargin = 0;
  EXPECT_EQ(Render(Doc({T("c")})), Lines({"c", ""}));
}

// --- what the layout leaves open: every choice stays on the row and keeps the text ---------

TEST_F(Rendering, NoWidthGivesOneCharacterPerRow) {
  // Ten quotations take 80 positions: LeftCol 40, RightCol 39.
  DocNode* inner = T("Hi there");
  for (int i = 0; i < 10; ++i) inner = N(KindBlockquote, {inner});
  EXPECT_EQ(Render(Doc({inner})), Lines({B(40) + "H", B(40) + "i ", B(40) + "t", B(40) + "h",
                                         B(40) + "e", B(40) + "r", B(40) + "e", ""}));
}

TEST_F(Rendering, NoWidthInPreformattedTextAlsoMakesProgress) {
  // The rule adds nothing where there is no width; it only ends the waiting row.
  DocNode* inner = N(KindBlockquote, {N(KindPre, {T("ab")}), N(KindHr)});
  for (int i = 0; i < 9; ++i) inner = N(KindBlockquote, {inner});
  EXPECT_EQ(Render(Doc({inner})), Lines({B(40) + "a", B(40) + "b", ""}));
}

TEST_F(Rendering, MarkersThatDoNotFitAreClipped) {
  std::vector<DocNode*> items;
  for (int i = 0; i < 10000; ++i) {
    items.push_back(N(KindLi));
    items.push_back(T("x"));
  }
  std::string expected;
  for (int i = 1; i < 10000; ++i) {
    const std::string marker = std::to_string(i) + ".";
    expected += B(5 - marker.size()) + marker + " x\r\n";
  }
  expected += "0000. x\r\n\r\n";  // "10000." would start at position 0
  EXPECT_EQ(Render(Doc({NV(KindOl, items)})), expected);
  // An item outside any list at the left margin has no room for its bullet.
  EXPECT_EQ(Render(Doc({N(KindLi), T("a")})), Lines({"a", ""}));
}

TEST_F(Rendering, DefinitionOutsideADefinitionListMovesTheColumnBelowZero) {
  // The DD sets LeftCol to 4; the list's exit takes 6 from that: -2, so text starts at 1 and
  // the words of a row take 81 positions.
  EXPECT_EQ(Render(Doc({N(KindUl, {N(KindLi), T("a"), N(KindDd), T("b")}), T("c " + X(77)),
                        T(" d e")})),
            Lines({"    * a", "    b", "c " + X(77) + " d ", "e", ""}));
}

TEST_F(Rendering, MarginsAtTheEndOfTheRowStayOnIt) {
  // Items without text put the nested markers on one row; the fourth marker (143) and the
  // text of the innermost list (from 145, one character per row) fall past the row.
  Options.LeftMargin = 120;
  Options.RightMargin = 140;
  DocNode* lists = T("deep");
  for (int i = 0; i < 4; ++i) lists = N(KindUl, {N(KindLi), lists});
  EXPECT_EQ(Render(Doc({T(X(20)), N(KindP), lists, N(KindHr)})),
            Lines({B(120) + X(20), "", B(124) + "*" + B(5) + "*" + B(5) + "*", "", "", "",
                   B(120) + X(20, '-'), ""}));
}

TEST_F(Rendering, MillionNestedBlocksRenderWithoutRecursion) {
  constexpr int depth = 1000000;
  const TagKind kinds[] = {KindUnknown, KindUl, KindBlockquote};
  const std::string expected[] = {Lines({"deep", ""}), Lines({"deep", ""}),
                                  Lines({"", "", "", "", ""})};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Render(NestedChain(depth, kinds[k], "deep")), expected[k]) << "kind " << int{kinds[k]};
  }
}

TEST_F(Rendering, MillionNestedMixedBlocksStayOnTheRow) {
  constexpr int depth = 1000000;
  const TagKind kinds[] = {KindCenter, KindOl, KindPre, KindDl,   KindBlockquote, KindTr,
                           KindTd,     KindH1, KindUl,  KindDd,   KindTh};
  const std::string text = "some words here";
  DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  DocNode* parent = root;
  DocNode* last = nullptr;
  for (int i = 0; i < depth; ++i) {
    const TagKind kind = kinds[i % 11];
    DocNode* node = NewDocNode(kind, 0, nullptr, 0, kind != KindDd, false);
    AppendChild(*parent, last, *node);
    if (kind == KindDd) {  // a mark, so the next node is its sibling and renders after it
      last = node;
    } else {
      parent = node;
      last = nullptr;
    }
  }
  AppendChild(*parent, last, *NewDocNode(KindText, 0, text.data(), text.size(), false, false));
  const std::string out = Render(root->FirstChild());
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
  size_t start = 0;
  for (size_t end = out.find("\r\n"); end != std::string::npos; end = out.find("\r\n", start)) {
    ASSERT_LE(end - start, 140u);
    start = end + 2;
  }
  EXPECT_EQ(start, out.size());
}

// The reader marks text without two blanks in a row, and the renderer takes such text by
// faster paths; marked or not, the same text must lay out the same. Generated paragraphs of
// words from 1 to 90 characters, blanks at either end, bold words and spaces between runs,
// at widths from 1 to 140 and in a cell wider than Pending, aligned left, right and centred.
TEST_F(Rendering, MarkedTextLaysOutAsUnmarkedText) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 90; ++round) {
    Options.LeftMargin = static_cast<uint16_t>(next(20));
    Options.RightMargin = static_cast<uint16_t>(Options.LeftMargin + 1 + next(140 - Options.LeftMargin));
    std::vector<std::string> runs;
    for (uint32_t r = 0, count = 1 + next(12); r < count; ++r) {
      std::string run = next(3) == 0 ? " " : "";
      for (uint32_t w = 0, words = next(25); w < words; ++w) {
        if (w > 0) run += ' ';
        run += X(1 + (next(8) == 0 ? next(90) : next(9)), static_cast<char>('a' + next(26)));
      }
      if (next(3) == 0) run += ' ';
      if (!run.empty()) runs.push_back(run);
    }
    auto build = [&](bool marked) {
      std::vector<DocNode*> nodes;
      for (size_t i = 0; i < runs.size(); ++i) {
        DocNode* text = T(runs[i]);
        if (marked) text->Layout = static_cast<uint8_t>(text->Layout | DocNode::Collapsed);
        nodes.push_back(i % 3 == 1 ? N(TagKind{22}, {text}) : text);  // 22: B
        if (i % 4 == 2) nodes.push_back(S());
      }
      // A cell wider than Pending: rows of 255, a blank at the end of a full Pending dropped,
      // words cut at 255.
      if (round % 10 == 9) {
        nodes.insert(nodes.begin(), T(X(300, 'z') + " " + X(254, 'y') + " " + X(255, 'w')));
        if (marked) nodes.front()->Layout = static_cast<uint8_t>(nodes.front()->Layout | DocNode::Collapsed);
        return NV(KindBody, {N(KindTable, {N(KindTr, {NV(KindTd, nodes)})})});
      }
      // Under right and centre alignment a blank left at a row's end moves the row.
      static const char* const aligns[] = {nullptr, "RIGHT", "CENTER"};
      const char* align = aligns[round % 3];
      if (align == nullptr) return NV(KindBody, nodes);
      return NV(KindBody, {WithParam(NV(KindP, nodes), "ALIGN", align)});
    };
    const std::string plain = Render(build(false));
    EXPECT_EQ(Render(build(true)), plain) << "round " << round;
  }
}

// Short marked runs take the walk's own path, which stores a run whole in fixed-size moves:
// runs of every length from 1 to 80 (blanks inside and at either end), joined at every fill
// of Pending up to its 255 characters, at widths of a narrow row, the default row and a cell
// wider than Pending, lay out as the same runs unmarked.
TEST_F(Rendering, ShortMarkedRunsLayOutAsUnmarkedRuns) {
  for (int widthCase = 0; widthCase < 4; ++widthCase) {
    Options.LeftMargin = 0;
    Options.RightMargin = static_cast<uint16_t>(widthCase == 0 ? 7 : widthCase == 1 ? 31 : 79);
    std::vector<std::string> runs;
    for (size_t round = 0; round < 3; ++round) {
      for (size_t length = 1; length <= 80; ++length) {
        std::string run;
        for (size_t i = 0; i < length; ++i) {
          const bool blank = (i + round) % (3 + round + length % 5) == 2 && (i == 0 || run.back() != ' ');
          run += blank ? ' ' : static_cast<char>('a' + (i + length) % 26);
        }
        runs.push_back(run);
      }
    }
    auto build = [&](bool marked) {
      std::vector<DocNode*> nodes;
      for (const std::string& run : runs) {
        DocNode* text = T(run);
        if (marked) text->Layout = static_cast<uint8_t>(text->Layout | DocNode::Collapsed);
        nodes.push_back(text);
      }
      if (widthCase < 3) return NV(KindBody, nodes);
      // A column wider than Pending: rows of up to 255 characters.
      nodes.insert(nodes.begin(), T(X(300, 'z') + " "));
      return NV(KindBody, {N(KindTable, {N(KindTr, {NV(KindTd, nodes)})})});
    };
    const std::string plain = Render(build(false));
    EXPECT_EQ(Render(build(true)), plain) << "width case " << widthCase;
  }
}

// Ending a row places Pending by moves of a fixed size where nothing is written from its
// first position on, and cell by cell elsewhere: at every alignment, lengths on either side
// of the moves' sizes, starts from the row's left end to past its right end and cells
// written before it (left of the start, at it, right of it), the row holds what it held and
// Pending where its alignment puts it, clipped to the row, and nothing of what lies in
// Pending past its length, up to its last cell. Inside a table row the row is written over
// afterwards at its last cell, so that the whole row is seen; outside, the next row takes
// that mark, and both rows must be whole.
TEST_F(Rendering, EndingARowPlacesPendingOverWhatTheRowHolds) {
  const uint8_t aligns[] = {AlignLeft, AlignRight, AlignCenter};
  const int lengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 79, 80, 81, 140, 141, 255};
  const int lefts[] = {-3, 0, 1, 15, 16, 17, 31, 32, 33, 59, 60, 61, 100, 139, 140};
  const int widths[] = {0, 20, 79, 200};
  const int marks[] = {0, -1, 1, 2, 30};  // none, or one cell that far from the start
  for (const bool inTableRow : {true, false})
    for (const uint8_t align : aligns)
      for (const int n : lengths)
        for (const int left : lefts)
          for (const int width : widths)
            for (const int mark : marks) {
              int first = align == AlignRight ? left + width - n + 1
                          : align == AlignCenter ? left + 1 + (width - n) / 2 : left + 1;
              if (first < 1) first = 1;
              std::string row(RowCells, ' ');
              const int markAt = first + mark;
              const bool marked = mark != 0 && markAt >= 1 && markAt <= RowCells;
              if (marked) row[static_cast<size_t>(markAt - 1)] = '#';
              std::string text;
              for (int i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
              for (int i = 0; i < n && first + i <= RowCells; ++i) row[static_cast<size_t>(first + i - 1)] = text[static_cast<size_t>(i)];
              std::string expected;
              if (inTableRow) {
                row.back() = '|';  // written afterwards, so the whole row is seen
                expected = Lines({row, ""});
              } else {
                row.erase(row.find_last_not_of(' ') + 1);
                expected = Lines({row, B(RowCells - 1) + "|", ""});
              }
              const std::string out = RenderWith([&](RenderState& s) {
                if (inTableRow) Table.RowTop = Ring.CurRow;
                Ring.LeftCol = static_cast<uint16_t>(left);
                Ring.RightCol = static_cast<uint16_t>(left + width);
                if (marked) PutCells(markAt, "#", 1);
                s.Align = align;
                std::memset(s.Pending.Chars, '!', sizeof s.Pending.Chars);  // what lies past the length
                std::memcpy(s.Pending.Chars, text.data(), text.size());
                s.Pending.Len = static_cast<uint8_t>(n);
                FlushPending(s);
                if (inTableRow) Ring.CurRow = PrevRow(Ring.CurRow);
                PutCells(RowCells, "|", 1);
                AdvanceRow(s);
                Table.RowTop = 0;
              });
              ASSERT_EQ(out, expected) << inTableRow << " " << int{align} << " " << n << " " << left << " "
                                       << width << " " << mark;
            }
}

// A run of the tree is read in fixed-size loads past its end only where the arena's committed
// space holds them: a run whose node ends the committed space, of every length up to past
// those loads, renders as it stands (a load past that space would end the run).
TEST_F(Rendering, RunAtTheEndOfTheArenaRendersWhole) {
  for (size_t length = 1; length <= 80; ++length) {
    ArenaReset();
    std::string run;
    for (size_t i = 0; i < length; ++i) run += i % 4 == 3 ? ' ' : static_cast<char>('a' + i % 26);
    DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
    const size_t node = (sizeof(DocNode) + length + 1 + ArenaAlignment - 1) & ~(ArenaAlignment - 1);
    ArenaAlloc(static_cast<size_t>(ArenaFree.Limit - ArenaFree.Next) - node);
    DocNode* text = T(run);
    ASSERT_EQ(reinterpret_cast<char*>(text) + node, ArenaFree.Limit) << length;
    text->Layout = static_cast<uint8_t>(text->Layout | DocNode::Collapsed);
    AppendChild(*root, nullptr, *text);
    EXPECT_EQ(Render(root->FirstChild()), Lines({run, ""})) << length;
  }
  ArenaReset();
}

// Every range the models' fill of a row can be given, clipped to positions 1 to 140: exactly
// those cells get the character, and the row's end is the last of them.
TEST(FillCells, FillsExactlyThePositionsAsked) {
  ResetRing();
  for (int64_t first = -2; first <= 142; ++first) {
    for (int64_t last = first - 1; last <= 142; ++last) {
      std::memset(&RowAt(Ring.CurRow), 0, sizeof(RingRow));
      Ring.RowEnd[Ring.CurRow - 1] = 0;
      FillCells(first, last, 'x');
      std::string expected(RowCells, '\0');
      for (int64_t p = 1; p <= RowCells; ++p)
        if (p >= first && p <= last) expected[static_cast<size_t>(p - 1)] = 'x';
      ASSERT_EQ(std::string(RowAt(Ring.CurRow).Cells, RowCells), expected) << first << " " << last;
      const int64_t length = last < 1 || first > last || first > RowCells ? 0 : (last > RowCells ? RowCells : last);
      ASSERT_EQ(Ring.RowEnd[Ring.CurRow - 1], length) << first << " " << last;
    }
  }
  ResetRing();
}

}  // namespace
