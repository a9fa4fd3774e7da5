// Word wrapping and alignment: text runs collect in Pending, and when the next word would
// not fit, Pending is handed to the ring (PlaceRow) at the position the alignment gives.
// Pending holds at most 255 characters, so every width used for wrapping is held to that: a
// text area wider than 255 positions wraps at 255 (in preformatted text at 254, since a
// preformatted row takes one character more than the width).
#include "render/Render.h"

#include <cstring>

namespace {

void AddWord(RenderState& state, const char* word, int32_t n, int32_t width) {
  Str255& pending = state.Pending;
  for (;;) {
    if (pending.Len + n <= width) {
      MoveChars(pending.Chars + pending.Len, word, static_cast<size_t>(n));
      pending.Len = static_cast<uint8_t>(pending.Len + n);
      return;
    }
    if (pending.Len > 0) {
      FlushPending(state);  // the same word is tried again on the new, empty row
      continue;
    }
    // Longer than any row: its first `width` characters become a row of their own and the
    // rest is a word by itself, so a long word is cut into rows and nothing is lost.
    MoveChars(pending.Chars, word, static_cast<size_t>(width));
    pending.Len = static_cast<uint8_t>(width);
    FlushPending(state);
    word += width;
    n -= width;
  }
}

// True when two blanks follow each other in the n characters at p; sixteen pairs at a time.
inline bool HasDoubleBlank(const char* p, size_t n) {
  if (n > 16) {
    const Block16 blank = Splat16(' ');
    for (size_t i = 0;; i += 16) {
      if (i + 17 > n) i = n - 17;  // the last pairs again, overlapping
      const Block16 pairs = And16(Equal16(Load16(p + i), blank), Equal16(Load16(p + i + 1), blank));
      if (Mask16(pairs) != 0) return true;
      if (i + 17 == n) return false;
    }
  }
  for (size_t i = 0; i + 1 < n; ++i)
    if (p[i] == ' ' && p[i + 1] == ' ') return true;
  return false;
}

// The last blank in (p, q], or p when there is none; every byte there is text, which ends
// at `end`. Sixteen bytes at a time, since the row's end may fall in a long word.
inline const char* LastBlank(const char* p, const char* q, const char* end) {
  // The sixteen bytes that end at q, q itself among them, while they all lie past p.
  while (q - p >= 16) {
    const uint32_t blanks = MatchMask16(Load16(q - 15), ' ');
    if (blanks != 0) return q - 15 + (31 - __builtin_clz(blanks));
    q -= 16;
  }
  // The last stretch, or the whole room of a narrow cell, in one load from p where the text
  // holds sixteen bytes from there: the blanks past p and up to q count.
  if (end - p >= 16) {
    const auto inRoom = static_cast<uint32_t>(((2u << (q - p)) - 1) & ~1u);
    const uint32_t blanks = MatchMask16(Load16(p), ' ') & inRoom;
    return blanks != 0 ? p + (31 - __builtin_clz(blanks)) : p;
  }
  while (q > p && *q != ' ') --q;
  return q;
}

// The end of the word that starts at p: the first blank after it, or `end`.
inline const char* WordEnd(const char* p, const char* end) {
  while (end - p >= 16) {
    const uint32_t blanks = MatchMask16(Load16(p), ' ');
    if (blanks != 0) return p + __builtin_ctz(blanks);
    p += 16;
  }
  while (p < end && *p != ' ') ++p;
  return p;
}

// Where the text from p on is words with single blanks between them, the words that fit on
// the row are taken in one copy: every word whose end lies within the width fits, and each
// blank goes in as it stands. Returns p unchanged when that is not so (the word at p does not
// fit, or a blank follows a blank).
inline const char* CopyFittingWords(Str255& pending, const char* p, const char* end, int32_t width) {
  const int32_t room = width - pending.Len;
  if (room <= 0 || *p == ' ') return p;
  const char* q = end;
  if (end - p > room) {
    q = LastBlank(p, p + room, end);  // a blank at p + room ends a word that fits exactly
    if (q == p) return p;
  }
  const auto n = static_cast<size_t>(q - p);
  // The blank at q, if any, is checked with them: it follows the last word.
  if (HasDoubleBlank(p, n + (q < end ? 1 : 0))) return p;
  MoveChars(pending.Chars + pending.Len, p, n);
  pending.Len = static_cast<uint8_t>(pending.Len + n);
  return q;
}

// Running text, word by word where the runs of fitting words cannot be taken whole; a word
// that does not fit the row begins the next one (cut when longer than a row).
[[gnu::noinline]] void AddRunning(RenderState& state, const char* p, const char* end) {
  const int32_t width = RunningWidth();
  Str255& pending = state.Pending;
  while (p < end) {
    const char* taken = CopyFittingWords(pending, p, end, width);
    if (taken != p) {
      p = taken;
      continue;
    }
    if (*p == ' ') {
      AppendBlank(state);
      do ++p;
      while (p < end && *p == ' ');
      continue;
    }
    const char* wordEnd = WordEnd(p, end);  // *p is not a blank
    const auto n = static_cast<int32_t>(wordEnd - p);
    if (pending.Len + n <= width && n <= 16 && end - p >= 16 && pending.Len <= PendingMax - 16) {
      // The common case: one fixed-size copy, the bytes past the word overwritten later.
      Move16(pending.Chars + pending.Len, p);
      pending.Len = static_cast<uint8_t>(pending.Len + n);
    } else {
      AddWord(state, p, n, width);
    }
    p = wordEnd;
  }
}

// Running text without two blanks in a row, a row at a time: AddRunning's layout, found
// without going word by word. Of the text that does not fit the room left, the words up to
// the last blank within the room fit and the word across its end does not, so each row is
// one backward scan, one copy and one flush; a word alone on a row that it overruns is cut.
void AddCollapsedRows(RenderState& state, const char* p, const char* end) {
  const int32_t width = RunningWidth();
  Str255& pending = state.Pending;
  while (p < end) {
    const int32_t room = width - pending.Len;
    if (end - p <= room) {  // the rest fits whole, its blanks as they stand
      MoveChars(pending.Chars + pending.Len, p, static_cast<size_t>(end - p));
      pending.Len = static_cast<uint8_t>(pending.Len + (end - p));
      return;
    }
    if (*p == ' ') {
      AppendBlank(state);
      do ++p;
      while (p < end && *p == ' ');
      continue;
    }
    // p + room is within the text; a blank there ends a word that fits exactly.
    const char* q = room > 0 ? LastBlank(p, p + room, end) : p;
    if (q == p) {
      // The word at p does not fit: it starts the next row, or is longer than any row
      // (Pending is empty and room is the width) and its first part becomes one.
      if (pending.Len == 0) {
        MoveChars(pending.Chars, p, static_cast<size_t>(width));
        pending.Len = static_cast<uint8_t>(width);
        p += width;
      }
      FlushPending(state);
      continue;
    }
    MoveChars(pending.Chars + pending.Len, p, static_cast<size_t>(q - p));
    pending.Len = static_cast<uint8_t>(pending.Len + (q - p));
    AppendBlank(state);
    do ++q;
    while (q < end && *q == ' ');
    // A word follows the blank only where it does not fit: the row is done.
    if (q < end) FlushPending(state);
    p = q;
  }
}

// Every character is kept; a row is ended before a character when Pending is already longer
// than the width, so a preformatted row holds up to width + 1 characters.
void AddPreformatted(RenderState& state, const char* p, const char* end) {
  const int32_t w = TextWidth();
  const int32_t width = w > PendingMax - 1 ? PendingMax - 1 : w;
  Str255& pending = state.Pending;
  while (p < end) {
    if (pending.Len > width) FlushPending(state);
    int32_t room = pending.Len == 0 ? (width + 1 < 1 ? 1 : width + 1) : width + 1 - pending.Len;
    if (room > end - p) room = static_cast<int32_t>(end - p);
    MoveChars(pending.Chars + pending.Len, p, static_cast<size_t>(room));
    pending.Len = static_cast<uint8_t>(pending.Len + room);
    p += room;
  }
}

// Where Align puts a Pending of `n` characters: its first position, 1 or more.
inline int32_t PendingStart(const RenderState& state, int32_t n) {
  const int32_t left = ColPos(Ring.LeftCol);
  const int32_t right = ColPos(Ring.RightCol);
  int32_t first;
  switch (state.Align) {
    case AlignRight: first = right - n + 1; break;
    case AlignCenter: first = left + 1 + (right - left - n) / 2; break;  // truncates toward 0
    default: first = left + 1; break;
  }
  // A row one blank longer than the text area keeps its first character.
  return first < 1 ? 1 : first;
}

}  // namespace

void EndPendingRow(RenderState& state) { PlaceRow(state, PendingStart(state, state.Pending.Len)); }

void AppendBlank(RenderState& state) {
  if (state.Pending.Len < PendingMax) state.Pending.Chars[state.Pending.Len++] = ' ';
}

void AddChars(RenderState& state, const char* text, size_t length) {
  if (state.Preformatted)
    AddPreformatted(state, text, text + length);
  else
    AddRunning(state, text, text + length);
}

void AddText(RenderState& state, CText text) { AddChars(state, text, std::strlen(text)); }

// For the fifth of the runs that the walk's first loads do not end: most of them end within
// the next 32 bytes, found in two more loads. A run of 64 bytes or less that fits is moved in
// fixed-size moves, as in the walk.
[[gnu::noinline]] void AddLongCollapsedText(RenderState& state, CText text) {
  size_t length;
  const bool held = ArenaFree.Limit - text >= 64;  // the committed space holds 64 bytes of it
  if (held) {
    const uint32_t zeros = MatchMask16(Load16(text + 32), 0) | MatchMask16(Load16(text + 48), 0) << 16;
    length = zeros != 0 ? 32 + static_cast<size_t>(__builtin_ctz(zeros)) : 64 + std::strlen(text + 64);
  } else {
    length = 32 + std::strlen(text + 32);
  }
  Str255& pending = state.Pending;
  const size_t filled = pending.Len + length;
  if (!state.Preformatted && filled <= PendingMax && static_cast<int32_t>(filled) <= TextWidth()) {
    char* to = pending.Chars + pending.Len;
    if (held && length < 64 && pending.Len <= PendingMax - 64)
      MoveBlocks16(to, text, 64);
    else
      MoveChars(to, text, length);
    pending.Len = static_cast<uint8_t>(filled);
    return;
  }
  AddCollapsedChars(state, text, length);
}

[[gnu::noinline]] void AddCollapsedChars(RenderState& state, const char* text, size_t length) {
  if (state.Preformatted)
    AddPreformatted(state, text, text + length);
  else
    AddCollapsedRows(state, text, text + length);
}
