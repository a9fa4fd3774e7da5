// The shared helpers: counted strings, folding, numbers, the arena. File names have a file
// of tests for each platform (FileNamesPosixTest.cpp, FileNamesWin32Test.cpp).
#include <gtest/gtest.h>

#include "common/Common.h"

namespace {

TEST(Str255, BuildingCutsAt255) {
  const std::string long300(300, 'x');
  Str255 s = MakeStr255(long300);
  EXPECT_EQ(s.Len, 255);
  Append(s, "more");
  EXPECT_EQ(s.Len, 255);
  EXPECT_EQ(View(s), std::string(255, 'x'));
}

TEST(UpperText, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(View(UpperText(MakeStr255("abz{`@AZ\xe4\x81"))), "ABZ{`@AZ\xe4\x81");
  EXPECT_EQ(UpperText(std::string(300, 'a')), std::string(300, 'A'));
  EXPECT_TRUE(EqualFolded("Href", "hREF"));
  EXPECT_FALSE(EqualFolded("\xe4", "\xc4"));  // no folding above 127
  EXPECT_FALSE(EqualFolded("HREF", "HREFX"));
}

TEST(Numbers, MaxLongAndIntToText) {
  EXPECT_EQ(MaxLong(-5, 3), 3);
  EXPECT_EQ(MaxLong(7, 7), 7);
  EXPECT_EQ(MaxLong(INT32_MIN, INT32_MIN + 1), INT32_MIN + 1);
  EXPECT_EQ(View(IntToText(0)), "0");
  EXPECT_EQ(View(IntToText(10000)), "10000");
  EXPECT_EQ(View(IntToText(-42)), "-42");
  EXPECT_EQ(View(IntToText(INT32_MIN)), "-2147483648");
}

TEST(PadRight, CutsOrFills) {
  EXPECT_EQ(View(PadRight(MakeStr255("<P>"), 12)), "<P>         ");
  EXPECT_EQ(View(PadRight(MakeStr255("<BLOCKQUOTE>x"), 12)), "<BLOCKQUOTE>");
  EXPECT_EQ(View(PadRight(MakeStr255("abc"), 0)), "");
}

TEST(Arena, TextsAreZeroTerminatedCopies) {
  const char source[] = "hello world";
  CText t = ArenaText(source, 5);
  EXPECT_STREQ(t, "hello");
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
