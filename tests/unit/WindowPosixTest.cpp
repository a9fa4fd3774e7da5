// The console window's logic where it meets Linux: code page 437 against the C library's own
// converter, and the program file's name.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "window/Window.h"

namespace {

// The C library's own code page 437 converter is an independent account of bytes 128 to 255
// (it keeps 0 to 31 and 127 as control codes, which the console shows as pictures).
TEST(WindowCodePage, HighBytesEncodeAsTheCLibraryDecodesThem) {
  const iconv_t toCp437 = iconv_open("CP437", "UTF-8");
  ASSERT_NE(toCp437, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP437 converter";
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    std::string utf8;
    AppendCp437Utf8(utf8, static_cast<uint8_t>(b));
    char* in = utf8.data();
    size_t inLeft = utf8.size();
    char out[4] = {};
    char* outAt = out;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(toCp437, &in, &inLeft, &outAt, &outLeft), static_cast<size_t>(-1))
        << "byte " << b;
    EXPECT_EQ(outAt - out, 1) << "byte " << b;
    EXPECT_EQ(static_cast<uint8_t>(out[0]), b) << "byte " << b;
  }
  iconv_close(toCp437);
}

TEST(WindowTitles, OwnProgramPathIsTheRunningFile) {
  const std::string own = OwnProgramPath();
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.front(), '/');
  EXPECT_EQ(ProgramTitle(own), "unit_tests");
}

}  // namespace
