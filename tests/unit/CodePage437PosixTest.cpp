// Code page 437 in UTF-8 against the C library's own converter (glibc's iconv; the Windows
// build has none).
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>
#include <string_view>

#include "common/Common.h"

namespace {

std::string Utf8Of(std::string_view bytes) {
  std::string out(3 * bytes.size(), '\0');
  out.resize(EncodeCp437Utf8(bytes.data(), bytes.size(), out.data()));
  return out;
}

// The C library's code page 437 converter is an independent account of the table; bytes
// below 128 (the CR LF of every line included) are written as they are.
TEST(CodePage437, EveryByteIsWrittenAsTheCLibraryDecodesIt) {
  const iconv_t fromCp437 = iconv_open("UTF-8", "CP437");
  ASSERT_NE(fromCp437, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP437 converter";
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    if (b < 128) {
      EXPECT_EQ(Utf8Of({&byte, 1}), std::string(1, byte)) << "byte " << b;
      continue;
    }
    char in[1] = {byte};
    char* inAt = in;
    size_t inLeft = 1;
    char out[4] = {};
    char* outAt = out;
    size_t outLeft = sizeof out;
    ASSERT_NE(iconv(fromCp437, &inAt, &inLeft, &outAt, &outLeft), static_cast<size_t>(-1)) << b;
    EXPECT_EQ(Utf8Of({&byte, 1}), std::string(out, static_cast<size_t>(outAt - out))) << "byte " << b;
  }
  iconv_close(fromCp437);
  EXPECT_EQ(Utf8Of("\xC4"), "\xE2\x94\x80");  // ─ U+2500
  EXPECT_EQ(Utf8Of("\xFF"), "\xC2\xA0");      // U+00A0
  EXPECT_EQ(Utf8Of("Caf\x82\r\n"), "Caf\xC3\xA9\r\n");
}

}  // namespace
