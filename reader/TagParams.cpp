// Tag parameters: the words of a tag's raw text as name and value records, and the lookup of
// a value by name.
#include "common/Moves.h"
#include "reader/Tokenizer.h"

#include <array>
#include <bit>
#include <cstring>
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

// The end of the word from p on: its first separator or zero byte. Sixteen bytes are read at
// once while they lie before `limit`, the end of the arena's usable space (a node's text lies
// in the arena, before its free space).
inline const char* ParamWordEnd(const char* p, const char* limit) {
  while (limit - p >= 16) {
    const Block16 v = Load16(p);
    const Block16 ends = Or16(Or16(Equal16(v, Splat16('\0')), Equal16(v, Splat16(' '))),
                              Or16(Equal16(v, Splat16('=')), Or16(Equal16(v, Splat16('\n')), Equal16(v, Splat16('\r')))));
    if (const uint32_t mask = Mask16(ends); mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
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
  if (length < 16) {
    Move16(to, from);
  } else {
    std::memcpy(to, from, length);
  }
  to[length] = '\0';
  free.Next = to + ((length + ArenaAlignment) & ~(ArenaAlignment - 1));
  return RefOfNonNull(to);
}

// Names repeat from tag to tag (HREF, BORDER, ALIGN): each spelling met is copied once per
// arena and later records share that copy, found by a key of the name's characters. Values
// are copied every time.
constexpr size_t SharedNameSlots = 64;
constexpr size_t SharedNameMax = 16;  // the key's bytes; longer names are rare: copied every time

// A name of 1 to SharedNameMax characters, its bytes as they lie in memory and zeros after
// them. A word holds no zero byte, so the key of an empty slot is no name's.
struct NameBytes {
  uint64_t Lo = 0;
  uint64_t Hi = 0;
};

struct SharedName {
  NameBytes Key;
  ArenaRef Ref = 0;
};

struct SharedNames {
  std::array<SharedName, SharedNameSlots> Slots{};
  uint32_t Resets = 0;  // ArenaResets when the copies were made: they go with the arena
};

SharedNames Names;

// The copies of another arena are gone.
[[gnu::noinline]] void ForgetNames() {
  Names = SharedNames{};
  Names.Resets = ArenaResets;
}
inline void ForgetStaleNames() {
  if (Names.Resets != ArenaResets) [[unlikely]] ForgetNames();
}

// The first `count` bytes in memory of a word loaded from it, the others zero.
inline uint64_t FirstBytes(uint64_t word, size_t count) {
  if (count >= 8) return word;
  if constexpr (std::endian::native == std::endian::little) return word & ((uint64_t{1} << (8 * count)) - 1);
  return word & ~(~uint64_t{0} >> (8 * count));
}

// FirstBytes for a count of 1 to 8, without the test of a whole word.
inline uint64_t FirstBytesOfWord(uint64_t word, size_t count) {
  const auto unused = static_cast<unsigned>(64 - 8 * count);
  if constexpr (std::endian::native == std::endian::little) return word << unused >> unused;
  return word >> unused << unused;
}

// The key of the name of `length` characters (1 to SharedNameMax) at `from`: the sixteen bytes
// from there on are read, so they must be readable.
inline NameBytes KeyOfName(const char* from, size_t length) {
  uint64_t lo = 0;
  uint64_t hi = 0;
  std::memcpy(&lo, from, 8);
  std::memcpy(&hi, from + 8, 8);
  return {FirstBytes(lo, length), length > 8 ? FirstBytes(hi, length - 8) : 0};
}

inline SharedName& SlotOf(NameBytes key) {
  return Names.Slots[((key.Lo + key.Hi * 31) * 0x9e3779b97f4a7c15ull) >> 58];
}
static_assert(SharedNameSlots == 64, "SlotOf takes the top six bits");

// The shared copy of the name of `length` characters (1 to SharedNameMax) at `from`, made by
// `copy` when the name's slot holds another.
template <typename Copy>
inline ArenaRef SharedNameRef(const char* from, size_t length, Copy copy) {
  const NameBytes key = KeyOfName(from, length);
  SharedName& slot = SlotOf(key);
  if (slot.Key.Lo != key.Lo || slot.Key.Hi != key.Hi) slot = {key, copy()};
  return slot.Ref;
}

// The name [from, end), quotes off its ends: a copy made for an earlier record with the same
// characters, or a new copy at `free`.
inline ArenaRef NameRef(FreeSpace& free, const char* from, const char* end) {
  const char* start = from;
  const char* stop = end;
  TrimQuotes(start, stop);
  const auto length = static_cast<size_t>(stop - start);
  if (length == 0 || length > SharedNameMax) return CopyParamWord(free, from, end);
  // The room for the word's copy lies past the text, so the key's bytes are readable.
  RoomForWord(free, length);
  return SharedNameRef(start, length, [&] { return CopyParamWord(free, from, end); });
}

// A word of a short tag's text, `length` characters (below 64) at `from`, copied to `to`, which
// moves past the copy; returns the copy's reference. The room made for the short tag covers
// the sixteen-byte stores, and the copy lies after the text, so a store never reaches the
// characters still to be read.
inline ArenaRef StoreShortWord(char*& to, const char* from, size_t length) {
  char* const copy = to;
  MoveBlocks16(copy, from, length);
  copy[length] = '\0';
  to = copy + ((length + ArenaAlignment) & ~(ArenaAlignment - 1));
  return RefOfNonNull(copy);
}

// NameRef for a word of a short tag's text.
inline ArenaRef ShortNameRef(char*& to, const char* from, const char* end) {
  TrimQuotes(from, end);
  const auto length = static_cast<size_t>(end - from);
  if (length == 0 || length > SharedNameMax) return StoreShortWord(to, from, length);
  return SharedNameRef(from, length, [&] { return StoreShortWord(to, from, length); });
}

}  // namespace

void ParseParams(DocNode& node) {
  const char* p = node.Text();
  if (p == nullptr) return;
  ForgetStaleNames();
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

ArenaRef ParamsOfShortText(char*& free, const char* text, size_t length, uint64_t separators) {
  ForgetStaleNames();
  // The words as bits: where each starts, and where each ends (the separator after it, or the
  // text's end). The names and values are these words in turn: a value is the word after a
  // name that "=" follows at once, whatever separators come between.
  const uint64_t inWord = ~separators & ((uint64_t{1} << length) - 1);
  uint64_t starts = inWord & ~(inWord << 1);
  uint64_t ends = (inWord << 1) & ~inWord;
  char* to = free;
  ArenaRef params = 0;
  while (starts != 0) {
    const char* end = text + std::countr_zero(ends);
    const ArenaRef name = ShortNameRef(to, text + std::countr_zero(starts), end);
    starts &= starts - 1;
    ends &= ends - 1;
    ArenaRef value = 0;
    if (*end == '=' && starts != 0) {  // text[length] is the text's zero byte
      const char* from = text + std::countr_zero(starts);
      const char* stop = text + std::countr_zero(ends);
      starts &= starts - 1;
      ends &= ends - 1;
      TrimQuotes(from, stop);
      value = StoreShortWord(to, from, static_cast<size_t>(stop - from));
    }
    new (to) TagParam{name, value, params};
    params = RefOfNonNull(to);
    to += sizeof(TagParam);
  }
  free = to;
  return params;
}

size_t EqualsOfOneName(const char* text, size_t length, uint64_t separators) {
  if ((separators & (separators - 1)) != 0 || Names.Resets != ArenaResets) return 0;
  const auto eq = static_cast<size_t>(std::countr_zero(separators));  // 64 for no separator
  if (eq - 1 >= 8 || eq + 1 >= length || text[eq] != '=' || text[0] == '"' || text[eq - 1] == '"') return 0;
  return eq;
}

ArenaRef ParamsOfOneName(char*& free, const char* text, size_t length, size_t eq) {
  // The name's key is its first word under a mask; its end and the value's are the "=" and the
  // text's end.
  uint64_t word = 0;
  std::memcpy(&word, text, 8);
  const NameBytes key{FirstBytesOfWord(word, eq), 0};
  SharedName& slot = SlotOf(key);
  char* to = free;
  if (slot.Key.Lo != key.Lo || slot.Key.Hi != 0) slot = {key, StoreShortWord(to, text, eq)};
  const char* from = text + eq + 1;
  const char* stop = text + length;
  TrimQuotes(from, stop);
  const ArenaRef value = StoreShortWord(to, from, static_cast<size_t>(stop - from));
  new (to) TagParam{slot.Ref, value, 0};
  free = to + sizeof(TagParam);
  return RefOfNonNull(to);
}

const TagParam* FindParamRecord(const TagParam* params, std::string_view name) {
  const TagParam* found = nullptr;
  // The list runs last written first, so the first written match is the last one here.
  for (const TagParam* p = params; p != nullptr; p = p->Next())
    if (EqualFolded(p->Name(), name)) found = p;
  return found;
}
