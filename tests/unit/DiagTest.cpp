// The diagnostics: the prefix test, the walk that replaces recursion, and dump lines longer
// than the output buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/Diag.h"
#include "tests/support/HandBuilt.h"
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

// A node made by hand in the arena, as the reader makes them.
DocNode* Node(TagKind kind, const std::string& text = "") {
  return NewDocNode(kind, 0, text.data(), text.size(), kind != KindText, kind != KindText && !text.empty());
}

TEST(TreeDump, DepthBeyondTheBlankPieces) {
  constexpr size_t Depth = 9000;  // more blanks in a line than one piece holds
  // A chain of nodes, each the only child of the one before, under a pseudo-root.
  DocNode* root = Node(KindUnknown);
  DocNode* parent = root;
  for (size_t i = 0; i + 1 < Depth; ++i) {
    DocNode* node = Node(KindUnknown);
    AppendChild(*parent, nullptr, *node);
    parent = node;
  }
  AppendChild(*parent, nullptr, *Node(KindText, "end"));
  ResetConsole();
  PrintTreeDump(root->FirstChild());
  std::string expected = "\r\nHTML tree dump:\r\n";
  for (size_t d = 0; d + 1 < Depth; ++d) expected += std::string(d, ' ') + "Unknown\r\n";
  expected += std::string(Depth - 1, ' ') + "Text: end\r\n";
  EXPECT_EQ(CapturedConsole, expected);
}

TEST(TreeDump, TextsLongerThanTheBuffer) {
  const std::string big(3 << 16, 'z');
  DocNode* root = Node(KindUnknown);
  DocNode& text = *Node(KindText, big);
  DocNode& tag = *Node(KindA, "HREF=x");
  SetParams(tag, NewTagParam(ArenaText("HREF", 4), ArenaText(big.data(), big.size()), nullptr));
  AppendChild(*root, nullptr, text);
  AppendChild(*root, &text, tag);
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
  DocNode& root = *Node(KindUnknown);
  DocNode& parent = *Node(KindUnknown);
  DocNode& after = *Node(KindUnknown);
  DocNode& a = *Node(KindUnknown);
  DocNode& a1 = *Node(KindUnknown);
  DocNode& b = *Node(KindUnknown);
  AppendChild(root, nullptr, parent);
  AppendChild(root, &parent, after);
  AppendChild(parent, nullptr, a);
  AppendChild(parent, &a, b);
  AppendChild(a, nullptr, a1);
  std::vector<const DocNode*> seen;
  std::vector<size_t> depths;
  for (TreeWalk walk = StartWalk(&a); walk.Node != nullptr; NextEvent(walk)) {
    if (!walk.Entering) continue;
    seen.push_back(walk.Node);
    depths.push_back(walk.Depth);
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
