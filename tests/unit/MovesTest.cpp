// The sixteen-byte blocks, masks and moves, each held against a model that works a byte at a
// time: in the portable build this checks the byte-by-byte forms, in the others the
// processor's.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "common/Moves.h"

namespace {

using Bytes = std::array<uint8_t, 16>;

Bytes BytesOf(Block16 b) {
  Bytes out;
  Store16(out.data(), b);
  return out;
}

// The byte model of a compare: 0xFF where `test` holds.
template <typename Test>
Bytes EachByte(const Bytes& a, const Bytes& b, Test test) {
  Bytes out;
  for (size_t i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(test(a[i], b[i]));
  return out;
}

uint32_t MaskModel(const Bytes& a) {
  uint32_t m = 0;
  for (size_t i = 0; i < 16; ++i)
    if ((a[i] & 0x80) != 0) m |= 1u << i;
  return m;
}

// Random blocks whose bytes come mostly from a small set, so that equal bytes, the values
// around a bound and the top bit all turn up often.
struct Blocks {
  std::mt19937 Rng{5};
  uint8_t Byte() {
    static constexpr uint8_t Some[] = {0, 1, '\t', '\n', '\r', ' ', '!', '<', '=', '>', '&', 0x7f, 0x80, 0xfe, 0xff};
    return Rng() % 4 == 0 ? static_cast<uint8_t>(Rng()) : Some[Rng() % std::size(Some)];
  }
  Bytes Next() {
    Bytes b;
    for (uint8_t& c : b) c = Byte();
    return b;
  }
};

TEST(Moves, ComparesAndBitwiseOperationsActOnEachByte) {
  Blocks gen;
  for (int round = 0; round < 4000; ++round) {
    const Bytes a = gen.Next();
    const Bytes b = round % 3 == 0 ? a : gen.Next();  // equal blocks too
    const Block16 x = Load16(a.data());
    const Block16 y = Load16(b.data());
    EXPECT_EQ(BytesOf(Equal16(x, y)), EachByte(a, b, [](uint8_t p, uint8_t q) { return p == q ? 0xFF : 0; }));
    EXPECT_EQ(BytesOf(AtMost16(x, y)), EachByte(a, b, [](uint8_t p, uint8_t q) { return p <= q ? 0xFF : 0; }));
    EXPECT_EQ(BytesOf(Or16(x, y)), EachByte(a, b, [](uint8_t p, uint8_t q) { return p | q; }));
    EXPECT_EQ(BytesOf(And16(x, y)), EachByte(a, b, [](uint8_t p, uint8_t q) { return p & q; }));
    EXPECT_EQ(BytesOf(AndNot16(x, y)), EachByte(a, b, [](uint8_t p, uint8_t q) { return ~p & q; }));
    EXPECT_EQ(Mask16(x), MaskModel(a));
    const uint8_t c = gen.Byte();
    Bytes splat;
    splat.fill(c);
    EXPECT_EQ(BytesOf(Splat16(static_cast<char>(c))), splat);
    const uint32_t matches = MaskModel(EachByte(a, splat, [](uint8_t p, uint8_t q) { return p == q ? 0xFF : 0; }));
    EXPECT_EQ(MatchMask16(x, static_cast<char>(c)), matches);
    EXPECT_EQ(FirstMatch16(a.data(), static_cast<char>(c)), matches == 0 ? 16u : static_cast<uint32_t>(__builtin_ctz(matches)));
  }
}

TEST(Moves, LoadsAndStoresAtEveryAlignment) {
  alignas(16) std::array<uint8_t, 64> source;
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 1);
  Bytes expected;
  std::memcpy(expected.data(), source.data() + 16, 16);
  EXPECT_EQ(BytesOf(LoadAligned16(source.data() + 16)), expected);
  for (size_t from = 0; from <= 32; ++from) {
    for (size_t to = 0; to <= 32; to += 5) {
      std::array<uint8_t, 64> target{};
      Store16(target.data() + to, Load16(source.data() + from));
      std::array<uint8_t, 64> model{};
      std::memcpy(model.data() + to, source.data() + from, 16);
      EXPECT_EQ(target, model) << from << " to " << to;
    }
  }
}

TEST(Moves, MovesAndFillsWriteWhatTheyPromiseAndNoMore) {
  // Each move or fill on a region marked around it: the bytes it must write, and for the
  // overlapped forms none past n; the rounded forms write up to the next multiple of 16.
  std::string source(200, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('a' + i % 26);
  for (size_t n = 0; n <= 100; ++n) {
    SCOPED_TRACE(n);
    const size_t rounded = (n + 15) / 16 * 16;
    std::string to(200, '#');
    MoveBlocks16(to.data() + 1, source.data(), n);
    std::string model(200, '#');
    std::memcpy(model.data() + 1, source.data(), rounded);
    EXPECT_EQ(to, model);
    if (n < 16) continue;
    to.assign(200, '#');
    MoveOverlapped16(to.data() + 1, source.data(), n);
    model.assign(200, '#');
    std::memcpy(model.data() + 1, source.data(), n);
    EXPECT_EQ(to, model);
    to.assign(200, '#');
    FillOverlapped16(to.data() + 1, 'z', n);
    model.assign(200, '#');
    std::memset(model.data() + 1, 'z', n);
    EXPECT_EQ(to, model);
  }
  std::string to(40, '#');
  Move16(to.data() + 3, source.data() + 5);
  Fill16(to.data() + 21, '-');
  EXPECT_EQ(to, "###" + source.substr(5, 16) + "##" + std::string(16, '-') + "###");
}

}  // namespace
