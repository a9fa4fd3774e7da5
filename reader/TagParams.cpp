// Tag parameters: the words of a tag's raw text as name and value records, and the lookup of
// a value by name.
#include "reader/Reader.h"

#include <array>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The end of the word from p on: its first separator or zero byte. A node's text lies in the
// arena, so where the arena has sixteen bytes from p on they are read at once.
template <bool InArena>
inline const char* WordEnd(const char* p) {
#if defined(__SSE2__)
  if constexpr (InArena) {
    while (ArenaFree.Limit - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i ends = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
      if (mask != 0) return p + __builtin_ctz(mask);
      p += 16;
    }
  }
#endif
  while ((ClassOf(*p) & EndsWord) == 0) ++p;
  return p;
}

// Words are short: copied sixteen bytes at once from a node's text where the arena has room
// past the copy (the text lies before it), else in a plain loop rather than a library call.
template <bool InArena>
inline CText CopyWord(const char* from, size_t length) {
  auto* to = static_cast<char*>(ArenaAlloc(length + 1));
#if defined(__SSE2__)
  if (InArena && length < 16 && ArenaFree.Limit - to >= 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    to[length] = '\0';
    return to;
  }
#endif
  for (size_t i = 0; i < length; ++i) to[i] = from[i];
  to[length] = '\0';
  return to;
}

// ReadParamWord, for any text or (InArena) for a node's.
template <bool InArena>
bool ReadWord(const char*& cursor, CText& word) {
  const char* p = cursor;
  while ((ClassOf(*p) & Separator) != 0) ++p;
  const char* wordEnd = WordEnd<InArena>(p);
  cursor = p;
  if (wordEnd == p) return false;
  // Quotes only come off the ends; a blank inside quotes still ends the word.
  const char* from = p;
  const char* to = wordEnd;
  if (*from == '"') ++from;
  if (to > from && to[-1] == '"') --to;
  word = CopyWord<InArena>(from, static_cast<size_t>(to - from));
  cursor = wordEnd;
  return true;
}

}  // namespace

bool ReadParamWord(const char*& cursor, CText& word) { return ReadWord<false>(cursor, word); }

TagParam* NewTagParam(CText name, CText value, const TagParam* next) {
  return new (ArenaAlloc(sizeof(TagParam))) TagParam{RefOf(name), RefOf(value), RefOf(next)};
}

void ParseParams(DocNode& node) {
  const char* cursor = node.Text();
  if (cursor == nullptr) return;
  const TagParam* params = nullptr;
  while (*cursor != '\0') {
    CText name = nullptr;
    if (!ReadWord<true>(cursor, name)) continue;  // only separators were left
    CText value = nullptr;
    // A value belongs to the name only when "=" follows it at once.
    if (*cursor == '=') {
      CText word = nullptr;
      if (ReadWord<true>(cursor, word)) value = word;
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
