// Render tests build small trees by hand, render them to a file and compare the whole file
// with one literal, line by line.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "common/Common.h"
#include "render/Render.h"

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Options;
    Options.LeftMargin = 0;
    Options.RightMargin = 79;
    Options.NoHighAscii = false;
    Options.RowDividers = true;
    // CTest runs cases side by side: each process writes a file of its own.
    OutName = ::testing::TempDir() + "render_test_out_" + std::to_string(getpid()) + ".txt";
  }
  void TearDown() override {
    Options = saved_;
    std::remove(OutName.c_str());
  }

  /// A text node.
  DocNode* T(const std::string& text) {
    DocNode* node = New(KindText);
    texts_.push_back(text);
    node->Text = texts_.back().c_str();
    return node;
  }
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
    params_.push_back(TagParam{name, value, node->Params});
    node->Params = &params_.back();
    return node;
  }
  /// Hangs the nodes under a pseudo-root and returns the first, as the loader does.
  DocNode* Doc(std::initializer_list<DocNode*> top) {
    DocNode* root = New(KindUnknown);
    Adopt(root, std::vector<DocNode*>(top));
    return root->FirstChild;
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
  DocNode* New(TagKind kind) {
    nodes_.emplace_back();
    nodes_.back().Kind = kind;
    return &nodes_.back();
  }
  static void Adopt(DocNode* parent, const std::vector<DocNode*>& children) {
    DocNode* prev = nullptr;
    for (DocNode* child : children) {
      child->Parent = parent;
      child->PrevSibling = prev;
      if (prev == nullptr)
        parent->FirstChild = child;
      else
        prev->Next = child;
      prev = child;
    }
  }

  OptionSet saved_;
  std::deque<DocNode> nodes_;
  std::deque<TagParam> params_;
  std::deque<std::string> texts_;
};

/// The file of the lines given: each line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

/// `n` blanks.
inline std::string B(size_t n) { return std::string(n, ' '); }
