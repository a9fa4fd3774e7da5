// The scroll-back of the console window: every byte written, kept as rows of character cells.
// A row ends at CR LF; a row that is full goes on in the next one only when another character
// comes, so a line of exactly RowColumns characters and its CR LF make one row. Nothing is
// ever taken out, so a row number stays the same row for as long as the window lives.
#include "window/Window.h"

namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';

size_t OpenRowLength(const ScrollBack& back) { return back.Bytes.size() - back.RowStarts.back(); }

void OpenRow(ScrollBack& back, bool continues) {
  back.RowStarts.push_back(back.Bytes.size());
  back.Continues.push_back(continues);
}

void PutCell(ScrollBack& back, char byte) {
  if (OpenRowLength(back) == RowColumns) OpenRow(back, true);
  back.Bytes.push_back(byte);
  const size_t length = OpenRowLength(back);
  if (length > back.Widest) back.Widest = static_cast<uint16_t>(length);
}

}  // namespace

void ResetScrollBack(ScrollBack& back) {
  back.Bytes.clear();
  back.RowStarts.assign(1, 0);
  back.Continues.assign(1, false);
  back.Widest = 0;
  back.PendingCr = false;
}

void AppendToScrollBack(ScrollBack& back, std::string_view bytes) {
  if (back.RowStarts.empty()) ResetScrollBack(back);
  for (const char byte : bytes) {
    if (back.PendingCr) {
      back.PendingCr = false;
      if (byte == Lf) {
        OpenRow(back, false);
        continue;
      }
      PutCell(back, Cr);  // a CR without its LF is a character like any other
    }
    if (byte == Cr) {
      back.PendingCr = true;
    } else {
      PutCell(back, byte);
    }
  }
}

void SettleScrollBack(ScrollBack& back) {
  if (!back.PendingCr) return;
  back.PendingCr = false;
  PutCell(back, Cr);
}

size_t RowCount(const ScrollBack& back) { return back.RowStarts.size(); }

std::string_view RowText(const ScrollBack& back, size_t row) {
  const size_t start = back.RowStarts[row];
  const size_t end = row + 1 < back.RowStarts.size() ? back.RowStarts[row + 1] : back.Bytes.size();
  return std::string_view(back.Bytes).substr(start, end - start);
}

bool RowContinues(const ScrollBack& back, size_t row) { return back.Continues[row]; }

size_t ClampTopRow(int64_t wanted, size_t rowCount, uint16_t pageRows) {
  const size_t lastTop = rowCount > pageRows ? rowCount - pageRows : 0;
  if (wanted <= 0) return 0;
  return static_cast<uint64_t>(wanted) > lastTop ? lastTop : static_cast<size_t>(wanted);
}

uint16_t ClampLeftColumn(int64_t wanted, uint16_t widest, uint16_t viewColumns) {
  return static_cast<uint16_t>(ClampTopRow(wanted, widest, viewColumns));
}
