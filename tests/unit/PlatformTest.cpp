// The platform seam, on whichever platform the tests run (natively, or under Wine): memory
// given back reads zero and stays usable, files carry every byte as it is, and a failure has
// the system's number and a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/Platform.h"
#include "tests/support/Harness.h"

namespace {

TEST(Platform, DiscardedMemoryStaysUsableAndReadsZero) {
  constexpr size_t size = size_t{4} << 20;
  char* const region = static_cast<char*>(PlatformReserve(size));
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(PlatformCommit(region, size));
  PlatformAdviseHuge(region, size);
  for (size_t at = 0; at < size; at += 4096) region[at] = 'x';
  ASSERT_TRUE(PlatformDiscard(region + size / 2, size / 2));
  EXPECT_EQ(region[0], 'x');
  EXPECT_EQ(region[size / 2 - 4096], 'x');
  for (size_t at = size / 2; at < size; at += 4096) ASSERT_EQ(region[at], 0) << at;
  region[size - 1] = 'y';  // still writable
  EXPECT_EQ(region[size - 1], 'y');
  PlatformRelease(region, size);
}

// Line ends, Ctrl-Z and every other byte come back as they were written: no text mode.
TEST(Platform, FilesCarryEveryByteAsItIs) {
  const std::filesystem::path dir = ScratchDirectory("brevant-platform-");
  ASSERT_FALSE(dir.empty());
  const std::string name = (dir / "bytes.bin").string();
  std::string bytes = "a\r\nb\nc\rd\x1A" "e";
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  FileHandle file = NoFile;
  ASSERT_EQ(PlatformCreate(name, file), 0);
  size_t done = 0;
  ASSERT_EQ(PlatformWrite(file, bytes.data(), bytes.size(), done), 0);
  EXPECT_EQ(done, bytes.size());
  ASSERT_EQ(PlatformClose(file), 0);

  ASSERT_EQ(PlatformOpenRead(name, file), 0);
  bool isStream = true;
  int64_t size = -1;
  ASSERT_EQ(PlatformFileSize(file, isStream, size), 0);
  EXPECT_FALSE(isStream);
  EXPECT_EQ(size, static_cast<int64_t>(bytes.size()));
  std::string back(bytes.size() + 10, '\0');
  size_t got = 0;
  ASSERT_EQ(PlatformRead(file, back.data(), back.size(), got), 0);
  back.resize(got);
  EXPECT_EQ(back, bytes);
  ASSERT_EQ(PlatformRead(file, back.data(), back.size(), got), 0);
  EXPECT_EQ(got, 0u);  // the end
  ASSERT_EQ(PlatformClose(file), 0);
  std::filesystem::remove_all(dir);
}

TEST(Platform, AMissingFileIsTheSystemsNumberTwoWithAReason) {
  const std::filesystem::path dir = ScratchDirectory("brevant-platform-");
  ASSERT_FALSE(dir.empty());
  FileHandle file = NoFile;
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
  EXPECT_EQ(PlatformOpenRead((dir / "nope.htm").string(), file), 2);
  const std::string reason = PlatformReason(2);
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason.back(), '.');  // the report puts its own full stop after the ")"
  EXPECT_NE(reason.back(), '\n');
  EXPECT_GT(PlatformFailureCode(0), 0);  // a failure with no number set is still one
  std::filesystem::remove_all(dir);
}

}  // namespace
