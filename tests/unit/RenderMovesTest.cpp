// The moves that the renderer adds to common/Moves.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/Moves.h"

namespace {

// Every length up to four blocks, at every place in a block: the bytes up to the length
// rounded up to 16 get the character, and nothing before or past them changes.
TEST(FillBlocks16, FillsTheLengthRoundedUpToBlocks) {
  for (size_t at = 0; at < 16; ++at)
    for (size_t n = 0; n <= 64; ++n) {
      char buffer[128];
      std::memset(buffer, '#', sizeof buffer);
      FillBlocks16(buffer + 8 + at, ' ', n);
      const size_t rounded = (n + 15) / 16 * 16;
      const std::string out(buffer, sizeof buffer);
      EXPECT_EQ(out.substr(0, 8 + at), std::string(8 + at, '#')) << at << " " << n;
      EXPECT_EQ(out.substr(8 + at, rounded), std::string(rounded, ' ')) << at << " " << n;
      EXPECT_EQ(out.substr(8 + at + rounded), std::string(sizeof buffer - 8 - at - rounded, '#')) << at << " " << n;
    }
}

// Every length a renderer copy can have, with the bytes on either side left alone.
TEST(MoveChars, CopiesExactlyTheBytesAsked) {
  char from[300];
  for (size_t i = 0; i < sizeof from; ++i) from[i] = static_cast<char>('A' + i % 50);
  for (size_t n = 0; n <= 256; ++n) {
    char to[300];
    std::memset(to, '#', sizeof to);
    MoveChars(to + 8, from + 3, n);
    EXPECT_EQ(std::string(to, 8), std::string(8, '#')) << n;
    EXPECT_EQ(std::string(to + 8, n), std::string(from + 3, n)) << n;
    EXPECT_EQ(std::string(to + 8 + n, 20), std::string(20, '#')) << n;
  }
}

}  // namespace
