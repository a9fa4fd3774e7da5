// The characters of today's pages: UTF-8 and UTF-16 decoding, Windows-1252 for the bytes that
// are not UTF-8, the named and numeric references, and what each character is stored as.
#include "reader/modern/Modern.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace modern {
namespace {

// The names are held in the records, not pointed to: a table of pointers would be relocated,
// and so read into memory, at the start of every run, -e or not.
struct NamedRef {
  char Name[33];          // without the "&"; with its ";" when it has one; zero-terminated
  uint32_t First;
  uint32_t Second;        // 0 for a name of one character
};
constexpr NamedRef NamedRefs[] = {
#include "reader/modern/NamedRefs.inc"
};
constexpr size_t NamedRefCount = std::size(NamedRefs);

struct Stored {
  uint32_t Char;
  uint8_t Length;
  char Bytes[7];
};
constexpr Stored CodePage[] = {
#include "reader/modern/CodePage.inc"
};

// Windows-1252 at 0x80 to 0x9F; the five bytes it leaves unused stay themselves.
constexpr uint16_t Windows1252[32] = {
    0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
    0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The entry whose name is exactly `name`, or null.
const NamedRef* FindName(std::string_view name) {
  const NamedRef* end = NamedRefs + NamedRefCount;
  const NamedRef* at = std::lower_bound(NamedRefs, end, name,
                                        [](const NamedRef& r, std::string_view n) { return std::string_view(r.Name) < n; });
  return at != end && std::string_view(at->Name) == name ? at : nullptr;
}

void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

size_t StoreChar(uint32_t c, char* out) {
  if (c >= 0x20 && c < 0x7F) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x80) return 0;  // control characters leave nothing
  const Stored* end = CodePage + std::size(CodePage);
  const Stored* at = std::lower_bound(CodePage, end, c, [](const Stored& s, uint32_t v) { return s.Char < v; });
  if (at != end && at->Char == c) {
    std::memcpy(out, at->Bytes, at->Length);
    return at->Length;
  }
  if (c < 0xA0) return 0;  // the C1 controls
  out[0] = '?';
  return 1;
}

uint32_t NumericRefChar(uint64_t value) {
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
  if (value >= 0x80 && value <= 0x9F) return Windows1252[value - 0x80];
  return static_cast<uint32_t>(value);
}

size_t MatchNamedRef(std::string_view text, bool inAttribute, uint32_t* first, uint32_t* second) {
  // The names are at most 32 characters with their ";"; all are letters and digits.
  size_t run = 0;
  while (run < text.size() && run < 32 && IsAlnum(text[run])) ++run;
  if (run == 0) return 0;
  if (run < text.size() && text[run] == ';') {
    if (const NamedRef* r = FindName(text.substr(0, run + 1))) {
      *first = r->First;
      *second = r->Second;
      return run + 1;
    }
  }
  // The names HTML accepts without ";" are at most six characters long; the longest wins.
  for (size_t len = std::min<size_t>(run, 6); len >= 2; --len) {
    const NamedRef* r = FindName(text.substr(0, len));
    if (r == nullptr) continue;
    if (inAttribute && len < text.size() && (text[len] == '=' || IsAlnum(text[len]))) return 0;
    *first = r->First;
    *second = r->Second;
    return len;
  }
  return 0;
}

uint32_t DecodeChar(const unsigned char* p, const unsigned char* end, size_t* length) {
  const unsigned char b = p[0];
  const size_t left = static_cast<size_t>(end - p);
  *length = 1;
  if (b < 0x80) return b;
  auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (b >= 0xC2 && b <= 0xDF && cont(1)) {
    *length = 2;
    return ((b & 0x1Fu) << 6) | (p[1] & 0x3Fu);
  }
  if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
    const uint32_t c = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      *length = 3;
      return c;
    }
  }
  if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const uint32_t c = ((b & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      *length = 4;
      return c;
    }
  }
  return b < 0xA0 ? Windows1252[b - 0x80] : b;
}

std::string Utf16ToUtf8(const char* data, size_t size, bool bigEndian) {
  std::string out;
  out.reserve(size);
  auto unit = [&](size_t i) -> uint32_t {
    const auto a = static_cast<unsigned char>(data[i]);
    const auto b = static_cast<unsigned char>(data[i + 1]);
    return bigEndian ? (uint32_t{a} << 8 | b) : (uint32_t{b} << 8 | a);
  };
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < size && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    PutUtf8(out, c);
  }
  return out;
}

}  // namespace modern
