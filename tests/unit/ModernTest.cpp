// Today's pages: the character tables, the decodings, and the translation's promises to the
// classic reader (balanced blocks, only the three escapes, parts of any size alike).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "reader/modern/Modern.h"

namespace modern {
namespace {

// The whole page at once, fed through a window of `window` bytes.
std::string TranslateAll(std::string_view html, int width = 79, size_t window = 1 << 16) {
  static Page page;  // a large record
  StartPage(page, width, window);
  std::string out;
  std::string part(2 * StepRoom, '\0');
  size_t fed = 0;
  while (!page.Done) {
    if (page.NeedsInput) {
      size_t room = 0;
      char* to = PageRoom(page, &room);
      const size_t n = std::min(room, html.size() - fed);
      std::memcpy(to, html.data() + fed, n);
      fed += n;
      PageTook(page, n, fed == html.size());
    }
    out.append(part.data(), TranslateSome(page, part.data(), part.size()));
  }
  return out;
}

}  // namespace
}  // namespace modern

namespace {

std::string Stored(uint32_t c) {
  char bytes[8];
  const size_t n = modern::StoreChar(c, bytes);
  return std::string(bytes, n);
}

TEST(ModernChars, CodePage437WhereItHasTheCharacter) {
  const struct {
    uint32_t Char;
    const char* Bytes;
  } cases[] = {
      {0xA0, "\xFF"},   {0xE9, "\x82"},   {0xA3, "\x9C"},   {0x2500, "\xC4"}, {0x2554, "\xC9"},
      {0x2588, "\xDB"}, {0x3B1, "\xE0"},  {0x3A3, "\xE4"},  {0x2264, "\xF3"}, {0xB1, "\xF1"},
      {0x221E, "\xEC"}, {0xC7, "\x80"},   {0x3B2, "\xE1"},  {'A', "A"},       {'~', "~"},
  };
  for (const auto& c : cases) EXPECT_EQ(Stored(c.Char), c.Bytes) << std::hex << c.Char;
}

TEST(ModernChars, LettersWithoutMarksThenTransliterationsThenQuestionMark) {
  const struct {
    uint32_t Char;
    const char* Bytes;
  } cases[] = {
      {0x101, "a"},      {0x151, "o"},   {0x1E69, "s"},  {0xFB01, "fi"}, {0x1D400, "A"},
      {0x2460, "1"},     {0x2501, "\xC4"}, {0x256D, "\xDA"}, {0x2014, "--"}, {0x2013, "-"},
      {0x201C, "\""},    {0x2019, "'"},  {0x2026, "..."}, {0x2022, "*"},  {0x2122, "(TM)"},
      {0x20AC, "EUR"},   {0x2192, "->"}, {0x416, "?"},   {0x6771, "?"},  {0x1F600, "?"},
      {0xFFFD, "?"},     {0xAD, ""},     {0x200B, ""},   {0x301, ""},    {0x7, ""},
      {0x85, " "},       {0x9F, ""},     {0x2003, " "},
  };
  for (const auto& c : cases) EXPECT_EQ(Stored(c.Char), c.Bytes) << std::hex << c.Char;
}

TEST(ModernChars, NumericReferencesByHtmlRules) {
  EXPECT_EQ(modern::NumericRefChar(65), 65u);
  EXPECT_EQ(modern::NumericRefChar(0), 0xFFFDu);
  EXPECT_EQ(modern::NumericRefChar(0xD800), 0xFFFDu);
  EXPECT_EQ(modern::NumericRefChar(0xDFFF), 0xFFFDu);
  EXPECT_EQ(modern::NumericRefChar(0x110000), 0xFFFDu);
  EXPECT_EQ(modern::NumericRefChar(0x10FFFF), 0x10FFFFu);
  EXPECT_EQ(modern::NumericRefChar(0x80), 0x20ACu);
  EXPECT_EQ(modern::NumericRefChar(0x96), 0x2013u);
  EXPECT_EQ(modern::NumericRefChar(0x9F), 0x178u);
  EXPECT_EQ(modern::NumericRefChar(0x81), 0x81u);  // Windows-1252 leaves it unused
  EXPECT_EQ(modern::NumericRefChar(0xA0), 0xA0u);
}

TEST(ModernChars, NamedReferencesLongestMatch) {
  const struct {
    const char* Text;
    bool InAttribute;
    size_t Length;
    uint32_t First, Second;
  } cases[] = {
      {"amp;", false, 4, '&', 0},          {"amp", false, 3, '&', 0},
      {"AMP;", false, 4, '&', 0},          {"Amp;", false, 0, 0, 0},
      {"nbsp;x", false, 5, 0xA0, 0},       {"copy2026", false, 4, 0xA9, 0},
      {"notit;", false, 3, 0xAC, 0},       {"notin;", false, 6, 0x2209, 0},
      {"NotEqualTilde;", false, 14, 0x2242, 0x338},
      {"CounterClockwiseContourIntegral;", false, 32, 0x2233, 0},
      {"unknown;", false, 0, 0, 0},        {"copy=x", true, 0, 0, 0},
      {"copyx", true, 0, 0, 0},            {"copy;x", true, 5, 0xA9, 0},
      {"copy x", true, 4, 0xA9, 0},        {"", false, 0, 0, 0},
      {"lt", false, 2, '<', 0},            {"hellip", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    uint32_t first = 0, second = 0;
    EXPECT_EQ(modern::MatchNamedRef(c.Text, c.InAttribute, &first, &second), c.Length) << c.Text;
    if (c.Length == 0) continue;
    EXPECT_EQ(first, c.First) << c.Text;
    EXPECT_EQ(second, c.Second) << c.Text;
  }
}

TEST(ModernChars, Utf8OrWindows1252ByteByByte) {
  const struct {
    const char* Bytes;
    uint32_t Char;
    size_t Length;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x80\x94", 0x2014, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xE9t", 0xE9, 1},            // Latin-1 text
      {"\x93", 0x201C, 1},           // Windows-1252's quotes
      {"\xC0\x80", 0xC0, 1},         // an overlong form is no UTF-8
      {"\xED\xA0\x80", 0xED, 1},     // nor is an encoded surrogate
      {"\xF4\x90\x80\x80", 0xF4, 1}, // nor a character past U+10FFFF
      {"\xE2\x80", 0xE2, 1},         // a sequence the page ends in
      {"\x81", 0x81, 1},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const unsigned char*>(c.Bytes);
    size_t length = 0;
    EXPECT_EQ(modern::DecodeChar(p, p + std::strlen(c.Bytes), &length), c.Char) << c.Bytes;
    EXPECT_EQ(length, c.Length) << c.Bytes;
  }
}

TEST(ModernChars, Utf16BothOrders) {
  const std::string le("A\0\xE9\0\x3D\xD8\x00\xDE\x00\xD8Z\0", 12);
  EXPECT_EQ(modern::Utf16ToUtf8(le.data(), le.size(), false), "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD" "Z");
  const std::string be("\0A\x20\x14", 4);
  EXPECT_EQ(modern::Utf16ToUtf8(be.data(), be.size(), true), "A\xE2\x80\x94");
  const std::string odd("\0A\0", 3);  // a last odd byte is dropped
  EXPECT_EQ(modern::Utf16ToUtf8(odd.data(), odd.size(), true), "A");
}

// The classic blocks of a translation nest: every end tag closes the innermost open block, and
// every "&" is one of the three escapes.
void ExpectClassic(const std::string& out, const std::string& page) {
  std::vector<std::string> open;
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    ASSERT_TRUE(c >= 32 || c == '\n') << "control byte " << int{c} << " in " << page;
    if (c == '&') {
      const bool known = out.compare(i, 4, "&lt;") == 0 || out.compare(i, 4, "&gt;") == 0 || out.compare(i, 5, "&amp;") == 0;
      ASSERT_TRUE(known) << out.substr(i, 10) << " in " << page;
    }
    if (c != '<') continue;
    const size_t close = out.find('>', i);
    ASSERT_NE(close, std::string::npos) << page;
    std::string tag = out.substr(i + 1, close - i - 1);
    const bool end = !tag.empty() && tag[0] == '/';
    if (end) tag.erase(0, 1);
    tag = tag.substr(0, tag.find(' '));
    const bool leaf = tag == "P" || tag == "LI" || tag == "DT" || tag == "DD" || tag == "BR" || tag == "HR";
    if (end) {
      ASSERT_FALSE(leaf) << page;
      ASSERT_FALSE(open.empty()) << "stray </" << tag << "> in " << out;
      ASSERT_EQ(open.back(), tag) << out;
      open.pop_back();
    } else if (!leaf) {
      open.push_back(tag);
    }
    i = close;
  }
}

TEST(ModernTranslate, TagSoupGivesNestedBlocksAndKnownEscapes) {
  const char* pieces[] = {"<div>", "</div>", "<ul>", "</ul>", "<li>", "</li>", "<table>", "</table>", "<tr>",
                          "</tr>", "<td>", "</td>", "<th>", "<b>", "</b>", "<a href=x>", "</a>", "<p>", "</p>",
                          "<pre>", "</pre>", "<h2>", "</h3>", "<dl>", "<dt>", "<dd>", "</dl>", "<center>",
                          "</center>", "<blockquote>", "</blockquote>", "<br/>", "<hr>", "<img alt=\"a<b\">",
                          "word ", "\n", "\t", "&amp;", "&", "&#0;", "<", ">", "<!--", "-->", "<script>",
                          "</script>", "<xmp>", "</xmp>", "<tbody>", "<caption>", "<select><option>x",
                          "\xC3", "\xA9", "<textarea>", "</textarea>", "<foo>", "</foo>", "<ol>", "</ol>"};
  std::mt19937 random(20261230);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    const int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) page += pieces[random() % std::size(pieces)];
    ExpectClassic(modern::TranslateAll(page), page);
  }
}

TEST(ModernTranslate, PartsOfAnySizeGiveTheSameText) {
  // A page of many times the part's size, with long runs, deep blocks and a table.
  std::string page = "<table><tr><td>";
  for (int i = 0; i < 4000; ++i) page += "word <b>b</b> &eacute; <ul><li>item</ul>";
  page += "</table><pre>\tx\n</pre>";
  page += std::string(300000, 'y');
  for (int i = 0; i < 2000; ++i) page += "<blockquote>";
  page += "deep";
  for (int i = 0; i < 2000; ++i) page += "</blockquote>";
  const std::string whole = modern::TranslateAll(page, 79, size_t{1} << 22);
  // Windows of every size, so that every kind of step meets the window's end.
  for (size_t window : {size_t{1}, size_t{7}, size_t{64}, size_t{4093}, size_t{1} << 16}) {
    EXPECT_EQ(modern::TranslateAll(page, 79, window), whole) << window;
  }
  ExpectClassic(whole, "the long page");
}

TEST(ModernTranslate, EveryStepAcrossTheWindowsEnd) {
  // One of each kind of step, fed through windows of one byte up: the text never depends on
  // where the window ends.
  const std::string page =
      "<!DOCTYPE html>\xEF\xBB\xBFx<!-- a -- b --!>c<!---->d<?pi?>e</ f><script>a<b && </scriptx> x</script >"
      "<p>f&amp;g&eacute;h&#x2014;i&#233;j&copy k\xC3\xA9l\xE2\x80\x94m\xF0\x9F\x98\x80n\xE9o"
      "<a href=\"a&amp;b=c d\" title='x>y'>link</a>\n<b>p</b>\tq"
      "<pre>\r\n\tr\r\ns&lt;</pre><xmp><i>t</i></xmp ><textarea>u&amp;</textarea>"
      "<table><tr><td>v<table><td>w</table><td>x</table><img alt=\"y&gt;\">z<plaintext>&<b>";
  const std::string whole = modern::TranslateAll(page, 79, size_t{1} << 20);
  for (size_t window = 1; window < 80; ++window) EXPECT_EQ(modern::TranslateAll(page, 79, window), whole) << window;
  ExpectClassic(whole, page);
  const std::string marked = "\xEF\xBB\xBFok";
  EXPECT_EQ(modern::TranslateAll(marked, 79, 1), "<HTML>ok");
}

TEST(ModernTranslate, TextRunsKeptWhole) {
  // The sixteen-byte scan stops at each kind of byte that needs a look: every run length and
  // stop position gives the same text as the plain reading would.
  for (const char* stop : {"<br>", "&amp;", "\t", "\xC3\xA9", "\x01", "\r\n"}) {
    for (int before = 0; before < 40; ++before) {
      const std::string page = std::string(static_cast<size_t>(before), 'a') + stop + "z";
      const std::string out = modern::TranslateAll(page).substr(6);  // after the <HTML> around it
      EXPECT_EQ(out.substr(0, static_cast<size_t>(before)), std::string(static_cast<size_t>(before), 'a')) << page;
      EXPECT_EQ(out.back(), 'z') << page;
    }
  }
  EXPECT_EQ(modern::TranslateAll("a\tb\x01" "c\r\nd"), "<HTML>a bc\r\nd");
  EXPECT_EQ(modern::TranslateAll("x<b>y</b>\nz"), "<HTML>xy\nz");
  EXPECT_EQ(modern::TranslateAll("<a href=u>y</a>\nz"), "<HTML><A HREF=\"u\">y</A> z");
}

}  // namespace

TEST(ModernTranslate, TagNamesInAnyCaseAndAtEveryEnd) {
  // A tag's name is read sixteen bytes at a time where it is short: every case of the letters,
  // every byte that ends it and every length read as the lower-case name byte by byte would.
  const char* names[] = {"a", "b", "br", "td", "th", "tr", "h1", "h6", "li", "pre", "div", "table", "center",
                         "option", "caption", "listing", "optgroup", "noscript", "blockquote", "figcaption",
                         "abcdefghijkl", "blockquotexy", "abcdefghijklmnop"};
  const char ends[] = {' ', '\t', '\n', '\r', '\f', '/', '>'};
  for (const char* name : names) {
    const std::string lower = name;
    for (unsigned cases = 0; cases < 4; ++cases) {
      std::string cased = lower;
      for (size_t i = 0; i < cased.size(); ++i)
        if (((cases >> (i % 2)) & 1) != 0 && cased[i] >= 'a') cased[i] = static_cast<char>(cased[i] - 32);
      for (char end : ends) {
        const std::string tail = std::string(1, end) + (end == '>' ? "" : ">") + "x</" + cased + ">y";
        EXPECT_EQ(modern::TranslateAll("w<" + cased + tail), modern::TranslateAll("w<" + lower + tail)) << cased;
      }
      // The name at the page's end, and a name that runs to the end of its window.
      EXPECT_EQ(modern::TranslateAll("w<" + cased), modern::TranslateAll("w<" + lower)) << cased;
      EXPECT_EQ(modern::TranslateAll("w<" + cased + ">z", 79, 2 + cased.size()),
                modern::TranslateAll("w<" + lower + ">z")) << cased;
    }
  }
  // A control byte or a byte above 127 inside a name is part of it: no known name holds one,
  // even where setting its bit 5 would give a digit or a letter.
  const std::string unknown = modern::TranslateAll("w<zz>x</td>y");
  for (const std::string& odd : std::vector<std::string>{"h\x11", "h\x16", "t\x04", "t\x01" "d", "t\xC4", "b\xC2", std::string("td\0", 3)}) {
    const std::string page = "w<" + odd + ">x</td>y";
    EXPECT_EQ(modern::TranslateAll(page), unknown) << page;
  }
}

TEST(ModernTranslate, CommentsEndWhereTheFirstEndingBegins) {
  // The comment's end found in one pass, held against the plain reading: the earlier of the
  // first "-->" and the first "--!>" after "<!--", or the page's end.
  const char bytes[] = {'-', '-', '!', '>', 'x', '<'};
  std::mt19937 random(31);
  for (int round = 0; round < 4000; ++round) {
    std::string body;
    const int n = static_cast<int>(random() % 24);
    for (int i = 0; i < n; ++i) body += bytes[random() % std::size(bytes)];
    const std::string page = "a<!--" + body;
    std::string rest;
    if (body.empty() || body[0] != '>') {
      const size_t plain = body.size() >= 2 && body.compare(0, 2, "->") == 0 ? 0 : std::string::npos;
      const size_t a = body.find("-->");
      const size_t b = body.find("--!>");
      if (plain == 0) rest = body.substr(2);
      else if (a != std::string::npos && (b == std::string::npos || a < b)) rest = body.substr(a + 3);
      else if (b != std::string::npos) rest = body.substr(b + 4);
    } else {
      rest = body.substr(1);
    }
    for (size_t window : {size_t{1}, size_t{5}, size_t{1} << 16})
      EXPECT_EQ(modern::TranslateAll(page, 79, window), modern::TranslateAll("a" + rest)) << page << " " << window;
  }
}
