// File names on a case-sensitive file system: each component resolved by folded case, the
// spelling as written winning, wildcards, links, and names of a million components.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/Common.h"
#include "tests/support/Harness.h"

namespace {

// A scratch directory that is the working directory for one test.
class FileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ScratchDirectory("brevant-names-");
    ASSERT_FALSE(dir_.empty());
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
