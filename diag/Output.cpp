// The diagnostics' output buffer and the prefix test of the hyperlink listing.
#include "diag/Diag.h"

#include <array>

namespace {

constexpr std::array<char, 4096> MakeBlanks() {
  std::array<char, 4096> blanks{};
  for (char& c : blanks) c = ' ';
  return blanks;
}
constexpr std::array<char, 4096> Blanks = MakeBlanks();

uint64_t Skipping = 0;  // bytes still to drop on their way to the console

void ToConsole(const char* data, size_t length) {
  if (Skipping > 0) {
    const size_t dropped = Skipping < length ? static_cast<size_t>(Skipping) : length;
    Skipping -= dropped;
    data += dropped;
    length -= dropped;
    if (length == 0) return;
  }
  ConsoleWrite({data, length});
}

}  // namespace

void SkipConsoleBytes(uint64_t count) { Skipping = count; }

void PutLarge(ConsoleBuffer& out, const char* data, size_t length) {
  FlushBuffer(out);
  if (length >= sizeof out.Bytes) {
    if (out.File != nullptr) WriteOut(*out.File, data, length);
    else ToConsole(data, length);
    return;
  }
  std::memcpy(out.Bytes, data, length);
  out.Used = length;
}

void PutBlanks(ConsoleBuffer& out, size_t count) {
  while (count > 0) {
    const size_t piece = count < Blanks.size() ? count : Blanks.size();
    Put(out, Blanks.data(), piece);
    count -= piece;
  }
}

void FlushBuffer(ConsoleBuffer& out) {
  if (out.Used > 0) {
    if (out.File != nullptr) WriteOut(*out.File, out.Bytes, out.Used);
    else ToConsole(out.Bytes, out.Used);
  }
  out.Used = 0;
}

bool MatchesPrefix(CText prefix, CText text) {
  bool result = true;
  for (; *prefix != '\0' && *text != '\0'; ++prefix, ++text) {
    if (UpperChar(*prefix) != UpperChar(*text)) result = false;
  }
  if (*prefix != '\0') result = false;  // the text is shorter than the prefix
  return result;
}
