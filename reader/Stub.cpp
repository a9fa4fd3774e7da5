// Placeholder until the loader lands: every document loads as empty.
#include "reader/Reader.h"

DocNode* LoadDocument(std::string_view) { return nullptr; }
Str255 FindParam(const TagParam*, std::string_view) { return Str255{}; }
