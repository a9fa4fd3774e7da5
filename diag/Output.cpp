// The diagnostics' output buffer.
#include "diag/Diag.h"

#include <array>

#include "common/Console.h"

namespace {

constexpr std::array<char, 4096> MakeBlanks() {
  std::array<char, 4096> blanks{};
  for (char& c : blanks) c = ' ';
  return blanks;
}
constexpr std::array<char, 4096> Blanks = MakeBlanks();

}  // namespace

void PutLarge(ConsoleBuffer& out, const char* data, size_t length) {
  // Flushing first keeps the bytes in order and empties the buffer for the copy below.
  FlushBuffer(out);
  // 65,536 bytes or more go straight to the console; 65,535 still fit the emptied buffer.
  if (length >= sizeof out.Bytes) {
    ConsoleWrite({data, length});
    return;
  }
  std::memcpy(out.Bytes, data, length);
  out.Used = length;
}

void PutBlanks(ConsoleBuffer& out, size_t count) {
  // 10,000 blanks go out as 4096, 4096 and 1808.
  while (count > 0) {
    const size_t piece = count < Blanks.size() ? count : Blanks.size();
    Put(out, Blanks.data(), piece);
    count -= piece;
  }
}

// A report must end with this call, or its last bytes stay in the buffer.
void FlushBuffer(ConsoleBuffer& out) {
  if (out.Used > 0) ConsoleWrite({out.Bytes, out.Used});
  out.Used = 0;
}

void PutHeading(ConsoleBuffer& out, std::string_view heading) {
  PutLineEnd(out);
  Put(out, heading);
  PutLineEnd(out);
}
