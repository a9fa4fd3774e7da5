// Tag parameters: the words of a tag's raw text as name and value records, and the lookup of
// a value by name.
#include "reader/Reader.h"

#include <array>
#include <cstring>
#include <new>
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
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

// The end of the word from p on: its first separator or zero byte. Sixteen bytes are read at
// once while they lie before `limit`, the end of the arena's usable space (a node's text lies
// in the arena, before its free space).
inline const char* ParamWordEnd(const char* p, const char* limit) {
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  while (limit - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()), _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('=')),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  static_cast<void>(limit);
#endif
  while ((ClassOf(*p) & EndsWord) == 0) ++p;
  return p;
}

// Steps over separators.
inline const char* SkipSeparators(const char* p) {
  while ((ClassOf(*p) & Separator) != 0) ++p;
  return p;
}

// The word [from, end) without a quote at either end. Quotes only come off the ends: a blank
// inside quotes still ends the word.
inline void TrimQuotes(const char*& from, const char*& end) {
  if (*from == '"') ++from;
  if (end > from && end[-1] == '"') --end;
}

}  // namespace

TagParam* NewTagParam(CText name, CText value, const TagParam* next) {
  return new (ArenaAlloc(sizeof(TagParam))) TagParam{RefOf(name), RefOf(value), RefOf(next)};
}

// ParseParams takes the words and records from the arena's free space through a FreeSpace of
// its own and hands them out of the arena once at the end; the room for a word's copy, its
// sixteen-byte store and a parameter record is made before the word is copied.
namespace {

// Room for a word of `length` characters: its copy (zero byte and alignment included), the
// sixteen bytes a short copy stores and a record after it.
constexpr size_t WordRoom(size_t length) { return length + 16 + sizeof(TagParam) + ArenaAlignment; }

struct FreeSpace {
  char* Next;
  char* Limit;
};

// Makes room for WordRoom(length) bytes at `free`, growing the arena when it is short.
inline void RoomForWord(FreeSpace& free, size_t length) {
  if (static_cast<size_t>(free.Limit - free.Next) >= WordRoom(length)) return;
  ArenaFree.Next = free.Next;
  ArenaRoom(WordRoom(length));
  free.Next = ArenaFree.Next;
  free.Limit = ArenaFree.Limit;
}

// The word [from, end) of a node's text, quotes off its ends, copied to `free`; returns the
// copy's reference. A short word is moved sixteen bytes at once: the text lies in the arena
// before the free space, and the room made for the word covers the store.
inline ArenaRef CopyParamWord(FreeSpace& free, const char* from, const char* end) {
  TrimQuotes(from, end);
  const auto length = static_cast<size_t>(end - from);
  RoomForWord(free, length);
  char* to = free.Next;
#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
  if (length < 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  } else {
    std::memcpy(to, from, length);
  }
#else
  std::memcpy(to, from, length);
#endif
  to[length] = '\0';
  free.Next = to + ((length + ArenaAlignment) & ~(ArenaAlignment - 1));
  return RefOfNonNull(to);
}

// Names repeat from tag to tag (HREF, BORDER, ALIGN): each spelling met is copied once per
// arena and later records share that copy, found by length and end characters. Values are
// copied every time.
constexpr size_t SharedNameSlots = 64;
constexpr size_t SharedNameMax = 32;  // longer names are rare: copied every time

struct SharedNames {
  std::array<ArenaRef, SharedNameSlots> Ref{};  // 0: the slot is empty
  std::array<uint8_t, SharedNameSlots> Length{};
  uint32_t Resets = 0;  // ArenaResets when the copies were made: they go with the arena
};

SharedNames Names;

inline size_t NameSlot(const char* from, size_t length) {
  return (length * 7 + static_cast<uint8_t>(from[0]) * 3 + static_cast<uint8_t>(from[length - 1])) %
         SharedNameSlots;
}

// Names are a few characters: a loop costs less than a call.
inline bool SameChars(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The name [from, end), quotes off its ends: a copy made for an earlier record with the same
// characters, or a new copy at `free`.
inline ArenaRef NameRef(FreeSpace& free, const char* from, const char* end) {
  const char* start = from;
  const char* stop = end;
  TrimQuotes(start, stop);
  const auto length = static_cast<size_t>(stop - start);
  if (length == 0 || length > SharedNameMax) return CopyParamWord(free, from, end);
  const size_t slot = NameSlot(start, length);
  const ArenaRef known = Names.Ref[slot];
  if (known != 0 && Names.Length[slot] == length && SameChars(ArenaAtNonNull(known), start, length)) {
    RoomForWord(free, 0);  // the record's room
    return known;
  }
  const ArenaRef copy = CopyParamWord(free, from, end);
  Names.Ref[slot] = copy;
  Names.Length[slot] = static_cast<uint8_t>(length);
  return copy;
}

}  // namespace

void ParseParams(DocNode& node) {
  const char* p = node.Text();
  if (p == nullptr) return;
  if (Names.Resets != ArenaResets) {
    Names = SharedNames{};
    Names.Resets = ArenaResets;
  }
  FreeSpace free{ArenaFree.Next, ArenaFree.Limit};
  ArenaRef params = 0;
  for (;;) {
    p = SkipSeparators(p);
    if (*p == '\0') break;
    const char* end = ParamWordEnd(p, free.Limit);
    const ArenaRef name = NameRef(free, p, end);
    p = end;
    ArenaRef value = 0;
    // A value belongs to the name only when "=" follows it at once.
    if (*p == '=') {
      p = SkipSeparators(p);
      if (*p != '\0') {
        end = ParamWordEnd(p, free.Limit);
        value = CopyParamWord(free, p, end);
        p = end;
      }
    }
    // CopyParamWord left room for the record.
    new (free.Next) TagParam{name, value, params};
    params = RefOfNonNull(free.Next);
    free.Next += sizeof(TagParam);
  }
  ArenaFree.Next = free.Next;
  SetParams(node, reinterpret_cast<const TagParam*>(ArenaAt(params)));
}

const TagParam* FindParamRecord(const TagParam* params, std::string_view name) {
  const TagParam* found = nullptr;
  // The list runs last written first, so the first written match is the last one here.
  for (const TagParam* p = params; p != nullptr; p = p->Next())
    if (EqualFolded(p->Name(), name)) found = p;
  return found;
}

Str255 FindParam(const TagParam* params, std::string_view name) {
  const TagParam* p = FindParamRecord(params, name);
  return p != nullptr && p->Value() != nullptr ? UpperText(MakeStr255(p->Value())) : Str255{};
}
