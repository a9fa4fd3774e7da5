// The 16-byte steps that the ring's row placement adds to common/Moves.h.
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

}  // namespace
