// Code page 437 as the DOS console shows it: every byte is a character, the control bytes
// below 32 and 127 included, so nothing written to the console is lost from sight.
#include "window/Window.h"

#include "common/Common.h"

namespace {

// The characters of the bytes 0 to 31 (byte 0 is a blank cell on the console).
constexpr char16_t LowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // blank ☺ ☻ ♥ ♦ ♣ ♠ •
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // ► ◄ ↕ ‼ ¶ § ▬ ↨
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // ↑ ↓ → ← ∟ ↔ ▲ ▼
};

constexpr char32_t House = 0x2302;  // byte 127: ⌂

}  // namespace

char32_t Cp437CodePoint(uint8_t byte) {
  if (byte < 32) return LowGlyphs[byte];
  if (byte < 127) return byte;
  if (byte == 127) return House;
  return Cp437High[byte - 128];  // the table of -8's UTF-8 too
}

void AppendCp437Utf8(std::string& out, uint8_t byte) {
  const char32_t c = Cp437CodePoint(byte);
  // Every character of the table lies below U+10000, so three bytes are the most.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}
