// The table measure's word scan: the longest word of a cell's text and the text's length, in
// one pass of 16-byte blocks.
// In: a zero-ended text anywhere in memory. Out: the two measures. Owns: the constant table of
// the runs of bits in a byte.
//
// A load never faults when its bytes lie in one page that holds a byte of the text or its
// zero, though it may reach past the zero: the first block is read from the text on when
// those sixteen bytes stay in the text's page, which holds most texts of a cell whole, and the
// blocks after it from 16-byte boundaries. The bytes before the text, those read twice and
// those from the zero on are masked off, never used; the address sanitizer, which would take
// them for an overflow, leaves the scan alone. A text that ends in its first block, most
// cells' texts, has its words read from a table of the runs of bits; in longer ones each blank
// ends a word: the cost goes with the blocks and the words, not with the bytes, which suits
// cells of a few words. Word lengths are kept in 32 bits, as every width is.
#pragma once

#include <cstdint>

#include "common/Common.h"
#include "common/Moves.h"

namespace wordscan {

inline constexpr uintptr_t PageSize = 4096;  // the smallest page the processor maps

// The words that the blanks of one block end (bit i: the block's byte i); `word` is where the
// word being read starts, counted from the block's first byte.
inline void EndWordsAt(uint32_t blanks, int64_t& word, uint32_t& longest) {
  for (; blanks != 0; blanks &= blanks - 1) {
    const int64_t at = __builtin_ctz(blanks);
    const auto length = static_cast<uint32_t>(at - word);
    if (length > longest) longest = length;
    word = at + 1;
  }
}

// The block that holds the zero (the lowest of `zeros`), `blockAt` bytes from the text's
// start: its words up to the zero, and the longest word of the text.
inline uint32_t EndLastBlock(int64_t blockAt, uint32_t zeros, uint32_t blanks, int64_t word, uint32_t longest,
                             uint64_t& length) {
  EndWordsAt(blanks & ((zeros & (0u - zeros)) - 1), word, longest);
  const int64_t at = __builtin_ctz(zeros);
  length = static_cast<uint64_t>(blockAt + at);
  const auto last = static_cast<uint32_t>(at - word);
  return last > longest ? last : longest;
}

// The runs of set bits in each byte value: the longest, the one from bit 0 up and the one
// from bit 7 down.
struct ByteRuns {
  uint8_t Longest[256];
  uint8_t Low[256];
  uint8_t High[256];
};

constexpr ByteRuns MakeByteRuns() {
  ByteRuns r{};
  for (unsigned b = 0; b < 256; ++b) {
    uint8_t run = 0, longest = 0, low = 0, high = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      run = (b >> bit & 1u) != 0 ? static_cast<uint8_t>(run + 1) : 0;
      if (run > longest) longest = run;
      if (run == bit + 1) low = run;
    }
    for (unsigned bit = 8; bit-- > 0 && (b >> bit & 1u) != 0;) ++high;
    r.Longest[b] = longest;
    r.Low[b] = low;
    r.High[b] = high;
  }
  return r;
}

inline constexpr ByteRuns Runs = MakeByteRuns();

// The longest run of set bits in 16: the longest in either byte, or the one across them. Read
// from a table, since a loop over the words of a block ends where the text says, which the
// processor cannot foresee.
inline uint32_t LongestRun(uint32_t bits) {
  const unsigned lo = bits & 0xFFu;
  const unsigned hi = (bits >> 8) & 0xFFu;
  const uint32_t across = uint32_t{Runs.High[lo]} + Runs.Low[hi];
  const uint32_t inner = Runs.Longest[lo] > Runs.Longest[hi] ? Runs.Longest[lo] : Runs.Longest[hi];
  return across > inner ? across : inner;
}

}  // namespace wordscan

/// The longest word of `text` (a run of bytes other than the blank) and, through `length`,
/// the text's length.
[[gnu::no_sanitize_address]] static inline uint32_t LongestWordTo(CText text, uint64_t& length) {
  using namespace wordscan;
  uint32_t longest = 0;
  int64_t word = 0;         // where the word being read starts, counted from the block read
  const char* from = text;  // the aligned blocks take the bytes from here on
  if ((reinterpret_cast<uintptr_t>(text) & (PageSize - 1)) <= PageSize - 16) {
    const Block16 v = Load16(text);
    const uint32_t zeros = MatchMask16(v, 0);
    const uint32_t blanks = MatchMask16(v, ' ');
    if (zeros != 0) {  // the whole text: its words are the runs of bytes other than blanks
      length = static_cast<uint64_t>(__builtin_ctz(zeros));
      return LongestRun(~blanks & ((zeros & (0u - zeros)) - 1));
    }
    EndWordsAt(blanks, word, longest);
    from = text + 16;
  }
  const auto at = reinterpret_cast<uintptr_t>(from);
  const char* block = reinterpret_cast<const char*>(at & ~uintptr_t{15});
  word -= block - text;
  const uint32_t live = 0xFFFFu << (at & 15);  // the bytes of the block not yet taken
  Block16 v = LoadAligned16(block);
  uint32_t zeros = MatchMask16(v, 0) & live;
  uint32_t blanks = MatchMask16(v, ' ') & live;
  while (zeros == 0) {
    EndWordsAt(blanks, word, longest);
    block += 16;
    word -= 16;
    v = LoadAligned16(block);
    zeros = MatchMask16(v, 0);
    blanks = MatchMask16(v, ' ');
  }
  return EndLastBlock(block - text, zeros, blanks, word, longest, length);
}
