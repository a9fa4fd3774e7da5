// The console window's logic where it meets Windows: code page 437 against the system's own
// converter, and the program file's name.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "window/Window.h"

namespace {

// The system's code page 437 is an independent account of bytes 128 to 255 (it keeps 0 to 31
// and 127 as control codes, which the console shows as pictures).
TEST(WindowCodePage, HighBytesAreWhatTheSystemsCodePage437Decodes) {
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    const char byte = static_cast<char>(b);
    wchar_t shown[2] = {};
    ASSERT_EQ(MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, &byte, 1, shown, 2), 1) << "byte " << b;
    EXPECT_EQ(static_cast<uint32_t>(shown[0]), static_cast<uint32_t>(Cp437CodePoint(static_cast<uint8_t>(b))))
        << "byte " << b;
  }
}

TEST(WindowTitles, OwnProgramPathIsTheRunningFile) {
  const std::string own = OwnProgramPath();
  ASSERT_GT(own.size(), 3u);
  EXPECT_EQ(own.substr(1, 2), ":\\");  // a drive's absolute path
  const size_t slash = own.rfind('\\');
  ASSERT_NE(slash, std::string::npos);
  EXPECT_EQ(own.substr(slash + 1), "unit_tests.exe");
}

}  // namespace
