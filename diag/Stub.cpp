// Placeholder until the diagnostics land.
#include "diag/Diag.h"

void PrintTreeDump(const DocNode*) {}
void PrintTagStats(const DocNode*) {}
void PrintHyperlinks(const DocNode*, bool) {}
