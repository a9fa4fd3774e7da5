// Render tests build small trees by hand, render them to a file and compare the whole file
// with one literal, line by line.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "common/Common.h"
#include "render/Render.h"
#include "tests/support/HandBuilt.h"
#include "tests/support/Harness.h"

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Options;
    Options.LeftMargin = 0;
    Options.RightMargin = 79;
    Options.NoHighAscii = false;
    Options.RowDividers = true;
    // CTest runs cases side by side: each process writes a file of its own.
    OutName = ::testing::TempDir() + "render_test_out_" + ProcessTag() + ".txt";
  }
  void TearDown() override {
    Options = saved_;
    std::remove(OutName.c_str());
  }

  /// A text node.
  DocNode* T(const std::string& text) { return NewDocNode(KindText, 0, text.data(), text.size(), false, false); }
  /// A space node.
  DocNode* S() { return New(KindSpace); }
  /// A tag node with the children given.
  DocNode* N(TagKind kind, std::initializer_list<DocNode*> children = {}) {
    DocNode* node = New(kind);
    Adopt(node, std::vector<DocNode*>(children));
    return node;
  }
  /// A tag node whose children are given as a vector (for generated trees).
  DocNode* NV(TagKind kind, const std::vector<DocNode*>& children) {
    DocNode* node = New(kind);
    Adopt(node, children);
    return node;
  }
  /// A tag node with one parameter (as the reader would give it).
  DocNode* WithParam(DocNode* node, const char* name, const char* value) {
    CText v = value != nullptr ? ArenaText(value, std::strlen(value)) : nullptr;
    SetParams(*node, NewTagParam(ArenaText(name, std::strlen(name)), v, node->Params()));
    return node;
  }
  /// Hangs the nodes under a pseudo-root and returns the first, as the loader does.
  DocNode* Doc(std::initializer_list<DocNode*> top) {
    DocNode* root = New(KindUnknown);
    Adopt(root, std::vector<DocNode*>(top));
    return const_cast<DocNode*>(root->FirstChild());
  }

  /// Renders the document and returns the file's bytes.
  std::string Render(const DocNode* first) {
    RenderDocument(OutName, first);
    return ReadOut();
  }
  /// Renders with a body of the test's own in place of the tree walk.
  std::string RenderWith(const std::function<void(RenderState&)>& body) {
    static OutFile out;
    ResetRing();
    ResetTables();
    RenderState state;
    CreateOutFile(out, OutName);
    state.Out = &out;
    body(state);
    FlushPending(state);
    DrainRing(state);
    CloseOutFile(out);
    return ReadOut();
  }
  std::string ReadOut() const {
    std::ifstream in(OutName, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string OutName;

 private:
  // Tag nodes get room for children and parameters whatever their kind: a test may hang
  // either on any of them. The nodes live in the arena like the reader's.
  static DocNode* New(TagKind kind) { return NewDocNode(kind, 0, nullptr, 0, true, true); }
  static void Adopt(DocNode* parent, const std::vector<DocNode*>& children) {
    DocNode* prev = nullptr;
    for (DocNode* child : children) {
      AppendChild(*parent, prev, *child);
      prev = child;
    }
  }

  OptionSet saved_;
};

/// A chain of `depth` nodes of the kind, each the only child of the one before, ending in a
/// text node; returns the first (a pseudo-root above it, as the loader makes).
inline DocNode* NestedChain(size_t depth, TagKind kind, const std::string& text) {
  DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  DocNode* parent = root;
  for (size_t i = 0; i < depth; ++i) {
    DocNode* node = NewDocNode(kind, 0, nullptr, 0, true, false);
    AppendChild(*parent, nullptr, *node);
    parent = node;
  }
  AppendChild(*parent, nullptr, *NewDocNode(KindText, 0, text.data(), text.size(), false, false));
  return const_cast<DocNode*>(root->FirstChild());
}

/// The file of the lines given: each line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

/// `n` blanks.
inline std::string B(size_t n) { return std::string(n, ' '); }
