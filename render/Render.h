// The text renderer: lays a document tree out in a ring of 128 rows and writes the text file.
// In: the tree of the reader, the margins and the table switches of Options. Out: the output
// file, CR LF lines. Owns: the ring, the row and column globals, the table state.
#pragma once

#include <string_view>

#include "reader/Reader.h"

/// Renders the document whose top-level list starts at `firstNode` into the named file.
void RenderDocument(std::string_view outputName, const DocNode* firstNode);
