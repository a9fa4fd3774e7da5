// Diagnostics about a loaded tree, written to the console channel: the tree dump, the tag
// count statistics and the hyperlink list. In: the first top-level node (may be null).
// Out: console lines. Owns nothing; the tree is only read.
#pragma once

#include "reader/Reader.h"

/// Prints every node with its depth, kind, text and parameters.
void PrintTreeDump(const DocNode* first);
/// Prints how many nodes of each kind the tree holds.
void PrintTagStats(const DocNode* first);
/// Prints the value of every href parameter; with fullOnly, only those beginning "HTTP:".
void PrintHyperlinks(const DocNode* first, bool fullOnly);
