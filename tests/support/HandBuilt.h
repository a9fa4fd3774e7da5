// Trees built by hand for the tests, in the arena like the loader's, and the lookup of a
// parameter's value as a Str255: what the tests need beside the reader's own operations.
#pragma once

#include <string_view>

#include "reader/Reader.h"

/// A zero-terminated copy of the text in the arena.
CText ArenaText(const char* text, size_t length);

/// Makes `node` the last child of `parent`, after `lastChild` (null when it is the first);
/// the parent must have been made withChildren.
void AppendChild(DocNode& parent, DocNode* lastChild, DocNode& node);

/// A parameter record in the arena; name and value must be arena texts (value may be null).
TagParam* NewTagParam(CText name, CText value, const TagParam* next);

/// The value of the named parameter in upper case, cut to 255 characters, or the empty
/// text; the parameter written first in the tag wins (the record FindParamRecord finds).
Str255 FindParam(const TagParam* params, std::string_view name);
