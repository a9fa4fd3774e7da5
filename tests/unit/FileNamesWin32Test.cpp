// File names on Windows: the file system's own lookup folds case, so names go through as they
// come; the directory search matches wildcards; a file's identity is its volume and index.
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

TEST_F(FileNames, NamesGoThroughAsTheyCome) {
  std::filesystem::create_directory("docs.v2");
  Touch("docs.v2/Page.htm");
  EXPECT_EQ(ResolveName("DOCS.V2\\PAGE.HTM"), "DOCS.V2\\PAGE.HTM");
  EXPECT_EQ(ResolveName("DOCS.V2/PAGE.TXT"), "DOCS.V2/PAGE.TXT");
  EXPECT_EQ(ResolveName(""), "");
  EXPECT_TRUE(FileExists("DOCS.V2\\PAGE.HTM"));
  EXPECT_TRUE(FileExists("docs.v2/PAGE.HTM"));
}

TEST_F(FileNames, ExistsAdmitsDirectoriesAndWildcards) {
  Touch("page.htm");
  std::filesystem::create_directory("sub");
  Touch("sub/inner.htm");
  EXPECT_TRUE(FileExists("PAGE.HTM"));
  EXPECT_TRUE(FileExists("SUB"));
  EXPECT_TRUE(FileExists("P*.HTM"));
  EXPECT_TRUE(FileExists("PAGE.H?M"));
  EXPECT_TRUE(FileExists("SUB\\I*"));
  EXPECT_TRUE(FileExists("*"));
  EXPECT_FALSE(FileExists("PAGE.HTML"));
  EXPECT_FALSE(FileExists("Q*"));
  EXPECT_FALSE(FileExists("SUB/"));
  EXPECT_FALSE(FileExists("SUB\\"));
  EXPECT_FALSE(FileExists("NOPE\\PAGE.HTM"));
}

TEST_F(FileNames, SameFileIsTheVolumeAndIndex) {
  Touch("a.htm");
  Touch("b.htm");
  std::filesystem::create_directory("sub");
  EXPECT_TRUE(SameFile("A.HTM", "a.htm"));
  EXPECT_TRUE(SameFile("SUB\\..\\A.HTM", "A.HTM"));
  EXPECT_TRUE(SameFile((dir_ / "A.HTM").string(), "A.HTM"));
  EXPECT_FALSE(SameFile("A.HTM", "B.HTM"));
  EXPECT_FALSE(SameFile("A.TXT", "A.HTM"));  // a file that does not exist is no other's
}

}  // namespace
