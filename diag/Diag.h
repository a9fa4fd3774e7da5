// Diagnostics about a loaded tree, written to the console channel: the tree dump, the tag
// count statistics and the hyperlink list. In: the first top-level node (may be null).
// Out: console lines. Owns the worker that writes them for a large document while it loads,
// and its temporary files; the tree is only read. The walks follow FirstChild, Next and Parent
// (or the growing tree's FinalFirstChild and FinalNext) instead of recursing, so a tree of
// any depth is reported.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "reader/Reader.h"

/// Prints every node with its depth, kind, text and parameters.
void PrintTreeDump(const DocNode* first);
/// Prints how many nodes of each kind the tree holds.
void PrintTagStats(const DocNode* first);
/// Prints the value of every href parameter; with fullOnly, only those beginning "HTTP:".
void PrintHyperlinks(const DocNode* first, bool fullOnly);

/// Which diagnostics a run asks for.
struct DiagChoice {
  bool Dump = false;
  bool Stats = false;
  bool Links = false;
  bool FullUrlsOnly = false;
};

// Diagnostics while loading: a worker walks the growing tree once and writes what the three
// reports would print, in their order, into an unnamed temporary file; after the load the file
// is passed to the console. Whatever goes wrong on the way leaves the console untouched, and
// the reports are then printed as ever.

/// Starts them for the tree under `pseudoRoot`, which a load of `sourceSize` bytes is
/// building, with the temporary file in the directory where the named file would be; false
/// when they could not start.
bool StartDiagnosticsWhileLoading(const DiagChoice& choice, const DocNode* pseudoRoot, int64_t sourceSize,
                                  std::string_view nearName);
/// After the load: waits for them and prints what they wrote (true); false: print as ever.
bool FinishDiagnosticsWhileLoading();
/// An ending while they may run: they stop at what they have, and are waited for.
void AbandonDiagnosticsWhileLoading();

/// True when the text begins with the prefix, letters a to z compared without regard to case.
bool MatchesPrefix(CText prefix, CText text);

/// The node after `node` in document order below the list the walk began with: its first
/// child, else its next sibling, else the next sibling of its nearest ancestor that has one;
/// null at the end. `depth` is kept as the node's depth below that list.
inline const DocNode* NextInWalk(const DocNode* node, size_t& depth) {
  if (node->FirstChild() != nullptr) {
    ++depth;
    return node->FirstChild();
  }
  while (node->Next() == nullptr) {
    if (depth == 0) return nullptr;
    node = node->Parent();
    --depth;
  }
  return node->Next();
}

/// Gathers console output and hands it on in large pieces: to the console, or to File.
struct ConsoleBuffer {
  OutFile* File = nullptr;
  size_t Used = 0;
  char Bytes[1 << 16];
};

/// Passes a piece that does not fit to the console, after what the buffer holds.
void PutLarge(ConsoleBuffer& out, const char* data, size_t length);
/// Adds bytes to the buffer.
inline void Put(ConsoleBuffer& out, const char* data, size_t length) {
  if (length > sizeof out.Bytes - out.Used) {
    PutLarge(out, data, length);
    return;
  }
  std::memcpy(out.Bytes + out.Used, data, length);
  out.Used += length;
}
/// Adds a text.
inline void Put(ConsoleBuffer& out, std::string_view text) { Put(out, text.data(), text.size()); }
/// Adds a zero-terminated text.
inline void PutCText(ConsoleBuffer& out, CText text) { Put(out, text, std::strlen(text)); }
/// Adds `count` blanks.
void PutBlanks(ConsoleBuffer& out, size_t count);
/// Ends a line with 13 and 10.
inline void PutLineEnd(ConsoleBuffer& out) { Put(out, "\r\n", 2); }
/// Hands what the buffer holds to the console (or its file).
void FlushBuffer(ConsoleBuffer& out);
/// The next `count` bytes bound for the console are dropped: they were shown already.
void SkipConsoleBytes(uint64_t count);

// The pieces of the three reports, which the printing and the worker put together alike.

/// The display names by kind, as the dump shows them.
using DumpNames = std::array<Str255, KindCount>;
void MakeDumpNames(DumpNames& names);
/// The dump's heading; one node's line and its parameters' lines.
void PutDumpHeading(ConsoleBuffer& out);
void PutDumpNode(ConsoleBuffer& out, const DocNode* node, size_t depth, const DumpNames& names);
/// The statistics, heading included, from the counts by kind.
using KindCounts = std::array<int32_t, KindCount>;
void PutTagStats(ConsoleBuffer& out, const KindCounts& counts);
/// The hyperlink listing's heading; one node's lines.
void PutLinksHeading(ConsoleBuffer& out);
void PutNodeLinks(ConsoleBuffer& out, const DocNode* node, bool fullOnly);
