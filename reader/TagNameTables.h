// The tables of the tag names, built at compile time, by which the tokenizer finds a name's
// kind as it scans the name, and matches the end tag an open block mostly ends with.
#pragma once

#include "reader/Reader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace tokenizer {

// Tag names: a table of the 57 names built at compile time, in which each has a slot of its
// own, keyed by the upper-case name packed into two words (a name of the table has at most
// ten characters, and none has a zero byte, so names of different lengths have different
// keys). The names are distinct, so the one equal entry is also the last equal one.

inline constexpr size_t NameSlots = 256;
inline constexpr size_t LongestName = 10;  // "BLOCKQUOTE"
inline constexpr size_t KeyBytes = 16;     // a longer name has no key: it is unknown

struct NameKey {
  uint64_t Lo = 0;  // characters 0 to 7, the first in the lowest byte
  uint64_t Hi = 0;  // characters 8 to 15
  constexpr bool operator==(const NameKey&) const = default;
};

// Adds the upper-case character at position `at` (below KeyBytes) of a name.
constexpr void AddToKey(NameKey& key, size_t at, char upper) {
  const uint64_t c = static_cast<uint8_t>(upper);
  if (at < 8) {
    key.Lo |= c << (8 * at);
  } else {
    key.Hi |= c << (8 * (at - 8));
  }
}

constexpr NameKey KeyOf(std::string_view upperName) {
  NameKey key;
  for (size_t i = 0; i < upperName.size() && i < KeyBytes; ++i) AddToKey(key, i, upperName[i]);
  return key;
}

constexpr size_t KeySlot(NameKey key, uint64_t factor) {
  return static_cast<size_t>(((key.Lo + key.Hi * 31u) * factor) >> 56) & (NameSlots - 1);
}

constexpr std::array<NameKey, KindCount> MakeNameKeys() {
  std::array<NameKey, KindCount> keys{};
  for (int kind = KindHtml; kind < KindCount; ++kind) keys[kind] = KeyOf(TagNames[kind]);
  return keys;
}
inline constexpr std::array<NameKey, KindCount> NameKeys = MakeNameKeys();  // 0, 1, 2: no name

// A factor that gives every name a slot of its own, none of them slot 0 (found by a search
// over random odd factors), so that a lookup compares one slot; NamesDistinctAndFound below
// checks it. Slot 0 is the empty name's, whose key is zero: a text.
inline constexpr uint64_t NameFactor = 0x9af70b6a8301a34dull;

constexpr std::array<TagKind, NameSlots> MakeNameSlots() {
  std::array<TagKind, NameSlots> slots{};
  slots[KeySlot({}, NameFactor)] = KindText;
  for (int kind = KindHtml; kind < KindCount; ++kind) slots[KeySlot(NameKeys[kind], NameFactor)] = static_cast<TagKind>(kind);
  return slots;
}
inline constexpr std::array<TagKind, NameSlots> NameSlotKinds = MakeNameSlots();  // 0 where no name is

// The kind of a name of `length` characters whose key is `key`. An empty slot holds kind 0,
// whose key is no name's; the empty name equals entries 0, 1 and 2, and the last one wins.
constexpr TagKind FindKey(NameKey key, size_t length) {
  if (length > LongestName) return KindUnknown;
  const TagKind kind = NameSlotKinds[KeySlot(key, NameFactor)];
  if (NameKeys[kind] == key) return kind;
  return KindUnknown;
}

// The names of fewer than eight characters again, each slot holding its name's low key word
// beside its kind: the first eight characters of a longer name hold no zero byte, so for a
// short name the low words alone decide, and its slot holds all the lookup compares.
struct ShortSlot {
  uint64_t Lo = 0;
  TagKind Kind = KindUnknown;
};

constexpr std::array<ShortSlot, NameSlots> MakeShortSlots() {
  std::array<ShortSlot, NameSlots> slots{};
  slots[KeySlot({}, NameFactor)] = {0, KindText};
  for (int kind = KindHtml; kind < KindCount; ++kind)
    if (TagNames[kind].size() < 8) slots[KeySlot(NameKeys[kind], NameFactor)] = {NameKeys[kind].Lo, static_cast<TagKind>(kind)};
  return slots;
}
inline constexpr std::array<ShortSlot, NameSlots> ShortSlots = MakeShortSlots();

// FindKey for a name of fewer than eight characters, whose key is `lo` alone (and tells its
// length).
constexpr TagKind FindShortKey(uint64_t lo) {
  const ShortSlot& slot = ShortSlots[KeySlot({lo, 0}, NameFactor)];
  return slot.Lo == lo ? slot.Kind : TagKind{KindUnknown};
}

constexpr bool ShortNamesFound() {
  for (int kind = KindHtml; kind < KindCount; ++kind) {
    const std::string_view name = TagNames[kind];
    if (name.size() < 8 && FindShortKey(KeyOf(name).Lo) != kind) return false;
  }
  return FindShortKey(KeyOf("BLOCKQ").Lo) == KindUnknown && FindShortKey(0) == KindText;
}
static_assert(ShortNamesFound(), "short name table is not a faithful index of TagNames");

constexpr TagKind FindName(std::string_view upperName) { return FindKey(KeyOf(upperName), upperName.size()); }

constexpr bool NamesDistinctAndFound() {
  for (int kind = KindHtml; kind < KindCount; ++kind) {
    if (TagNames[kind].empty() || TagNames[kind].size() > LongestName) return false;
    if (FindName(TagNames[kind]) != kind) return false;
  }
  return FindName("") == KindText;
}
static_assert(NamesDistinctAndFound(), "tag name table is not a faithful index of TagNames");

// The characters of a name in upper case; 0 for those that end it and for a line feed, which
// only the slow scan counts.
constexpr std::array<uint8_t, 256> MakeNameChars() {
  std::array<uint8_t, 256> chars{};
  for (int c = 1; c < 256; ++c) chars[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (unsigned char c : {' ', '>', '\n'}) chars[c] = 0;
  return chars;
}
inline constexpr std::array<uint8_t, 256> NameChars = MakeNameChars();

// The end tag of each kind as it is mostly written, its name in upper case and its ">": the
// bytes of a word of the eight characters after "</" that Mask keeps equal Key. A name of
// eight characters or more, and the kinds without a name, match no word (Key is not 0).
struct EndTagWord {
  uint64_t Key = 1;
  uint64_t Mask = 0;
};

constexpr uint64_t WordByte(size_t at, uint8_t c) {
  return uint64_t{c} << (std::endian::native == std::endian::little ? 8 * at : 8 * (7 - at));
}

constexpr std::array<EndTagWord, KindCount> MakeEndTagWords() {
  std::array<EndTagWord, KindCount> words{};
  for (int kind = KindHtml; kind < KindCount; ++kind) {
    const std::string_view name = TagNames[kind];
    if (name.size() >= 8) continue;
    EndTagWord word{0, 0};
    for (size_t i = 0; i <= name.size(); ++i) {
      word.Key |= WordByte(i, static_cast<uint8_t>(i < name.size() ? name[i] : '>'));
      word.Mask |= WordByte(i, 0xff);
    }
    words[kind] = word;
  }
  return words;
}
inline constexpr std::array<EndTagWord, KindCount> EndTagWords = MakeEndTagWords();

}  // namespace tokenizer
