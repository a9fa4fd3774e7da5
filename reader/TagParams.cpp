// Tag parameters: the words of a tag's raw text as name and value records, and the lookup of
// a value by name.
#include "reader/Reader.h"

#include <array>
#include <new>

namespace {

// Separators end a word and come between words; the zero byte ends the text.
enum : uint8_t { Separator = 1, EndsWord = 2 };

constexpr std::array<uint8_t, 256> MakeParamClasses() {
  std::array<uint8_t, 256> classes{};
  for (unsigned char c : {'\n', '\r', ' ', '='}) classes[c] = Separator | EndsWord;
  classes[0] = EndsWord;
  return classes;
}
constexpr std::array<uint8_t, 256> ParamClasses = MakeParamClasses();

inline uint8_t ClassOf(char c) { return ParamClasses[static_cast<uint8_t>(c)]; }

// Words are short: copied in a plain loop rather than a library call.
inline CText CopyWord(const char* from, size_t length) {
  auto* to = static_cast<char*>(ArenaAlloc(length + 1));
  for (size_t i = 0; i < length; ++i) to[i] = from[i];
  to[length] = '\0';
  return to;
}

}  // namespace

bool ReadParamWord(const char*& cursor, CText& word) {
  const char* p = cursor;
  while ((ClassOf(*p) & Separator) != 0) ++p;
  const char* wordEnd = p;
  while ((ClassOf(*wordEnd) & EndsWord) == 0) ++wordEnd;
  cursor = p;
  if (wordEnd == p) return false;
  // Quotes only come off the ends; a blank inside quotes still ends the word.
  const char* from = p;
  const char* to = wordEnd;
  if (*from == '"') ++from;
  if (to > from && to[-1] == '"') --to;
  word = CopyWord(from, static_cast<size_t>(to - from));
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
