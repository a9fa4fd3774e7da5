// The small string and number helpers, and the options record.
#include "common/Common.h"

#include <algorithm>
#include <cstring>

// Builds each Str255 as a fresh value, except in Append, which extends its argument in place and
// makes the cut at 255 characters that MakeStr255 relies on. No zero follows the characters, so
// Len alone marks the end.
OptionSet Options;

Str255 MakeStr255(std::string_view text) {
  Str255 s;
  Append(s, text);
  return s;
}

void Append(Str255& s, std::string_view text) {
  // Len never exceeds 255, so this cannot wrap; with Len 250 and ten characters to add, five fit
  // and the rest are dropped.
  const size_t room = 255u - s.Len;
  const size_t n = std::min(room, text.size());
  std::memcpy(s.Chars + s.Len, text.data(), n);
  s.Len = static_cast<uint8_t>(s.Len + n);
}

std::string UpperText(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = UpperChar(c);
  return s;
}

bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

Str255 PadRight(const Str255& text, uint8_t width) {
  Str255 s;
  s.Len = width;
  const int kept = std::min<int>(text.Len, width);
  std::memcpy(s.Chars, text.Chars, kept);
  // "ab" at width 5 gets three blanks; a text of the width or longer gets none.
  std::memset(s.Chars + kept, ' ', width - kept);
  return s;
}

Str255 IntToText(int32_t value) {
  // Work in 64 bits so that the most negative value has a magnitude.
  int64_t v = value;
  char digits[12];
  int n = 0;
  const bool negative = v < 0;
  if (negative) v = -v;
  // Runs once even for 0, which gives "0". Digits come lowest first: -120 stores 0, 2, 1, read
  // backwards after the sign.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  Str255 s;
  if (negative) s.Chars[s.Len++] = '-';
  while (n > 0) s.Chars[s.Len++] = digits[--n];
  return s;
}
