// Diagnostics about a loaded tree, written to the console channel: the tree dump, the tag
// count statistics and the hyperlink list. In: the first top-level node (may be null).
// Out: console lines, gathered in one buffer and handed on in large pieces. Owns nothing
// beyond a run's buffer; the tree is only read. Each report is one TreeWalk, so a tree of any
// depth is reported.
#pragma once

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

/// True when the text begins with the prefix, letters a to z compared without regard to case.
bool MatchesPrefix(CText prefix, CText text);

/// Gathers console output and hands it on in large pieces.
struct ConsoleBuffer {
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
/// Hands what the buffer holds to the console.
void FlushBuffer(ConsoleBuffer& out);
/// Starts a report: an empty line, then its heading.
void PutHeading(ConsoleBuffer& out, std::string_view heading);
