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

// Names repeat from tag to tag (HREF, BORDER, ALIGN): each spelling met is copied once per
// load and later records share that copy, found by a key of the name's characters. Values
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

std::array<SharedName, SharedNameSlots> SharedNames;

// The first `count` bytes in memory of a word loaded from it, the others zero.
inline uint64_t FirstBytes(uint64_t word, size_t count) {
  if (count >= 8) return word;
  if constexpr (std::endian::native == std::endian::little) return word & ((uint64_t{1} << (8 * count)) - 1);
  return word & ~(~uint64_t{0} >> (8 * count));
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
  return SharedNames[((key.Lo + key.Hi * 31) * 0x9e3779b97f4a7c15ull) >> 58];
}
static_assert(SharedNameSlots == 64, "SlotOf takes the top six bits");

// ---------------------------------------------------------------------------------------------
// The writer of a parameter, which every list is made with: the name shared or copied, the
// value copied, the record after them. Its room is made before, by the caller (ParamRoom);
// the copies lie after the text they are made of, so a store never reaches the characters
// still to be read, and the sixteen bytes from a name on, which its key reads, are readable.

// The room WriteParam takes for a name and a value of these lengths at most: their copies
// (zero byte and alignment included), the record, and the bytes a copy's last sixteen-byte
// move may store past it.
constexpr size_t ParamRoom(size_t nameLength, size_t valueLength) {
  return nameLength + valueLength + 2 * ArenaAlignment + sizeof(TagParam) + 16;
}

// Copies the word of `length` characters at `from` to `to`, with a zero byte, and moves `to`
// past the copy to the next multiple of the alignment; returns the copy's reference. A word
// of a short tag's length is moved sixteen bytes at a time (reading and storing up to 15
// bytes past it), a longer one exactly.
inline ArenaRef CopyWord(char*& to, const char* from, size_t length) {
  char* const copy = to;
  if (length <= ShortTagMax) {
    MoveBlocks16(copy, from, length);
  } else {
    std::memcpy(copy, from, length);
  }
  copy[length] = '\0';
  to = copy + ((length + ArenaAlignment) & ~(ArenaAlignment - 1));
  return RefOfNonNull(copy);
}

// The word [from, end) of a node's text without a quote at either end. Quotes only come off
// the ends: a blank inside quotes still ends the word.
inline size_t Unquoted(const char*& from, const char* end) {
  if (*from == '"') ++from;
  if (end > from && end[-1] == '"') --end;
  return static_cast<size_t>(end - from);
}

// The name [from, end), quotes off its ends: the copy made for an earlier record with the
// same characters, or a new copy at `to`.
inline ArenaRef NameRef(char*& to, const char* from, const char* end) {
  const size_t length = Unquoted(from, end);
  if (length == 0 || length > SharedNameMax) return CopyWord(to, from, length);
  const NameBytes key = KeyOfName(from, length);
  SharedName& slot = SlotOf(key);
  if (slot.Key.Lo != key.Lo || slot.Key.Hi != key.Hi) slot = {key, CopyWord(to, from, length)};
  return slot.Ref;
}

// Writes the parameter of the name [name, nameEnd) and the value [value, valueEnd) (value
// null for none) at `to`, as the head of the list `params`, and moves `to` past it.
inline void WriteParam(char*& to, ArenaRef& params, const char* name, const char* nameEnd, const char* value,
                       const char* valueEnd) {
  const ArenaRef nameRef = NameRef(to, name, nameEnd);
  ArenaRef valueRef = 0;
  if (value != nullptr) {
    const size_t length = Unquoted(value, valueEnd);
    valueRef = CopyWord(to, value, length);
  }
  new (to) TagParam{nameRef, valueRef, params};
  params = RefOfNonNull(to);
  to += sizeof(TagParam);
}

}  // namespace

void ForgetSharedNames() { SharedNames = {}; }

void ParseParams(DocNode& node) {
  const char* p = node.Text();
  if (p == nullptr) return;
  // The records are written on the arena's free space, which is handed out once at the end.
  char* to = ArenaFree.Next;
  ArenaRef params = 0;
  for (;;) {
    p = SkipSeparators(p);
    if (*p == '\0') break;
    const char* const name = p;
    const char* const nameEnd = ParamWordEnd(p, ArenaFree.Limit);
    p = nameEnd;
    const char* value = nullptr;
    const char* valueEnd = nullptr;
    // A value belongs to the name only when "=" follows it at once.
    if (*p == '=') {
      p = SkipSeparators(p);
      if (*p != '\0') {
        value = p;
        valueEnd = ParamWordEnd(p, ArenaFree.Limit);
        p = valueEnd;
      }
    }
    const size_t room = ParamRoom(static_cast<size_t>(nameEnd - name), static_cast<size_t>(valueEnd - value));
    if (static_cast<size_t>(ArenaFree.Limit - to) < room) {
      ArenaFree.Next = to;
      ArenaRoom(room);
    }
    WriteParam(to, params, name, nameEnd, value, valueEnd);
  }
  ArenaFree.Next = to;
  SetParams(node, reinterpret_cast<const TagParam*>(ArenaAt(params)));
}

ArenaRef ParamsOfShortText(char*& free, const char* text, size_t length, uint64_t separators) {
  // The words as bits: where each starts, and where each ends (the separator after it, or the
  // text's end). The names and values are these words in turn: a value is the word after a
  // name that "=" follows at once, whatever separators come between.
  const uint64_t inWord = ~separators & ((uint64_t{1} << length) - 1);
  uint64_t starts = inWord & ~(inWord << 1);
  uint64_t ends = (inWord << 1) & ~inWord;
  const auto next = [&](const char*& from, const char*& end) {
    from = text + std::countr_zero(starts);
    end = text + std::countr_zero(ends);
    starts &= starts - 1;
    ends &= ends - 1;
  };
  char* to = free;
  ArenaRef params = 0;
  while (starts != 0) {
    const char* name = nullptr;
    const char* nameEnd = nullptr;
    next(name, nameEnd);
    const char* value = nullptr;
    const char* valueEnd = nullptr;
    if (*nameEnd == '=' && starts != 0) next(value, valueEnd);  // text[length] is the text's zero byte
    WriteParam(to, params, name, nameEnd, value, valueEnd);
  }
  free = to;
  return params;
}

const TagParam* FindParamRecord(const TagParam* params, std::string_view name) {
  const TagParam* found = nullptr;
  // The list runs last written first, so the first written match is the last one here.
  for (const TagParam* p = params; p != nullptr; p = p->Next())
    if (EqualFolded(p->Name(), name)) found = p;
  return found;
}
