// Tag parameters and the tree builder: parameter lists, FindParam, the links of the tree,
// loads that follow each other in one process, and trees deeper than any stack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag/Diag.h"
#include "reader/Reader.h"
#include "tests/support/HandBuilt.h"
#include "tests/support/Harness.h"

namespace fs = std::filesystem;

namespace {

class TreeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = ScratchDirectory("brevant-tree-");
    ASSERT_FALSE(Dir.empty());
    ResetConsole();
  }
  void TearDown() override {
    // A load cut short keeps its file open until the next load, and Windows removes no open
    // file: what is left there goes with the system's temporary files.
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }

  // Binary mode keeps CR and LF bytes as given. The stream closes on return, so the bytes are on
  // file before a loader opens it. A second call in the same test replaces the page, since the
  // name is fixed.
  std::string Write(const std::string& bytes) {
    const std::string path = (Dir / "page.htm").string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
  }
  const DocNode* Load(const std::string& bytes) { return LoadDocument(Write(bytes)); }

  fs::path Dir;
};

// The list as "name=value" words in list order; a name alone has no value. The names shared
// are forgotten first, as a load does: the arena may have been reset since.
std::string ParamList(const char* text) {
  ForgetSharedNames();
  DocNode* node = NewDocNode(KindA, 0, text, std::strlen(text), true, true);
  ParseParams(*node);
  std::string list;
  for (const TagParam* p = node->Params(); p != nullptr; p = p->Next()) {
    if (!list.empty()) list += " | ";
    list += p->Name();
    if (p->Value() != nullptr) list += std::string("=") + p->Value();
  }
  return list;
}

TEST(TagParams, ListsInReverseWrittenOrder) {
  struct Case {
    const char* Text;
    const char* List;
  };
  // A blank ends a word even inside quotes, so ALT="two words" gives two parameters. A second
  // equals sign ends the value: HREF=x?a=b leaves b as a name of its own. Line feeds right after
  // an equals sign are skipped, so B still gets 2. In the case `" =v` the lone quote leaves an
  // empty name, hence the trailing separator.
  const Case cases[] = {
      {"ALIGN=center", "ALIGN=center"},
      {"align=left ALIGN=right", "ALIGN=right | align=left"},
      {"HREF=\"x.htm\"", "HREF=x.htm"},
      {"ALT=\"\"", "ALT="},
      {"ALT=\"two words\"", "words | ALT=two"},
      {"ALIGN = CENTER", "CENTER | ALIGN"},
      {"NAME=", "NAME"},
      {"HREF=x?a=b", "b | HREF=x?a"},
      {"A=1\r\n  B=\n\n2\nC", "C | B=2 | A=1"},
      {"A===x", "A=x"},
      {"\"", ""},
      {"\" =v", "v | "},
      {"   ", ""},
      {"x\"y\" \"q", "q | x\"y"},
      {" = \"a\" ", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParamList(c.Text), c.List) << c.Text;
}

// Records of one load share the copy of a name spelled alike; a name read back is always its
// own spelling, whichever names share the cache's slots, and forgetting them after an arena
// reset (as a load starts) makes new copies.
TEST(TagParams, NamesSpelledAlikeShareOneCopy) {
  ForgetSharedNames();
  const auto parse = [](const std::string& text) {
    DocNode* node = NewDocNode(KindA, 0, text.data(), text.size(), true, true);
    ParseParams(*node);
    return node->Params();
  };
  const TagParam* first = parse("HREF=a");
  const TagParam* second = parse("HREF=\"b\"");
  EXPECT_EQ(first->Name(), second->Name());
  EXPECT_STREQ(second->Value(), "b");
  EXPECT_NE(parse("href=c")->Name(), first->Name());
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      const std::string name = "N" + std::to_string(i * 7919 % 1000) + (i % 2 == 0 ? "" : "x");
      const TagParam* p = parse(name + "=v" + std::to_string(i));
      ASSERT_STREQ(p->Name(), name.c_str());
      ASSERT_EQ(p->Value(), "v" + std::to_string(i));
    }
  }
  // The copy made before the reset lies in free space now: the next word would land on it.
  ArenaReset();
  ForgetSharedNames();
  parse("HREF=a");
  ArenaReset();
  ForgetSharedNames();
  const TagParam* again = parse("HREF=2");
  EXPECT_STREQ(again->Name(), "HREF");
  EXPECT_STREQ(again->Value(), "2");
}

TEST(TagParams, FindParamFoldsNamesAndUpperCasesTheValue) {
  const std::string params = "align=left ALIGN=right NOWRAP Width=\"50%\" empty=\"\" long=";
  ForgetSharedNames();
  DocNode& node = *NewDocNode(KindP, 0, params.data(), params.size(), false, true);
  ParseParams(node);
  EXPECT_EQ(View(FindParam(node.Params(), "ALIGN")), "LEFT");  // the first written wins
  EXPECT_EQ(View(FindParam(node.Params(), "width")), "50%");
  EXPECT_EQ(View(FindParam(node.Params(), "nowrap")), "");
  EXPECT_EQ(View(FindParam(node.Params(), "empty")), "");
  EXPECT_EQ(View(FindParam(node.Params(), "missing")), "");
  EXPECT_EQ(View(FindParam(nullptr, "ALIGN")), "");

  const std::string text = "V=" + std::string(300, 'v');
  DocNode& big = *NewDocNode(KindP, 0, text.data(), text.size(), false, true);
  ParseParams(big);
  EXPECT_EQ(View(FindParam(big.Params(), "v")), std::string(255, 'V'));
}

TEST_F(TreeFiles, BlocksLeavesAndTheirLinks) {
  const DocNode* first = Load("<HTML><BODY>\n<P>one<P>two</BODY></HTML>");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Kind, KindHtml);
  EXPECT_EQ(first->Next(), nullptr);
  // The loader returns the first top node; the pseudo-root above it is reached only through
  // Parent.
  const DocNode* root = first->Parent();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Kind, KindUnknown);
  EXPECT_EQ(root->Parent(), nullptr);
  EXPECT_EQ(root->Next(), nullptr);
  EXPECT_EQ(root->FirstChild(), first);

  const DocNode* body = first->FirstChild();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Kind, KindBody);
  std::vector<const DocNode*> kids;
  for (const DocNode* n = body->FirstChild(); n != nullptr; n = n->Next()) kids.push_back(n);
  ASSERT_EQ(kids.size(), 4u);
  // P opens no block, so its text follows it as a sibling instead of hanging below it.
  const TagKind kinds[] = {KindP, KindText, KindP, KindText};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(kids[i]->Kind, kinds[i]);
    EXPECT_EQ(kids[i]->Parent(), body);
    EXPECT_EQ(kids[i]->FirstChild(), nullptr);
    EXPECT_EQ(kids[i]->Line, 1);
  }
  EXPECT_STREQ(kids[3]->Text(), "two");
  EXPECT_EQ(kids[0]->Text(), nullptr);
  EXPECT_EQ(body->Line, 1);  // the line feed after BODY is current when it is made
  EXPECT_EQ(first->Line, 0);
}

TEST_F(TreeFiles, EmptyAndBlankFilesGiveNoNodes) {
  EXPECT_EQ(Load(""), nullptr);
  EXPECT_EQ(Load(" \r\n \n"), nullptr);
}

TEST_F(TreeFiles, LoadsFollowEachOtherWithFreshState) {
  // A load cut short inside PRE with blocks open must leave nothing behind.
  const std::string broken = Write("<UL><PRE>\nx &bad; y");
  EXPECT_EQ(CatchEnding([&] { LoadDocument(broken); }), ExitError);
  EXPECT_EQ(CapturedConsole, "unknown escape sequence, \"&BAD;\" on line 1\r\n");
  ArenaReset();
  ResetConsole();
  const std::string missing = (Dir / "NOPE.HTM").string();
  EXPECT_EQ(CatchEnding([&] { LoadDocument(missing); }), 2);
  EXPECT_EQ(CapturedConsole,
            "Runtime error 002 at opening source file " + missing + " (" + PlatformReason(2) + ").\r\n");

  // Each load after a reset makes its own copies of the parameter names: the records of the
  // load before lie where this one's nodes go (the tags stand at other places each round).
  for (int round = 0; round < 3; ++round) {
    ArenaReset();
    const DocNode* again = Load(std::string(round, 'w') + "<P ALIGN=x> a\n b<B HREF=\"y\" ALIGN=z>");
    ASSERT_NE(again, nullptr);
    if (round > 0) again = again->Next();
    EXPECT_EQ(again->Kind, KindP);
    ASSERT_NE(again->Params(), nullptr);
    EXPECT_STREQ(again->Params()->Name(), "ALIGN");
    ASSERT_NE(again->Next(), nullptr);
    EXPECT_STREQ(again->Next()->Text(), "a b");  // normal mode, not PRE
    EXPECT_EQ(again->Parent()->FirstChild()->Kind, round > 0 ? KindText : KindP);
    EXPECT_EQ(again->Next()->Line, 1);
    const DocNode* b = again->Next()->Next();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->Params(), nullptr);
    EXPECT_STREQ(b->Params()->Name(), "ALIGN");
    ASSERT_NE(b->Params()->Next(), nullptr);
    EXPECT_STREQ(b->Params()->Next()->Name(), "HREF");
  }
}

TEST_F(TreeFiles, DeepNestingIsBuiltCountedAndListed) {
  constexpr int Depth = 1000000;
  std::string doc;
  // Three bytes for each tag, with room left over for the closing word.
  doc.reserve(Depth * 3 + 16);
  for (int i = 0; i < Depth; ++i) doc += "<x>";
  doc += "deep";
  const DocNode* first = Load(doc);
  int depth = 0;
  const DocNode* n = first;
  // Walks by loop, since recursion a million levels deep could exhaust the stack. From the first
  // tag there are 999999 steps to the last one and one more to the text, which makes Depth.
  while (n->FirstChild() != nullptr) {
    ASSERT_EQ(n->FirstChild()->Parent(), n);
    n = n->FirstChild();
    ++depth;
  }
  EXPECT_EQ(depth, Depth);
  EXPECT_STREQ(n->Text(), "deep");

  ResetConsole();
  PrintTagStats(first);
  EXPECT_EQ(CapturedConsole,
            "\r\nHTML Tag count statistics:\r\nUnknown      1000000\r\nText         1\r\n");
  ArenaReset();
}

TEST_F(TreeFiles, DeepLinksAndABacktrackAcrossTheWholeDepth) {
  constexpr int Depth = 200000;
  std::string doc = "<DIV>";
  // The numbers differ from tag to tag, so a link lost or listed out of order shows up in the
  // comparison below.
  for (int i = 0; i < Depth; ++i) doc += "<B href=" + std::to_string(i) + ">";
  doc += "</DIV>after";
  const DocNode* first = Load(doc);
  // One end tag closes all 200000 open B blocks, yet the warning is printed once, not once per
  // level.
  EXPECT_EQ(CapturedConsole,
            "WARNING: Token mismatch on line 0\r\n"
            "Encountered a </> but the current block is a <B>\r\n"
            "attempting to backtrack back to a <>...\r\n"
            "Backtrack successful!\r\n");
  ASSERT_NE(first->Next(), nullptr);
  EXPECT_STREQ(first->Next()->Text(), "after");  // every B was closed with the DIV

  ResetConsole();
  PrintHyperlinks(first, false);
  std::string expected = "\r\nHypertext references:\r\n";
  // Links are listed from the outermost tag inwards, which is the order they were written in.
  for (int i = 0; i < Depth; ++i) expected += std::to_string(i) + "\r\n";
  EXPECT_EQ(CapturedConsole, expected);
  ArenaReset();
}

TEST_F(TreeFiles, FatalEndingsOfTheBuilder) {
  // An end tag with no block open ends the load at once, without any backtracking.
  EXPECT_EQ(CatchEnding([&] { Load("</B>"); }), ExitError);
  EXPECT_EQ(CapturedConsole, "Error - extra / somewhere\r\n");
  ResetConsole();
  // No U is open, so the backtrack runs out of blocks and the load halts instead of ignoring the
  // tag.
  EXPECT_EQ(CatchEnding([&] { Load("<B><I>\n</U>"); }), ExitError);
  EXPECT_EQ(CapturedConsole,
            "WARNING: Token mismatch on line 1\r\n"
            "Encountered a </U> but the current block is a <I>\r\n"
            "attempting to backtrack back to a <U>...\r\n"
            "Backtrack unsuccessful! Halting.\r\n");
  ResetConsole();
  // The pseudo-root carries kind 0 but is never taken for an unknown end tag.
  EXPECT_EQ(CatchEnding([&] { Load("<B></X>"); }), ExitError);
  EXPECT_NE(CapturedConsole.find("Backtrack unsuccessful! Halting."), std::string::npos);
  ArenaReset();
}

}  // namespace
