// The shared helpers: counted strings, folding, numbers, the arena, code page 437 in UTF-8.
// File names have a file
// of tests for each platform (FileNamesPosixTest.cpp, FileNamesWin32Test.cpp).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/Common.h"

namespace {

// Bytes past the limit are dropped without an error: 300 characters give Len 255, and appending
// four more to the full string leaves both Len and text as they were.
TEST(Str255, BuildingCutsAt255) {
  const std::string long300(300, 'x');
  Str255 s = MakeStr255(long300);
  EXPECT_EQ(s.Len, 255);
  Append(s, "more");
  EXPECT_EQ(s.Len, 255);
  EXPECT_EQ(View(s), std::string(255, 'x'));
}

TEST(UpperText, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(UpperText("abz{`@AZ\xe4\x81"), "ABZ{`@AZ\xe4\x81");
  EXPECT_EQ(UpperText(std::string(300, 'a')), std::string(300, 'A'));
  EXPECT_TRUE(EqualFolded("Href", "hREF"));
  EXPECT_FALSE(EqualFolded("\xe4", "\xc4"));  // no folding above 127
  EXPECT_FALSE(EqualFolded("HREF", "HREFX"));
}

TEST(Numbers, IntToText) {
  EXPECT_EQ(View(IntToText(0)), "0");
  EXPECT_EQ(View(IntToText(10000)), "10000");
  EXPECT_EQ(View(IntToText(-42)), "-42");
  EXPECT_EQ(View(IntToText(INT32_MIN)), "-2147483648");
}

TEST(PadRight, CutsOrFills) {
  EXPECT_EQ(View(PadRight(MakeStr255("<P>"), 12)), "<P>         ");
  // "<BLOCKQUOTE>" is exactly 12 characters wide, so the x in thirteenth place is cut and no blank
  // is added.
  EXPECT_EQ(View(PadRight(MakeStr255("<BLOCKQUOTE>x"), 12)), "<BLOCKQUOTE>");
  EXPECT_EQ(View(PadRight(MakeStr255("abc"), 0)), "");
}

TEST(Arena, RecordsAreAlignedAndReferencesRoundTrip) {
  void* a = ArenaAlloc(24);
  void* b = ArenaAlloc(24);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % ArenaAlignment, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(ArenaAt(RefOf(b)), b);
  EXPECT_EQ(RefOf(nullptr), 0u);
  EXPECT_EQ(ArenaAt(0), nullptr);
  // A request larger than a commit step is met in one piece.
  char* big = static_cast<char*>(ArenaAlloc(40u << 20));
  big[(40u << 20) - 1] = 1;
  EXPECT_EQ(ArenaAt(RefOf(big + 4)), big + 4);
}

}  // namespace

namespace {

std::string Utf8Of(std::string_view bytes) {
  std::string out(3 * bytes.size(), '\0');
  out.resize(EncodeCp437Utf8(bytes.data(), bytes.size(), out.data()));
  return out;
}

}  // namespace

// Blocks of sixteen bytes below 128 are moved whole: every length, and a higher byte at every
// place of a block, come out as the bytes encoded one at a time.
TEST(CodePage437, BlockMovesMatchTheByteByByteEncoding) {
  std::mt19937 random(437);
  for (size_t length = 0; length < 200; ++length) {
    for (int round = 0; round < 8; ++round) {
      std::string bytes(length, 'a');
      for (char& c : bytes) c = static_cast<char>(random() % 128);
      for (size_t i = 0; i < length; ++i)
        if (random() % (round + 2) == 0) bytes[i] = static_cast<char>(128 + random() % 128);
      std::string expected;
      for (const char c : bytes) expected += Utf8Of({&c, 1});
      ASSERT_EQ(Utf8Of(bytes), expected) << "length " << length << ", round " << round;
    }
  }
  std::string big(1 << 20, 'x');
  big[17] = '\xB3';
  big[big.size() - 1] = '\xDA';
  EXPECT_EQ(Utf8Of(big).size(), big.size() + 2 + 2);
}
