// The shared helpers: counted strings, folding, numbers, file-name resolution.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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

// A scratch directory that is the working directory for one test.
class FileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/brevant-names-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static void Touch(const std::string& name) { std::ofstream(name) << "x"; }
  std::filesystem::path dir_, old_;
};

TEST_F(FileNames, ResolvesEachComponentByFoldedCase) {
  std::filesystem::create_directory("docs.v2");
  Touch("docs.v2/Page.htm");
  EXPECT_EQ(ResolveName("DOCS.V2/PAGE.HTM"), "docs.v2/Page.htm");
  EXPECT_EQ(ResolveName("DOCS.V2/PAGE.TXT"), "docs.v2/PAGE.TXT");  // new files keep the spelling
  EXPECT_EQ(ResolveName("./DOCS.V2/../DOCS.V2/PAGE.HTM"), "./docs.v2/../docs.v2/Page.htm");
}

TEST_F(FileNames, ExactSpellingWinsOverFolded) {
  Touch("page.htm");
  Touch("PAGE.HTM");
  EXPECT_EQ(ResolveName("PAGE.HTM"), "PAGE.HTM");
}

TEST_F(FileNames, ExistsAdmitsDirectoriesAndWildcards) {
  Touch("page.htm");
  std::filesystem::create_directory("sub");
  EXPECT_TRUE(FileExists("PAGE.HTM"));
  EXPECT_TRUE(FileExists("SUB"));
  EXPECT_TRUE(FileExists("P*.HTM"));
  EXPECT_TRUE(FileExists("PAGE.H?M"));
  EXPECT_TRUE(FileExists("*"));
  EXPECT_FALSE(FileExists("PAGE.HTML"));
  EXPECT_FALSE(FileExists("Q*"));
  EXPECT_FALSE(FileExists("SUB/"));
  EXPECT_FALSE(FileExists("NOPE/PAGE.HTM"));
}

TEST_F(FileNames, AsWrittenThenUpperCasedThenFolded) {
  Touch("page.htm");
  Touch("Page.htm");
  Touch("PAGE.HTM");
  EXPECT_EQ(ResolveName("Page.htm"), "Page.htm");
  EXPECT_EQ(ResolveName("page.htm"), "page.htm");
  EXPECT_EQ(ResolveName("pAGE.htm"), "PAGE.HTM");
  std::filesystem::remove("PAGE.HTM");
  const std::string folded = ResolveName("pAGE.htm");
  EXPECT_TRUE(folded == "page.htm" || folded == "Page.htm") << folded;
  // Directories alike: the one spelled as written wins, then the file is found by folding.
  std::filesystem::create_directory("Docs");
  std::filesystem::create_directory("DOCS");
  Touch("Docs/page.htm");
  Touch("DOCS/page.htm");
  EXPECT_EQ(ResolveName("Docs/PAGE.HTM"), "Docs/page.htm");
  EXPECT_EQ(ResolveName("docs/PAGE.HTM"), "DOCS/page.htm");
  EXPECT_TRUE(FileExists("docs/PAGE.HTM"));
  EXPECT_TRUE(FileExists("DOCS/P*"));
  EXPECT_FALSE(FileExists("DOCS/Q*"));
}

TEST_F(FileNames, WhatIsNoDirectoryEndsTheResolution) {
  Touch("a.htm");
  std::filesystem::create_symlink("nowhere", "link");
  EXPECT_EQ(ResolveName("A.HTM/B.HTM"), "a.htm/B.HTM");
  EXPECT_EQ(ResolveName("LINK"), "link");  // a dangling link is an entry
  EXPECT_EQ(ResolveName("LINK/X/Y.HTM"), "link/X/Y.HTM");
  EXPECT_EQ(ResolveName("NOPE/A.HTM"), "NOPE/A.HTM");
  EXPECT_TRUE(FileExists("LINK"));
  EXPECT_FALSE(FileExists("A.HTM/B.HTM"));
  EXPECT_EQ(ResolveName("/"), "/");
  EXPECT_EQ(ResolveName(""), "");
}

TEST_F(FileNames, DeepAndLongNamesAreResolvedInOnePass) {
  // Every component is looked up from the directory before it: a name of a million
  // components costs its length, not its length squared.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "d/";
  std::filesystem::create_directories(deep);
  Touch(deep + "Page.htm");
  EXPECT_EQ(ResolveName(UpperText(deep + "Page.htm")), deep + "Page.htm");
  EXPECT_TRUE(FileExists(UpperText(deep + "Page.htm")));
  std::string huge;
  huge.reserve(2000010);
  for (int i = 0; i < 1000000; ++i) huge += "D/";
  huge += "X.HTM";
  // The first 300 components are found by folding, the rest stay as written.
  EXPECT_EQ(ResolveName(huge), deep + huge.substr(deep.size()));
  EXPECT_FALSE(FileExists(huge));
}

TEST_F(FileNames, SameFileFollowsResolution) {
  Touch("a.htm");
  EXPECT_TRUE(SameFile("A.HTM", "a.htm"));
  EXPECT_FALSE(SameFile("A.TXT", "A.HTM"));
}

}  // namespace

namespace {

std::string Utf8Of(std::string_view bytes) {
  std::string out(3 * bytes.size(), '\0');
  out.resize(EncodeCp437Utf8(bytes.data(), bytes.size(), out.data()));
  return out;
}

}  // namespace

// The C library's code page 437 converter is an independent account of the table; bytes
// below 128 (the CR LF of every line included) are written as they are.
TEST(CodePage437, EveryByteIsWrittenAsTheCLibraryDecodesIt) {
  const iconv_t fromCp437 = iconv_open("UTF-8", "CP437");
  ASSERT_NE(fromCp437, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP437 converter";
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    if (b < 128) {
      EXPECT_EQ(Utf8Of({&byte, 1}), std::string(1, byte)) << "byte " << b;
      continue;
    }
    char in[1] = {byte};
    char* inAt = in;
    size_t inLeft = 1;
    char out[4] = {};
    char* outAt = out;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(fromCp437, &inAt, &inLeft, &outAt, &outLeft), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(Utf8Of({&byte, 1}), std::string(out, static_cast<size_t>(outAt - out))) << "byte " << b;
  }
  iconv_close(fromCp437);
  EXPECT_EQ(Utf8Of("\xC4"), "\xE2\x94\x80");  // ─ U+2500
  EXPECT_EQ(Utf8Of("\xFF"), "\xC2\xA0");      // U+00A0
  EXPECT_EQ(Utf8Of("Caf\x82\r\n"), "Caf\xC3\xA9\r\n");
}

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
