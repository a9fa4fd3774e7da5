// The diagnostics: the prefix test, the walk that replaces recursion, and dump lines longer
// than the output buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/Diag.h"
#include "tests/support/Harness.h"

namespace {

TEST(MatchesPrefix, FoldsLettersAndNeedsTheWholePrefix) {
  EXPECT_TRUE(MatchesPrefix("HTTP:", "http://x"));
  EXPECT_TRUE(MatchesPrefix("HTTP:", "Http:"));
  EXPECT_FALSE(MatchesPrefix("HTTP:", "https://x"));
  EXPECT_FALSE(MatchesPrefix("HTTP:", "http"));
  EXPECT_FALSE(MatchesPrefix("HTTP:", ""));
  EXPECT_TRUE(MatchesPrefix("", "anything"));
  EXPECT_TRUE(MatchesPrefix("", ""));
  EXPECT_FALSE(MatchesPrefix("\xe4", "\xc4"));  // no folding above 127
}

// A chain of nodes, each the only child of the one before, built by hand.
std::vector<DocNode> Chain(size_t length) {
  std::vector<DocNode> nodes(length);
  for (size_t i = 0; i < length; ++i) {
    nodes[i].Kind = KindUnknown;
    if (i > 0) nodes[i].Parent = &nodes[i - 1];
    if (i + 1 < length) nodes[i].FirstChild = &nodes[i + 1];
  }
  return nodes;
}

TEST(TreeDump, DepthBeyondTheBlankPieces) {
  constexpr size_t Depth = 9000;  // more blanks in a line than one piece holds
  std::vector<DocNode> nodes = Chain(Depth);
  nodes.back().Kind = KindText;
  nodes.back().Text = "end";
  ResetConsole();
  PrintTreeDump(&nodes[0]);
  std::string expected = "\r\nHTML tree dump:\r\n";
  for (size_t d = 0; d + 1 < Depth; ++d) expected += std::string(d, ' ') + "Unknown\r\n";
  expected += std::string(Depth - 1, ' ') + "Text: end\r\n";
  EXPECT_EQ(CapturedConsole, expected);
}

TEST(TreeDump, TextsLongerThanTheBuffer) {
  const std::string big(3 << 16, 'z');
  DocNode text;
  text.Kind = KindText;
  text.Text = big.c_str();
  DocNode tag;
  tag.Kind = KindA;
  tag.Text = "HREF=x";
  TagParam param{"HREF", big.c_str(), nullptr};
  tag.Params = &param;
  text.Next = &tag;
  ResetConsole();
  PrintTreeDump(&text);
  EXPECT_EQ(CapturedConsole, "\r\nHTML tree dump:\r\nText: " + big + "\r\n<A>: HREF=x\r\n (Param: HREF = " +
                                 big + "\r\n");
  ResetConsole();
  PrintHyperlinks(&text, false);
  EXPECT_EQ(CapturedConsole, "\r\nHypertext references:\r\n" + big + "\r\n");
}

TEST(TreeWalk, StaysBelowTheListItStartedWith) {
  // parent -> {a -> {a1}, b}; a walk from a visits a, a1, b and stops, though parent has a
  // next sibling of its own.
  DocNode parent, after, a, a1, b;
  parent.Next = &after;
  parent.FirstChild = &a;
  a.Parent = &parent;
  a.Next = &b;
  a.FirstChild = &a1;
  a1.Parent = &a;
  b.Parent = &parent;
  std::vector<const DocNode*> seen;
  std::vector<size_t> depths;
  size_t depth = 0;
  for (const DocNode* n = &a; n != nullptr; n = NextInWalk(n, depth)) {
    seen.push_back(n);
    depths.push_back(depth);
  }
  EXPECT_EQ(seen, (std::vector<const DocNode*>{&a, &a1, &b}));
  EXPECT_EQ(depths, (std::vector<size_t>{0, 1, 0}));
}

TEST(Reports, EmptyDocument) {
  ResetConsole();
  PrintTreeDump(nullptr);
  PrintTagStats(nullptr);
  PrintHyperlinks(nullptr, true);
  EXPECT_EQ(CapturedConsole,
            "\r\nHTML tree dump:\r\n\r\nHTML Tag count statistics:\r\n\r\nHypertext references:\r\n");
}

}  // namespace
