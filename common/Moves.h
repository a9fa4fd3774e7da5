// Sixteen bytes at a time: the one place that knows whether the processor has SSE2. Every scan
// and fixed-size move of the other modules is written on these, so it reads the same in both
// builds; the portable build (BREVANT_PORTABLE, or a processor without SSE2) runs the same
// steps byte by byte.
// In: addresses where 16 bytes may be read or written. Out: blocks, byte masks and moves.
// Owns: nothing.
//
// A block's compare gives a block whose bytes are 0xFF where the test holds and 0 elsewhere;
// Mask16 gathers the top bit of each byte into bits 0..15 (bit i: byte i). A load reads all
// 16 bytes whatever they hold: the caller makes sure they lie in memory it may read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(BREVANT_PORTABLE)
#include <emmintrin.h>
#define BREVANT_WIDE_MOVES 1
#else
#define BREVANT_WIDE_MOVES 0
#endif

/// True when the blocks below are the processor's own 16-byte registers.
inline constexpr bool WideMoves = BREVANT_WIDE_MOVES != 0;

#if BREVANT_WIDE_MOVES

/// Sixteen bytes.
struct Block16 {
  __m128i V;
};

/// The 16 bytes at p, at any address.
[[gnu::always_inline]] inline Block16 Load16(const void* p) {
  return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
}
/// The 16 bytes at p, an address that is a multiple of 16.
[[gnu::always_inline]] inline Block16 LoadAligned16(const void* p) {
  return {_mm_load_si128(static_cast<const __m128i*>(p))};
}
/// Stores the 16 bytes at p, at any address.
[[gnu::always_inline]] inline void Store16(void* p, Block16 b) { _mm_storeu_si128(static_cast<__m128i*>(p), b.V); }
/// Sixteen copies of c.
[[gnu::always_inline]] inline Block16 Splat16(char c) { return {_mm_set1_epi8(c)}; }
/// 0xFF where the bytes are equal.
[[gnu::always_inline]] inline Block16 Equal16(Block16 a, Block16 b) { return {_mm_cmpeq_epi8(a.V, b.V)}; }
/// 0xFF where the byte of a, unsigned, is at most that of b.
[[gnu::always_inline]] inline Block16 AtMost16(Block16 a, Block16 b) {
  return {_mm_cmpeq_epi8(_mm_min_epu8(a.V, b.V), a.V)};
}
/// Bitwise or, and, and (not a) and b.
[[gnu::always_inline]] inline Block16 Or16(Block16 a, Block16 b) { return {_mm_or_si128(a.V, b.V)}; }
[[gnu::always_inline]] inline Block16 And16(Block16 a, Block16 b) { return {_mm_and_si128(a.V, b.V)}; }
[[gnu::always_inline]] inline Block16 AndNot16(Block16 a, Block16 b) { return {_mm_andnot_si128(a.V, b.V)}; }
/// Bit i: the top bit of byte i.
[[gnu::always_inline]] inline uint32_t Mask16(Block16 b) { return static_cast<uint32_t>(_mm_movemask_epi8(b.V)); }

#else

struct Block16 {
  uint8_t B[16];
};

[[gnu::always_inline]] inline Block16 Load16(const void* p) {
  Block16 b;
  std::memcpy(b.B, p, 16);
  return b;
}
[[gnu::always_inline]] inline Block16 LoadAligned16(const void* p) { return Load16(p); }
[[gnu::always_inline]] inline void Store16(void* p, Block16 b) { std::memcpy(p, b.B, 16); }
[[gnu::always_inline]] inline Block16 Splat16(char c) {
  Block16 b;
  std::memset(b.B, static_cast<unsigned char>(c), 16);
  return b;
}

namespace moves {
template <typename Op>
[[gnu::always_inline]] inline Block16 EachByte(Block16 a, Block16 b, Op op) {
  Block16 r;
  for (int i = 0; i < 16; ++i) r.B[i] = static_cast<uint8_t>(op(a.B[i], b.B[i]));
  return r;
}
}  // namespace moves

[[gnu::always_inline]] inline Block16 Equal16(Block16 a, Block16 b) {
  return moves::EachByte(a, b, [](uint8_t x, uint8_t y) { return x == y ? 0xFF : 0; });
}
[[gnu::always_inline]] inline Block16 AtMost16(Block16 a, Block16 b) {
  return moves::EachByte(a, b, [](uint8_t x, uint8_t y) { return x <= y ? 0xFF : 0; });
}
[[gnu::always_inline]] inline Block16 Or16(Block16 a, Block16 b) {
  return moves::EachByte(a, b, [](uint8_t x, uint8_t y) { return x | y; });
}
[[gnu::always_inline]] inline Block16 And16(Block16 a, Block16 b) {
  return moves::EachByte(a, b, [](uint8_t x, uint8_t y) { return x & y; });
}
[[gnu::always_inline]] inline Block16 AndNot16(Block16 a, Block16 b) {
  return moves::EachByte(a, b, [](uint8_t x, uint8_t y) { return ~x & y; });
}
[[gnu::always_inline]] inline uint32_t Mask16(Block16 b) {
  uint32_t m = 0;
  for (int i = 0; i < 16; ++i) m |= uint32_t{static_cast<uint32_t>(b.B[i] >> 7)} << i;
  return m;
}

#endif

/// Bit i: byte i of the block is c.
[[gnu::always_inline]] inline uint32_t MatchMask16(Block16 b, char c) { return Mask16(Equal16(b, Splat16(c))); }

/// Where the first of the bytes at p equal to c lies among 16, or 16 when none is.
[[gnu::always_inline]] inline uint32_t FirstMatch16(const void* p, char c) {
  const uint32_t m = MatchMask16(Load16(p), c);
  return m != 0 ? static_cast<uint32_t>(__builtin_ctz(m)) : 16;
}

/// Moves 16 bytes from `from` to `to`; the two do not overlap.
[[gnu::always_inline]] inline void Move16(void* to, const void* from) { Store16(to, Load16(from)); }

/// Moves n bytes rounded up to a multiple of 16, in 16-byte moves: both sides must hold the
/// rounded length.
[[gnu::always_inline]] inline void MoveBlocks16(char* to, const char* from, size_t n) {
  for (size_t i = 0; i < n; i += 16) Move16(to + i, from + i);
}

/// Stores 16 copies of c at `to`.
[[gnu::always_inline]] inline void Fill16(void* to, char c) { Store16(to, Splat16(c)); }

/// Stores n copies of c rounded up to a multiple of 16, in 16-byte stores: `to` must hold the
/// rounded length.
[[gnu::always_inline]] inline void FillBlocks16(char* to, char c, size_t n) {
  const Block16 v = Splat16(c);
  for (size_t i = 0; i < n; i += 16) Store16(to + i, v);
}

/// Moves exactly n bytes, n at least 16, in 16-byte moves, the last one overlapping the one
/// before it so that nothing past n is written.
[[gnu::always_inline]] inline void MoveOverlapped16(char* to, const char* from, size_t n) {
  for (size_t i = 0; i + 16 < n; i += 16) Move16(to + i, from + i);
  Move16(to + n - 16, from + n - 16);
}

/// Stores exactly n copies of c, n at least 16, the last store overlapping as above.
[[gnu::always_inline]] inline void FillOverlapped16(char* to, char c, size_t n) {
  const Block16 v = Splat16(c);
  for (size_t i = 0; i + 16 < n; i += 16) Store16(to + i, v);
  Store16(to + n - 16, v);
}

/// Moves n bytes, at most 16, between buffers that do not overlap, by two overlapping 8- or
/// 4-byte moves, or byte by byte below 4.
inline void MoveShort(char* to, const char* from, size_t n) {
  if (n >= 8) {
    uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

/// Moves exactly n bytes between buffers that do not overlap: overlapping 16-byte moves from
/// 16 on, MoveShort's below.
inline void MoveChars(char* to, const char* from, size_t n) {
  if (n >= 16) {
    MoveOverlapped16(to, from, n);
    return;
  }
  MoveShort(to, from, n);
}
