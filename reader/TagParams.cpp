// Tag parameters: the words of a tag's raw text as name and value records, and the lookup of
// a value by name.
#include "reader/Reader.h"

#include <cstring>
#include <new>

namespace {

inline bool IsSeparator(char c) { return c == '\n' || c == '\r' || c == ' ' || c == '='; }

}  // namespace

bool ReadParamWord(const char*& cursor, CText& word) {
  const char* p = cursor;
  while (IsSeparator(*p)) ++p;
  const char* wordEnd = p;
  while (*wordEnd != '\0' && !IsSeparator(*wordEnd)) ++wordEnd;
  cursor = p;
  if (wordEnd == p) return false;
  // Quotes only come off the ends; a blank inside quotes still ends the word.
  const char* from = p;
  const char* to = wordEnd;
  if (*from == '"') ++from;
  if (to > from && to[-1] == '"') --to;
  word = ArenaText(from, static_cast<size_t>(to - from));
  cursor = wordEnd;
  return true;
}

TagParam* NewTagParam(CText name, CText value, const TagParam* next) {
  return new (ArenaAlloc(sizeof(TagParam))) TagParam{RefOf(name), RefOf(value), RefOf(next)};
}

void ParseParams(DocNode& node) {
  const char* cursor = node.Text();
  if (cursor == nullptr) return;
  const TagParam* params = nullptr;
  while (*cursor != '\0') {
    CText name = nullptr;
    if (!ReadParamWord(cursor, name)) continue;  // only separators were left
    CText value = nullptr;
    // A value belongs to the name only when "=" follows it at once.
    if (*cursor == '=') {
      CText word = nullptr;
      if (ReadParamWord(cursor, word)) value = word;
    }
    params = NewTagParam(name, value, params);
  }
  SetParams(node, params);
}

Str255 FindParam(const TagParam* params, std::string_view name) {
  Str255 result;
  for (const TagParam* p = params; p != nullptr; p = p->Next()) {
    if (!EqualFolded(p->Name(), name)) continue;
    // The list runs last written first, so the first written match is the last one here.
    result = p->Value() != nullptr ? UpperText(MakeStr255(p->Value())) : Str255{};
  }
  return result;
}
