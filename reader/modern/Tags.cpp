// Reading markup: a tag's name and the element it names, its parameters, comments,
// declarations, and where the text of a raw element ends.
#include "reader/modern/Translator.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/Moves.h"

namespace modern {
namespace {

// A name of up to twelve letters as two words of its bytes, for a comparison of two loads.
struct NameKey {
  uint64_t Low = 0;
  uint32_t High = 0;
  uint32_t Length = 0;
  constexpr bool operator==(const NameKey&) const = default;
};
constexpr NameKey KeyOf(std::string_view n) {
  NameKey k;
  k.Length = static_cast<uint32_t>(n.size());
  for (size_t i = 0; i < n.size() && i < 12; ++i) {
    if (i < 8) k.Low |= uint64_t{static_cast<unsigned char>(n[i])} << (8 * i);
    else k.High |= uint32_t{static_cast<unsigned char>(n[i])} << (8 * (i - 8));
  }
  return k;
}

// The names by a hash of their key's first eight bytes, with a multiplier chosen (when the
// program is built) so that no two known names share a slot: a name is found, or known to be
// unknown, by one compare. The known names differ in their first eight bytes.
constexpr size_t HashSlots = 512;
constexpr uint32_t NameHash(uint64_t low, uint64_t multiplier) {
  return static_cast<uint32_t>((low * multiplier) >> 55) & (HashSlots - 1);
}
constexpr uint64_t PickMultiplier() {
  for (uint64_t m = 0x9E3779B97F4A7C15ull;; m += 0x2545F4914F6CDD1Eull) {
    std::array<bool, HashSlots> used{};
    bool clash = false;
    for (size_t i = 1; i < ElementCount && !clash; ++i) {
      const uint32_t h = NameHash(KeyOf(Elements[i].Name).Low, m);
      clash = used[h];
      used[h] = true;
    }
    if (!clash) return m;
  }
}
constexpr uint64_t NameMultiplier = PickMultiplier();
struct HashSlot {
  NameKey Key;
  uint8_t Element = 0;
};
constexpr std::array<HashSlot, HashSlots> MakeHash() {
  std::array<HashSlot, HashSlots> slots{};
  for (size_t i = 1; i < ElementCount; ++i) {
    const NameKey k = KeyOf(Elements[i].Name);
    HashSlot& slot = slots[NameHash(k.Low, NameMultiplier)];
    slot.Key = k;
    slot.Element = static_cast<uint8_t>(i);
  }
  return slots;
}
constexpr std::array<HashSlot, HashSlots> ElementHash = MakeHash();

uint8_t FindKey(const NameKey& k) {
  const HashSlot& slot = ElementHash[NameHash(k.Low, NameMultiplier)];
  return slot.Key == k ? slot.Element : 0;
}

// The bytes that end a tag's name: white space, "/" and ">".
constexpr std::array<bool, 256> NameEnds = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/', '>'}) ends[c] = true;
  return ends;
}();

// What ends a parameter's name (white space, "/", ">", "="), what ends a value without quotes
// (white space, ">"), and the bytes of a value that are taken as they stand (printable ASCII
// but "&").
constexpr std::array<bool, 256> ParamNameEnds = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/', '>', '='}) ends[c] = true;
  return ends;
}();
constexpr std::array<bool, 256> BareValueEnds = [] {
  std::array<bool, 256> ends{};
  for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '>'}) ends[c] = true;
  return ends;
}();
constexpr std::array<bool, 256> PlainValueBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = '!'; c < 0x7F; ++c) plain[c] = c != '&';
  return plain;
}();

// A declaration, a processing instruction or a bogus comment: up to its ">".
size_t Bogus(const Writer& w, size_t at) {
  const void* gt = std::memchr(w.In + at, '>', w.End - at);
  if (gt == nullptr) return w.P.Last ? w.End : at;
  return static_cast<size_t>(static_cast<const unsigned char*>(gt) - w.In) + 1;
}

}  // namespace

// A tag's parameters, from `at` (after its name) to its ">": the value of the one parameter
// `wanted` (lower case; empty for none) is decoded into `value`. Returns the position after
// the ">", or the end of the page when the page ends inside the tag (`closed` false).
size_t ReadAttributes(const Writer& w, size_t at, std::string_view wanted, std::string* value, bool* found, bool* closed) {
  const unsigned char* in = w.In;
  const size_t end = w.End;
  size_t i = at;
  *found = false;
  *closed = false;
  char name[16];
  for (;;) {
    while (i < end && (IsWhite(in[i]) || in[i] == '/')) ++i;
    if (i >= end) return end;
    if (in[i] == '>') {
      *closed = true;
      return i + 1;
    }
    // The name: its first character may be "=".
    size_t n = 0;
    size_t nameLen = 0;
    do {
      if (n < sizeof name) name[n] = static_cast<char>(Lower(in[i]));
      ++n;
      ++i;
    } while (i < end && !ParamNameEnds[in[i]]);
    nameLen = n;
    const bool isWanted = !wanted.empty() && nameLen == wanted.size() && std::string_view(name, nameLen) == wanted;
    size_t j = i;
    while (j < end && IsWhite(in[j])) ++j;
    if (j >= end || in[j] != '=') {
      if (isWanted && !*found) {
        *found = true;
        value->clear();
      }
      i = j;
      continue;
    }
    i = j + 1;
    while (i < end && IsWhite(in[i])) ++i;
    if (i >= end) return end;
    size_t valueStart = i, valueEnd;
    if (in[i] == '"' || in[i] == '\'') {
      const void* q = std::memchr(in + i + 1, in[i], end - i - 1);
      if (q == nullptr) return end;
      valueStart = i + 1;
      valueEnd = static_cast<size_t>(static_cast<const unsigned char*>(q) - in);
      i = valueEnd + 1;
    } else {
      while (i < end && !BareValueEnds[in[i]]) ++i;
      valueEnd = i;
    }
    if (isWanted && !*found) {
      *found = true;
      value->clear();
      for (size_t k = valueStart; k < valueEnd && value->size() < MaxHref;) {
        if (in[k] == '&') {
          Writer sub{w.P, in, valueEnd, nullptr, nullptr, w.Known};
          k = Reference(sub, k, true, value);
          continue;
        }
        if (PlainValueBytes[in[k]]) {  // the common case: printable ASCII
          size_t run = k + 1;
          while (run < valueEnd && PlainValueBytes[in[run]]) ++run;
          value->append(reinterpret_cast<const char*>(in) + k, std::min(run - k, MaxHref - value->size()));
          k = run;
          continue;
        }
        size_t len = 1;
        const uint32_t c = DecodeChar(in + k, in + valueEnd, &len);
        char bytes[8];
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f') {
          value->push_back(' ');
        } else {
          const size_t m = StoreChar(c, bytes);
          value->append(bytes, m);
        }
        k += len;
      }
    }
  }
}

// The end of the text of a raw element: where "</name" begins, followed by white space, "/"
// or ">"; the end of the page when it is not closed.
size_t RawEnd(const Writer& w, size_t at, std::string_view name) {
  const unsigned char* in = w.In;
  for (size_t i = at; i + 2 + name.size() <= w.End; ++i) {
    const void* lt = std::memchr(in + i, '<', w.End - i);
    if (lt == nullptr) break;
    i = static_cast<size_t>(static_cast<const unsigned char*>(lt) - in);
    if (i + 2 + name.size() > w.End || in[i + 1] != '/') continue;
    size_t k = 0;
    while (k < name.size() && Lower(in[i + 2 + k]) == static_cast<unsigned char>(name[k])) ++k;
    if (k < name.size()) continue;
    const size_t after = i + 2 + name.size();
    if (after == w.End ? w.P.Last : IsWhite(in[after]) || in[after] == '/' || in[after] == '>') return i;
  }
  return w.End;
}

// After an end tag's name: past its ">".
size_t SkipTagRest(const Writer& w, size_t at) {
  bool found = false, closed = false;
  std::string none;
  return ReadAttributes(w, at, {}, &none, &found, &closed);
}

// A tag, comment or declaration at `at` (on its "<"); returns the position after it, or `at`
// when the window ends before it does.
size_t Markup(Writer& w, size_t at) {
  const unsigned char* in = w.In;
  const size_t end = w.End;
  if (Short(w, at, 4)) return at;
  // The window's zeros after its end read as no markup: the bytes just past `end` need no
  // test of their own.
  const unsigned char next = in[at + 1];
  if (next == '!') {
    if (at + 3 < end && in[at + 2] == '-' && in[at + 3] == '-') {
      // A comment: "<!-->" and "<!--->" end at once; else at "-->" or "--!>", or the page's end.
      size_t i = at + 4;
      if (i < end && in[i] == '>') return i + 1;
      if (i + 1 < end && in[i] == '-' && in[i + 1] == '>') return i + 2;
      // One pass over the comment for its first "--" followed by ">" or "!>" (a search for each
      // of the two endings read the rest of the window for the one the comment did not use,
      // at every comment). The window's zeros after its end match neither.
      for (size_t k = i;;) {
        const void* dash = std::memchr(in + k, '-', end - k);
        if (dash == nullptr) return w.P.Last ? end : at;
        k = static_cast<size_t>(static_cast<const unsigned char*>(dash) - in);
        if (in[k + 1] == '-') {
          if (in[k + 2] == '>') return k + 3;
          if (in[k + 2] == '!' && in[k + 3] == '>') return k + 4;
        }
        ++k;
      }
    }
    return Bogus(w, at);
  }
  if (next == '?') return Bogus(w, at);
  const bool isEnd = next == '/';
  const size_t nameAt = at + (isEnd ? 2 : 1);
  if (!IsLetter(in[nameAt])) {
    if (isEnd) {
      if (nameAt < end && in[nameAt] == '>') return nameAt + 1;  // "</>" is nothing
      return Bogus(w, at);
    }
    PutChar(w, '<');
    return at + 1;
  }
  NameKey key;
  size_t n = 0;
  size_t i = nameAt;
  {
    // The name's first sixteen bytes at once: where it ends, and its letters in lower case. The
    // first byte that is "/", ">" or at most a blank stops the scan; it ends the name when it
    // is white space, "/", ">" or the window's end, else the byte-by-byte loop takes the name.
    const Block16 b = Load16(in + nameAt);
    const Block16 stops = Or16(AtMost16(b, Splat16(' ')), Or16(Equal16(b, Splat16('/')), Equal16(b, Splat16('>'))));
    const uint32_t m = Mask16(stops);
    const uint32_t at16 = m != 0 ? static_cast<uint32_t>(__builtin_ctz(m)) : 16;
    if (at16 <= 12 && (NameEnds[in[nameAt + at16]] || nameAt + at16 >= end)) {
      // Every byte before the end is above a blank, so setting bit 5 makes a letter lower case
      // and turns no other byte into a letter or digit: since the known names are letters and
      // digits, a name matches one exactly when its lower case does.
      const Block16 lower = Or16(b, Splat16(0x20));
      char bytes[16];
      Store16(bytes, lower);
      std::memcpy(&key.Low, bytes, 8);
      std::memcpy(&key.High, bytes + 8, 4);
      if (at16 < 8) {
        key.Low &= (uint64_t{1} << (8 * at16)) - 1;
        key.High = 0;
      } else {
        key.High &= static_cast<uint32_t>((uint64_t{1} << (8 * (at16 - 8))) - 1);
      }
      n = at16;
      i = nameAt + at16;
    } else {
      while (i < end && !NameEnds[in[i]]) {
        const uint64_t c = Lower(in[i]);
        if (n < 8) key.Low |= c << (8 * n);
        else if (n < 12) key.High |= static_cast<uint32_t>(c << (8 * (n - 8)));
        ++n;
        ++i;
      }
    }
  }
  key.Length = static_cast<uint32_t>(n);
  const uint8_t element = n <= 12 ? FindKey(key) : 0;
  const Action act = Elements[element].Act;
  // An inline or unknown tag without parameters, the commonest kind: nothing to write, and
  // nothing after it to wait for.
  if (act == Drop && in[i] == '>') return i + 1;
  bool found = false, closed = false;
  size_t after;
  if (in[i] == '>') {  // no parameters
    after = i + 1;
    closed = true;
  } else {
    const std::string_view wanted = isEnd ? std::string_view() : act == Anchor ? "href" : act == Image ? "alt" : std::string_view();
    after = ReadAttributes(w, i, wanted, &w.P.Attribute, &found, &closed);
  }
  if (!closed) return w.P.Last ? end : at;  // a tag the page ends in is no tag
  if (!isEnd && !w.P.Last) {
    // What the tag's element reads past it must be in the window before anything changes.
    if (Short(w, after, 2)) return at;
    if (act == Skipped || act == RcdataShown || act == RawShown) {
      if (Elements[element].Name == "plaintext") return at;
      const size_t e = RawEnd(w, after, Elements[element].Name);
      if (e == end || std::memchr(in + e, '>', end - e) == nullptr) return at;
    }
  }
  w.P.Pos = after;
  if (isEnd) {
    if (element == BrElement) StartTag(w, element, w.P.Attribute, false, after);
    else EndTag(w, element);
  } else {
    StartTag(w, element, w.P.Attribute, found, after);
  }
  return w.P.Pos;
}

}  // namespace modern
