// The console window's logic that needs no display: rows of the scroll-back, code page 437,
// the titles and the scroll arithmetic.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <vector>

#include "window/Window.h"

namespace {

std::vector<std::string> Rows(const ScrollBack& back) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < RowCount(back); ++i) rows.emplace_back(RowText(back, i));
  return rows;
}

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
  EXPECT_EQ(RowsOf({"a\r\r\n"}), RowList({"a\r", ""}));
  EXPECT_EQ(RowsOf({"a\r", "b"}), RowList({"a\rb"}));
}

TEST(WindowScrollBack, SettlingShowsAWaitingCr) {
  ScrollBack back;
  ResetScrollBack(back);
  AppendToScrollBack(back, "end\r");
  SettleScrollBack(back);
  EXPECT_EQ(Rows(back), RowList({"end\r"}));
  SettleScrollBack(back);  // only once
  AppendToScrollBack(back, "\n");
  EXPECT_EQ(Rows(back), RowList({"end\r\n"}));
}

TEST(WindowScrollBack, AFullRowGoesOnOnlyWhenMoreComes) {
  const std::string full(ConsoleColumns, 'x');
  EXPECT_EQ(RowsOf({full}), RowList({full}));
  EXPECT_EQ(RowsOf({full + "\r\n"}), RowList({full, ""}));
  EXPECT_EQ(RowsOf({full + "y"}), RowList({full, "y"}));
  EXPECT_EQ(RowsOf({full + full + "\r\nz"}), RowList({full, full, "z"}));
  EXPECT_EQ(RowsOf({full + "\r"}), RowList({full}));
  EXPECT_EQ(RowsOf({full + "\r", "y"}), RowList({full, "\ry"}));
}

TEST(WindowScrollBack, EveryByteButTheLineEndsIsKept) {
  // A mixture of every byte value, CR LF pairs, lone CRs and long lines, in writes of odd sizes.
  std::string written;
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const uint32_t pick = (seed >> 16) % 300;
    if (pick < 256) written.push_back(static_cast<char>(pick));
    else if (pick < 280) written += "\r\n";
    else written.push_back('\r');
  }
  ScrollBack back;
  ResetScrollBack(back);
  for (size_t at = 0; at < written.size();) {
    const size_t n = std::min<size_t>(1 + at % 97, written.size() - at);
    AppendToScrollBack(back, std::string_view(written).substr(at, n));
    at += n;
  }
  SettleScrollBack(back);

  std::string expected;
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') ++i;
    else expected.push_back(written[i]);
  }
  std::string cells;
  for (size_t row = 0; row < RowCount(back); ++row) {
    EXPECT_LE(RowText(back, row).size(), ConsoleColumns) << "row " << row;
    cells += RowText(back, row);
  }
  EXPECT_EQ(cells.size(), expected.size());
  EXPECT_TRUE(cells == expected);
}

TEST(WindowScrollBack, ResetForgetsEverything) {
  ScrollBack back;
  ResetScrollBack(back);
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
  const Case cases[] = {
      {0, 1, 25, 0},      {-5, 100, 25, 0},   {10, 100, 25, 10},  {75, 100, 25, 75},
      {76, 100, 25, 75},  {INT64_MAX, 100, 25, 75}, {3, 10, 25, 0}, {1, 26, 25, 1},
      {2, 26, 25, 1},     {0, 0, 25, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampTopRow(c.Wanted, c.Rows, c.Page), c.Top)
        << c.Wanted << " of " << c.Rows << " rows, page " << c.Page;
}

TEST(WindowCodePage, ControlBytesAndBoxCharactersShowAsTheDosConsoleDoes) {
  struct Case {
    uint8_t Byte;
    char32_t Shown;
  };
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
  for (int b = 1; b < 256; ++b) {
    const char32_t c = Cp437CodePoint(static_cast<uint8_t>(b));
    EXPECT_GE(static_cast<uint32_t>(c), 0x20u) << "byte " << b << " must be visible";
    for (char32_t s : seen) EXPECT_NE(static_cast<uint32_t>(s), static_cast<uint32_t>(c)) << b;
    seen.push_back(c);
  }
}

// The C library's own code page 437 converter is an independent account of bytes 128 to 255
// (it keeps 0 to 31 and 127 as control codes, which the console shows as pictures).
TEST(WindowCodePage, HighBytesEncodeAsTheCLibraryDecodesThem) {
  const iconv_t toCp437 = iconv_open("CP437", "UTF-8");
  ASSERT_NE(toCp437, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP437 converter";
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    std::string utf8;
    AppendCp437Utf8(utf8, static_cast<uint8_t>(b));
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char out[4] = {};
    char* outAt = out;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(toCp437, &in, &inLeft, &outAt, &outLeft), static_cast<size_t>(-1))
        << "byte " << b;
    EXPECT_EQ(outAt - out, 1) << "byte " << b;
    EXPECT_EQ(static_cast<uint8_t>(out[0]), b) << "byte " << b;
  }
  iconv_close(toCp437);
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
  EXPECT_EQ(utf8(0x00), " ");
}

TEST(WindowTitles, OwnTitleIsTheLastComponentOfTheProgramFile) {
  EXPECT_EQ(ProgramTitle("/usr/bin/brevantw"), "brevantw");
  EXPECT_EQ(ProgramTitle("brevantw"), "brevantw");
  EXPECT_EQ(ProgramTitle("./build dir/BrevantW.bin"), "BrevantW.bin");
  EXPECT_EQ(ProgramTitle(""), "");
  const std::string own = OwnProgramPath();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.front(), '/');
  EXPECT_EQ(ProgramTitle(own), "unit_tests");
}

TEST(WindowTitles, InactiveTitleWrapsTheOwnTitle) {
  EXPECT_EQ(InactiveTitle("brevantw"), "(Inactive brevantw)");
  EXPECT_EQ(InactiveTitle(""), "(Inactive )");
}

}  // namespace
