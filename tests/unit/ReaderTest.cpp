// The source reader and tokenizer: the token stream against a character-at-a-time model of
// the reader, long tokens, line counts, files that change while they are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "reader/Reader.h"
#include "tests/support/HandBuilt.h"
#include "tests/support/Harness.h"
#include "tests/support/TokenReader.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory for each test's source files.
class ReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = ScratchDirectory("brevant-reader-");
    ASSERT_FALSE(Dir.empty());
    ResetConsole();
  }
  void TearDown() override {
    // A load cut short keeps its file open until the next load, and Windows removes no open
    // file: what is left there goes with the system's temporary files.
    std::error_code ignored;
    fs::remove_all(Dir, ignored);
  }

  std::string Write(const std::string& bytes, const std::string& name = "page.htm") {
    const std::string path = (Dir / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return path;
  }

  fs::path Dir;
};

// One token as the tests compare it.
struct Token {
  TagKind Kind;
  bool End;
  std::string Text;
  uint16_t Line;
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Token& t) {
  out << "{kind " << int(t.Kind) << (t.End ? " end" : "") << " line " << t.Line << " \"";
  for (unsigned char c : t.Text.substr(0, 60)) {
    if (c < 32 || c > 126) out << "\\x" << std::hex << int(c) << std::dec;
    else out << c;
  }
  return out << "\"" << (t.Text.size() > 60 ? "..." : "") << " (" << t.Text.size() << ")}";
}

// The kind whose TagNames entry equals the upper-case name, by a plain search: the last equal
// one, so the empty name is a text; 0 when none is equal.
TagKind KindNamed(std::string_view upperName) {
  TagKind kind = KindUnknown;
  for (int k = 0; k < KindCount; ++k)
    if (TagNames[k] == upperName) kind = static_cast<TagKind>(k);
  return kind;
}

// A plain model of the reader: the whole file in memory, one character at a time, each rule of
// the token stream a loop of its own. The block-scanning tokenizer must match it exactly.
// Escapes in the inputs are valid.
struct ModelReader {
  std::string Data;
  int64_t Taken = 0;
  uint16_t LineCount = 0;
  bool PreMode = false;
  char Cur = 0;
  std::string Scratch;
  size_t TokStart = 0;
  TagKind TokKind = 0;
  bool IsEndTag = false;

  explicit ModelReader(std::string data) : Data(std::move(data)) { NextChar(); }
  bool AtEnd() const { return Taken > static_cast<int64_t>(Data.size()); }
  void NextChar() {
    ++Taken;
    Cur = AtEnd() ? '\0' : Data[static_cast<size_t>(Taken - 1)];
    if (Cur == '\n') ++LineCount;
  }
  static bool White(char c) { return c == '\n' || c == '\r' || c == ' '; }
  void Take() {
    if (Cur == '&') {
      std::string name;
      NextChar();
      while (Cur != ';' && !AtEnd() && name.size() < 32) {
        name += UpperChar(Cur);
        NextChar();
      }
      EXPECT_EQ(Cur, ';');
      Scratch += name == "LT" ? '<' : name == "GT" ? '>' : '&';
    } else {
      Scratch += Cur;
    }
    NextChar();
  }
  bool ReadToken() {
    IsEndTag = false;
    TokStart = 0;
    Scratch.clear();
    if (PreMode) {
      do {
        while (!AtEnd() && Cur == '\r') NextChar();
        while (!AtEnd() && Cur != '\n' && Cur != '\r' && Cur != '<') Take();
      } while (!(AtEnd() || Cur == '<' || Cur == '\n'));
      if (Scratch.empty() && Cur == '\n') {
        NextChar();
        TokKind = KindBr;
        return true;
      }
    } else {
      bool blank = false;
      while (!AtEnd() && White(Cur)) {
        if (Cur == ' ') blank = true;
        if (Cur == '\n') blank = false;
        NextChar();
      }
      if (blank) {
        TokKind = KindSpace;
        return true;
      }
      do {
        while (!AtEnd() && White(Cur)) NextChar();
        while (!AtEnd() && !White(Cur) && Cur != '<') Take();
        if (!AtEnd() && White(Cur)) {
          NextChar();
          Scratch += ' ';
          while (!AtEnd() && White(Cur)) NextChar();
        }
      } while (!(AtEnd() || Cur == '<'));
    }
    if (!Scratch.empty()) {
      TokKind = KindText;
      return true;
    }
    if (Cur != '<') return false;
    NextChar();
    while (Cur != '>' && !AtEnd()) {
      Scratch += Cur;
      NextChar();
    }
    NextChar();
    size_t at = 0;
    if (!Scratch.empty() && Scratch[0] == '/') {
      IsEndTag = true;
      at = 1;
    }
    std::string name;
    while (at < Scratch.size() && Scratch[at] != ' ' && Scratch[at] != '\0') {
      if (name.size() < 255) name += UpperChar(Scratch[at]);
      ++at;
    }
    while (at < Scratch.size() && Scratch[at] == ' ') ++at;
    TokStart = at;
    TokKind = KindNamed(name);
    return true;
  }
};

// Both readers switch PRE mode as the tree builder does.
void SwitchMode(bool& preMode, TagKind kind, bool isEndTag) {
  if (kind == KindPre) preMode = !isEndTag;
}

std::vector<Token> ModelTokens(const std::string& data) {
  ModelReader m(data);
  std::vector<Token> tokens;
  while (m.ReadToken()) {
    tokens.push_back({m.TokKind, m.IsEndTag, m.Scratch.substr(m.TokStart), m.LineCount});
    SwitchMode(m.PreMode, m.TokKind, m.IsEndTag);
  }
  return tokens;
}

SourceReader TestReader;

std::vector<Token> ReaderTokens(const std::string& path) {
  SourceReader& r = TestReader;
  StartReading(r, path);
  std::vector<Token> tokens;
  StreamToken t;
  bool preMode = false;
  while (ReadToken(r, preMode, t)) {
    EXPECT_TRUE(t.Kind == KindSpace || t.Kind == KindBr || t.Text.data()[t.Text.size()] == '\0');
    tokens.push_back({t.Kind, t.IsEndTag, std::string(t.Text), t.Line});
    SwitchMode(preMode, t.Kind, t.IsEndTag);
  }
  EXPECT_TRUE(t.InputEnded);
  StopReading(r);
  return tokens;
}

// The first difference of two sequences (of tokens, of nodes), then their lengths.
template <typename T>
void ExpectSameSequence(const std::vector<T>& actual, const std::vector<T>& expected, const char* what) {
  const size_t n = std::min(actual.size(), expected.size());
  for (size_t i = 0; i < n; ++i) {
    if (!(actual[i] == expected[i])) {
      ADD_FAILURE() << what << " " << i << ": " << actual[i] << " expected " << expected[i];
      break;
    }
  }
  EXPECT_EQ(actual.size(), expected.size());
}

void ExpectSameTokens(const std::vector<Token>& actual, const std::vector<Token>& expected) {
  ExpectSameSequence(actual, expected, "token");
}

// The bytes of `blocks` blocks of the default size: a document of this size spans at least as
// many blocks in every build, and holds as many tokens as a test counts on.
constexpr size_t DefaultBlocks(size_t blocks) { return blocks * std::max<size_t>(SourceBlockSize, size_t{256} << 10); }

// A document of the program's vocabulary with every awkward turn the tokenizer meets.
// Start tags with names of eight characters or more, which are keyed apart from the short
// ones: of the table, too long for any key, broken by a line feed or a zero byte.
const std::string LongNames[] = {"<BlockQuote cite=x>", "<PLAINTEXT >", "<ABCDEFGHIJKLMNOP>",
                                 "<ABCDEFGHIJKLMNO>", "<BLOCKQUOTE\n>", std::string("<LISTING\0x>", 11)};

// Pieces drawn at random up to `size` bytes, with now and then a long word, a long white run
// or a long tag.
std::string AssembleDocument(std::mt19937& rng, const std::vector<std::string>& pieces, size_t size) {
  std::string doc;
  while (doc.size() < size) {
    const auto pick = rng() % 100;
    if (pick == 0) {
      doc += std::string(5000 + rng() % 9000, 'l');  // long word
    } else if (pick == 1) {
      doc += std::string(3000 + rng() % 5000, ' ');  // long white run
    } else if (pick == 2) {
      doc += "<A HREF=" + std::string(4000, 'h') + ">";  // long tag
    } else {
      doc += pieces[rng() % pieces.size()];
    }
  }
  return doc;
}

std::string RandomDocument(unsigned seed, size_t size) {
  std::mt19937 rng(seed);
  const std::vector<std::string> pieces = {
      "word",  "Wort",   " ",     "  ",    "\r\n",   "\n",      "\n  ",   "\t",    "&lt;",
      "&GT;",  "&Amp;",  "<B>",   "</B>",  "<I>",    "</i>",    "<PRE>",  "</PRE>", "<P>",
      "< >",   "<>",     "</ >",  "<A HREF=\"x.htm\" name=y>", "</A>",    "<X\ny>",  "\r",
      "<p\n  align=center>", std::string(1, '\0'), "\xe4\xff", "<TD  NOWRAP >", "< text>",
      "&amp;&lt;&gt;", "<", ">", "=", "\"", "<!-- note -->", "<!>", "\n\n\n", "</BLOCKQUOTE>",
      LongNames[0], LongNames[1], LongNames[2], LongNames[3], LongNames[4], LongNames[5]};
  return AssembleDocument(rng, pieces, size);
}

// ---------------------------------------------------------------------------------------------

TEST_F(ReaderFiles, TokensOfTheEdgeCases) {
  struct Case {
    std::string Input;
    std::vector<Token> Expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \r\n\t", {{KindText, false, "\t", 1}}},
      {"<P>one  \r\n two<B>", {{KindP, false, "", 0}, {KindText, false, "one two", 1},
                               {22, false, "", 1}}},
      // A token's line is counted with the reader on the character after it.
      {"<B> x<B>\ny<B>\n  z",
       {{22, false, "", 0}, {KindSpace, false, "", 0}, {KindText, false, "x", 0},
        {22, false, "", 1}, {KindText, false, "y", 1}, {22, false, "", 2},
        {KindSpace, false, "", 2}, {KindText, false, "z", 2}}},
      {"a &lt;&GT;&aMp; b <I>", {{KindText, false, "a <>& b ", 0}, {27, false, "", 0}}},
      {"<PRE>\nx\r\n\r\ny\r\n",
       {{KindPre, false, "", 1}, {KindBr, false, "", 1}, {KindText, false, "x", 2},
        {KindBr, false, "", 2}, {KindBr, false, "", 3}, {KindText, false, "y", 4},
        {KindBr, false, "", 4}}},
      {"</p><a href=x.htm >< ><>", {{KindP, true, "", 0}, {KindA, false, "href=x.htm ", 0},
                                  {KindText, false, "", 0}, {KindText, false, "", 0}}},
      {"<A\nHREF=x>< some text>", {{KindUnknown, false, "", 1},
                                    {KindText, false, "some text", 1}}},
      {"<A  B=\"x > y\">", {{KindA, false, "B=\"x ", 0}, {KindSpace, false, "", 0},
                          {KindText, false, "y\">", 0}}},
      {"x<A HREF=open", {{KindText, false, "x", 0}, {KindA, false, "HREF=open", 0}}},
      {std::string("a\0b c", 5), {{KindText, false, std::string("a\0b c", 5), 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Input);
    const std::string path = Write(c.Input);
    ExpectSameTokens(ReaderTokens(path), c.Expected);
    ExpectSameTokens(ModelTokens(c.Input), c.Expected);
  }
}

TEST_F(ReaderFiles, BlocksGiveTheSameTokensAsOneCharacterAtATime) {
  // Several blocks long, so that every kind of token meets a block boundary somewhere; the
  // last one twenty blocks long.
  for (unsigned seed : {1u, 2u, 3u, 20u}) {
    SCOPED_TRACE(seed);
    const std::string doc = RandomDocument(seed, (seed < 20 ? 3 : seed) * SourceBlockSize + 12345 * seed);
    ExpectSameTokens(ReaderTokens(Write(doc)), ModelTokens(doc));
  }
}

TEST_F(ReaderFiles, ABlockSizedForASmallFileGrowsForALargerOne) {
  // The block is kept from file to file and sized to the first one: each larger file after
  // it, up to several blocks, must still be read whole.
  for (size_t size : {size_t{40}, size_t{3000}, SourceBlockSize - 5, 2 * SourceBlockSize + 99, size_t{10}}) {
    SCOPED_TRACE(size);
    const std::string doc = RandomDocument(7, size);
    ExpectSameTokens(ReaderTokens(Write(doc)), ModelTokens(doc));
  }
}

TEST_F(ReaderFiles, TokensAcrossBlockBoundaries) {
  // Put each interesting piece astride the end of the first block.
  const std::vector<std::string> pieces = {"&amp;", "<A HREF=x>", "word", " \r\n ", "\r\n",
                                           std::string(1, '\0'), "<"};
  for (const std::string& piece : pieces) {
    for (size_t shift = 0; shift <= piece.size(); ++shift) {
      std::string doc = "<PRE>";
      doc += std::string(SourceBlockSize - doc.size() - shift, 'x');
      const std::string normal = "</PRE>" + piece + "tail " + piece;
      std::string pre = doc + piece + "tail" + normal;
      ExpectSameTokens(ReaderTokens(Write(pre)), ModelTokens(pre));
      std::string plain = std::string(SourceBlockSize - shift, 'y') + piece + " end";
      ExpectSameTokens(ReaderTokens(Write(plain)), ModelTokens(plain));
    }
  }
}

TEST_F(ReaderFiles, TokensOfAnyLengthAreReadWhole) {
  const std::string word(3 * SourceBlockSize + 7, 'w');
  const std::string value(1 << 20, 'v');
  const std::string doc = word + " <A HREF=" + value + ">" + word;
  const auto tokens = ReaderTokens(Write(doc));
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].Text, word + " ");
  EXPECT_EQ(tokens[1].Kind, KindA);
  EXPECT_EQ(tokens[1].Text, "HREF=" + value);
  EXPECT_EQ(tokens[2].Text, word);
}

TEST_F(ReaderFiles, LineCountWrapsAt65536) {
  const std::string doc = std::string(65536 + 2, '\n') + "x &nope; y";
  const std::string path = Write(doc);
  EXPECT_EQ(CatchEnding([&] { LoadDocument(path); }), ExitError);
  EXPECT_EQ(CapturedConsole, "unknown escape sequence, \"&NOPE;\" on line 2\r\n");
}

TEST_F(ReaderFiles, AShrinkingFileYieldsZerosUpToItsFirstSize) {
  // "<I>x" repeated after a text of as many characters as make the first block end just after
  // an "x".
  const std::string head(SourceBlockSize % 4, 'y');
  std::string doc = head;
  while (doc.size() < 3 * SourceBlockSize) doc += "<I>x";
  const std::string path = Write(doc);
  SourceReader& r = TestReader;
  StartReading(r, path);
  std::filesystem::resize_file(path, 0);
  size_t tokens = 0;
  std::string last;
  StreamToken t;
  while (ReadToken(r, false, t)) {
    ++tokens;
    last = t.Text;
  }
  StopReading(r);
  EXPECT_EQ(tokens, (head.empty() ? 0 : 1) + 2 * (SourceBlockSize / 4));
  ASSERT_EQ(last.size(), 1 + (doc.size() - SourceBlockSize));
  EXPECT_EQ(last[0], 'x');
  EXPECT_EQ(last.find_first_not_of('\0', 1), std::string::npos);
}

TEST_F(ReaderFiles, AGrowingFileIsReadUpToItsFirstSize) {
  const std::string path = Write("<P>abc");
  SourceReader& r = TestReader;
  StartReading(r, path);
  {
    std::ofstream more(path, std::ios::binary | std::ios::app);
    more << "def<B>";
  }
  std::vector<Token> tokens;
  StreamToken t;
  while (ReadToken(r, false, t)) tokens.push_back({t.Kind, t.IsEndTag, std::string(t.Text), 0});
  StopReading(r);
  ExpectSameTokens(tokens, {{KindP, false, "", 0}, {KindText, false, "abc", 0}});
}

// One node as the loader made it, in the order of making (the tree's pre-order): the token it
// was made of, and whether its text is marked as collapsed.
struct Made {
  Token Of;
  bool Collapsed;
  bool operator==(const Made&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Made& m) {
  return out << m.Of << (m.Collapsed ? " collapsed" : "");
}

// Token texts end at their first zero byte for every later step.
std::string AsText(const std::string& text) { return text.substr(0, text.find('\0')); }

std::vector<Made> LoadedNodes(const std::string& path) {
  std::vector<Made> nodes;
  const DocNode* n = LoadDocument(path);
  while (n != nullptr) {
    const bool hasText = n->Text() != nullptr;
    EXPECT_TRUE(n->Params() == nullptr || (hasText && n->Kind != KindText));
    nodes.push_back({{n->Kind, false, hasText ? n->Text() : "", n->Line},
                     (n->Layout & DocNode::Collapsed) != 0});
    if (n->FirstChild() != nullptr) {
      n = n->FirstChild();
      continue;
    }
    while (n != nullptr && n->Next() == nullptr) {
      n = n->Parent();
      if (n != nullptr && n->Kind == KindUnknown && n->Parent() == nullptr) n = nullptr;  // the pseudo-root
    }
    if (n != nullptr) n = n->Next();
  }
  return nodes;
}

// The nodes the tree builder makes of ReadToken's tokens, for a file that needs no
// backtracking.
std::vector<Made> NodesOfTokens(const std::string& path) {
  SourceReader& r = TestReader;
  StartReading(r, path);
  std::vector<Made> nodes;
  TagKind prev = KindUnknown;
  StreamToken t;
  bool preMode = false;
  while (ReadToken(r, preMode, t)) {
    if (!t.IsEndTag && (t.Kind != KindSpace || KeepSpaceKinds[prev]))
      nodes.push_back({{t.Kind, false, AsText(std::string(t.Text)), t.Line}, t.Collapsed});
    SwitchMode(preMode, t.Kind, t.IsEndTag);
    prev = t.Kind;
  }
  StopReading(r);
  return nodes;
}

// The pieces of RandomDocument that never end the load: every block that closes is open.
std::string LoadableDocument(unsigned seed, size_t size) {
  std::mt19937 rng(seed);
  const std::vector<std::string> pieces = {
      "word",  "Wort",  " ",     "  ",    "\r\n",  "\n",    "\n  ",  "\t",     "&lt;",  "&GT;",
      "&Amp;", "<B>",   "</P>",  "<I>",   "</ >",  "<P>",   "< >",   "<>",     "</BR x=1>",
      "<A HREF=\"x.htm\" name=y>", "<X\ny>", "\r", "<p\n  align=center>", std::string(1, '\0'),
      "\xe4\xff", "<TD  NOWRAP >", "< text>", "&amp;&lt;&gt;", ">", "=", "\"", "<!-- note -->",
      "<!>", "\n\n\n", "<PRE>\nline &lt;1&gt;\r\n\r\n  two\tx</PRE>", "<PRE>x\n</pre >",
      "<BLOCKQUOTE>", "<blockquotes>", "<TITLE\n>", std::string("<A \0 B>", 7), LongNames[0],
      LongNames[1], LongNames[2], LongNames[3], LongNames[4], LongNames[5]};
  return AssembleDocument(rng, pieces, size);
}

TEST_F(ReaderFiles, TheLoaderMakesANodeOfEveryTokenItKeeps) {
  // The loader takes its tokens straight into the tree through the steps ReadToken is made
  // of: its nodes must be the token stream's, across every block boundary.
  for (unsigned seed : {4u, 5u, 6u, 20u}) {  // the last one twenty blocks long
    SCOPED_TRACE(seed);
    const std::string doc = LoadableDocument(seed, (seed < 20 ? 3 : seed) * SourceBlockSize + 777 * seed);
    const std::string path = Write(doc);
    const std::vector<Made> expected = NodesOfTokens(path);
    const std::vector<Made> actual = LoadedNodes(path);
    EXPECT_EQ(CapturedConsole, "");
    ExpectSameSequence(actual, expected, "node");
    ArenaReset();
  }
}

// The parameter list as "name=value" words in list order; a name alone has no value.
std::string ListOf(const TagParam* p) {
  std::string list;
  for (; p != nullptr; p = p->Next()) {
    if (!list.empty()) list += " | ";
    list += p->Name();
    if (p->Value() != nullptr) list += std::string("=") + p->Value();
  }
  return list;
}

TEST_F(ReaderFiles, TheLoaderMakesTheParametersOfParseParams) {
  // Parameter texts of every length up to past the 63 characters the loader takes in one
  // scan, of the characters that separate, quote or stop words, with controls and now and
  // then a zero byte, across block boundaries: the list the loader makes
  // with a tag is the one ParseParams makes of the tag's text, and the nodes are those of the
  // token stream.
  std::mt19937 rng(11);
  // Texts without a control character take the loader's quickest scan.
  const std::string alphabets[] = {"aB\xe9==  \"\"<&", "aB\xe9==  \"\"\n\r\t<&"};
  const char* const tags[] = {"<A ", "<P ", "<td ", "<X ", "<BR ", "<BLOCKQUOTE "};
  std::string doc;
  while (doc.size() < DefaultBlocks(6)) {
    const size_t length = 1 + rng() % 80;
    const std::string& alphabet = alphabets[rng() % 2];
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      const auto pick = rng() % 1000;
      text += pick == 0 ? '\0' : pick < 500 ? alphabet[pick % alphabet.size()] : static_cast<char>('a' + pick % 26);
    }
    if (text[0] == ' ') text[0] = 'q';  // the blanks after a name belong to it
    doc += std::string(tags[rng() % std::size(tags)]) + text + ">" + (rng() % 3 == 0 ? "w " : "");
    // One name, "=" and a value, which the loader takes on a path of its own: names of 0 to
    // 13 characters, from a few spellings so that most repeat, some alike but for their last
    // character, quotes at either end of both.
    const char* const names[] = {"HREF", "href", "BORDER", "BORDEZ", "A", "B", "ALIGN", "", "\"", "X\"", "\"Y",
                                 "VALIGN0X", "VALIGN0Y", "VALIGN0XY"};
    std::string name = names[rng() % std::size(names)];
    if (rng() % 8 == 0) name = name.substr(0, rng() % (name.size() + 1)) + "nq\"Z";
    std::string value;
    for (size_t i = 0, n = rng() % 60; i < n; ++i) value += "\"pag1.htm"[rng() % 9];
    doc += std::string(tags[rng() % std::size(tags)]) + name + "=" + value + ">";
  }
  const std::string path = Write(doc);
  ExpectSameSequence(LoadedNodes(path), NodesOfTokens(path), "node");
  size_t compared = 0;
  for (TreeWalk walk = StartWalk(LoadDocument(path)); walk.Node != nullptr; NextEvent(walk)) {
    const DocNode* n = walk.Node;
    if (!walk.Entering || n->Kind == KindText || n->Text() == nullptr) continue;
    const std::string text = n->Text();
    DocNode* model = NewDocNode(n->Kind, 0, text.data(), text.size(), false, true);
    ParseParams(*model);
    ASSERT_EQ(ListOf(n->Params()), ListOf(model->Params())) << ::testing::PrintToString(text);
    ++compared;
  }
  EXPECT_GT(compared, 10000u);
  EXPECT_EQ(CapturedConsole, "");
  ArenaReset();
}

// A document of nested blocks that never halts the load: an end tag is written only for a
// block that is open, now and then for one below the innermost, which closes those inside by
// backtracking; a few words are longer than a megabyte.
std::string NestedDocument(unsigned seed, size_t size) {
  std::mt19937 rng(seed);
  const char* const blocks[] = {"UL", "OL", "B", "I", "BLOCKQUOTE", "TABLE", "TD", "PRE", "X"};
  const char* const leaves[] = {"word ", "<P>", "<LI>", "<BR>", " \n", "&amp;", "<A HREF=x>a</A>"};
  std::vector<const char*> open;
  std::string doc;
  while (doc.size() < size) {
    const auto pick = rng() % 10;
    if (pick < 2 && open.size() < 40) {
      open.push_back(blocks[rng() % std::size(blocks)]);
      doc += std::string("<") + open.back() + ">";
    } else if (pick < 4 && !open.empty()) {
      // Mostly the innermost; sometimes one further out, through backtracking.
      size_t closed = open.size() - 1 - (rng() % 4 == 0 ? rng() % open.size() : 0);
      doc += std::string("</") + open[closed] + ">";
      open.resize(closed);
    } else if (pick == 4 && rng() % 4000 == 0) {
      // A word of six blocks, taken across every boundary while blocks are open around it.
      doc += std::string((3u << 19) + rng() % 1000, 'w');
    } else {
      doc += leaves[rng() % std::size(leaves)];
    }
  }
  return doc;
}

// What a walk of the tree meets, node by node: kind, depth and text.
struct Met {
  TagKind Kind;
  size_t Depth;
  std::string Text;
  bool operator==(const Met&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Met& m) {
  return out << "{kind " << int(m.Kind) << " depth " << m.Depth << " \"" << m.Text.substr(0, 40) << "\"}";
}

// The model walk: an explicit stack of the nodes still to meet, with their depths.
std::vector<Met> WalkByStack(const DocNode* first) {
  std::vector<Met> met;
  std::vector<std::pair<const DocNode*, size_t>> stack{{first, 0}};
  while (!stack.empty()) {
    const auto [n, depth] = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    met.push_back({n->Kind, depth, n->Text() != nullptr ? n->Text() : ""});
    stack.push_back({n->Next(), depth});
    stack.push_back({n->FirstChild(), depth + 1});
  }
  return met;
}

std::vector<Met> WalkByEvents(const DocNode* first) {
  std::vector<Met> met;
  for (TreeWalk walk = StartWalk(first); walk.Node != nullptr; NextEvent(walk))
    if (walk.Entering) met.push_back({walk.Node->Kind, walk.Depth, walk.Node->Text() != nullptr ? walk.Node->Text() : ""});
  return met;
}

// What a walk of the tree builder's tree meets, made of ReadToken's tokens with a stack of the
// open blocks: an end tag closes the innermost open block of its kind, and those inside it.
// For a file whose every end tag of a block finds one open.
std::vector<Met> TreeOfTokens(const std::string& path) {
  SourceReader& r = TestReader;
  StartReading(r, path);
  std::vector<Met> met;
  std::vector<TagKind> open;
  TagKind prev = KindUnknown;
  StreamToken t;
  bool preMode = false;
  while (ReadToken(r, preMode, t)) {
    if (t.IsEndTag) {
      if (!LeafKinds[t.Kind]) {
        while (!open.empty() && open.back() != t.Kind) open.pop_back();
        EXPECT_FALSE(open.empty());
        if (!open.empty()) open.pop_back();
      }
    } else if (t.Kind != KindSpace || KeepSpaceKinds[prev]) {
      met.push_back({t.Kind, open.size(), AsText(std::string(t.Text))});
      if (!LeafKinds[t.Kind]) open.push_back(t.Kind);
    }
    SwitchMode(preMode, t.Kind, t.IsEndTag);
    prev = t.Kind;
  }
  StopReading(r);
  return met;
}

TEST_F(ReaderFiles, EndTagsCloseTheirBlocksInEverySpelling) {
  // Most end tags close the innermost block in upper case and are matched at once; the rest
  // (other cases, blanks, a text or a line feed before the ">", names of eight characters or
  // more, one for a block further out, one cut by a block boundary) take the full scan. Empty
  // blocks too: the tree must be the one the tokens make.
  std::mt19937 rng(23);
  const char* const blocks[] = {"B", "I", "TD", "TR", "TABLE", "UL", "H1", "X", "BLOCKQUOTE", "ADDRESS", "PRE"};
  const char* const leaves[] = {"word ", "<P>", "<LI>", "<BR>", " \n", "&amp;", "<HR x>", "</P>", "</LI >", " "};
  std::vector<std::string> open;
  std::string doc;
  while (doc.size() < DefaultBlocks(3)) {
    const auto pick = rng() % 10;
    if (pick < 3 && open.size() < 30) {
      open.push_back(blocks[rng() % std::size(blocks)]);
      doc += "<" + open.back() + (rng() % 4 == 0 ? " a=1>" : ">");
    } else if (pick < 6 && !open.empty()) {
      const size_t closed = open.size() - 1 - (rng() % 8 == 0 ? rng() % open.size() : 0);
      std::string name = open[closed];
      const auto spelling = rng() % 8;
      if (spelling == 1) for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (spelling == 2) name[name.size() - 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(name.back())));
      const char* const tails[] = {">", ">", ">", ">", " >", " x=1>", " \n>", ">"};
      doc += "</" + name + tails[spelling];
      open.resize(closed);
    } else {
      doc += leaves[rng() % std::size(leaves)];
    }
  }
  const std::string path = Write(doc);
  const std::vector<Met> expected = TreeOfTokens(path);
  EXPECT_GT(expected.size(), 50000u);
  ExpectSameSequence(WalkByEvents(LoadDocument(path)), expected, "node");
  ArenaReset();
}

TEST_F(ReaderFiles, TheTreeWalkMeetsEveryNodeInDocumentOrderAtItsDepth) {
  // Random nesting with blocks left by backtracking and long words; the walk must meet what a
  // walk with a stack of its own meets.
  for (unsigned seed : {7u, 8u}) {
    SCOPED_TRACE(seed);
    const std::string path = Write(NestedDocument(seed, (2u << 20) + 1000 * seed));
    const DocNode* first = LoadDocument(path);
    ASSERT_NE(first, nullptr);
    const std::vector<Met> model = WalkByStack(first);
    EXPECT_GT(model.size(), 5000u);
    EXPECT_TRUE(WalkByEvents(first) == model);
    ArenaReset();
  }
}

TEST(TreeWalk, LeavesEveryContainerOnceAfterItsChildren) {
  ArenaReset();
  // <UL><LI>a<B></B></UL>x : UL entered, LI, a, B entered and left at once, UL left, x.
  DocNode* root = NewDocNode(KindUnknown, 0, nullptr, 0, true, false);
  DocNode* ul = NewDocNode(KindUl, 0, nullptr, 0, true, false);
  DocNode* li = NewDocNode(KindLi, 0, nullptr, 0, false, false);
  DocNode* a = NewDocNode(KindText, 0, "a", 1, false, false);
  DocNode* b = NewDocNode(22, 0, nullptr, 0, true, false);
  DocNode* x = NewDocNode(KindText, 0, "x", 1, false, false);
  AppendChild(*root, nullptr, *ul);
  AppendChild(*ul, nullptr, *li);
  AppendChild(*ul, li, *a);
  AppendChild(*ul, a, *b);
  AppendChild(*root, ul, *x);
  std::string events;
  for (TreeWalk walk = StartWalk(ul); walk.Node != nullptr; NextEvent(walk)) {
    events += walk.Entering ? "+" : "-";
    events += View(TagDisplayName(walk.Node->Kind));
    events += std::to_string(walk.Depth) + " ";
  }
  EXPECT_EQ(events, "+<UL>0 +<LI>1 +Text1 +<B>1 -<B>1 -<UL>0 +Text0 ");
  ArenaReset();
}

TEST_F(ReaderFiles, TokensThatOutgrowTheArenaAreKeptWhole) {
  // Leave a few bytes before the end of what the arena has made usable, so that the first
  // tokens of the load are taken while the arena grows under them.
  ArenaReset();
  (void)ArenaAlloc(1);
  const size_t step = size_t{32} << 20;
  const auto used = static_cast<size_t>(ArenaFree.Next - ArenaBase);
  (void)ArenaAlloc(step - used % step - 100);
  const std::string word(300000, 'w');
  const std::string value(300000, 'v');
  const DocNode* first = LoadDocument(Write(word + "<A HREF=" + value + ">" + word + "</A>"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Text(), word);
  const DocNode* a = first->Next();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Kind, KindA);
  EXPECT_EQ(a->Text(), "HREF=" + value);
  ASSERT_NE(a->Params(), nullptr);
  EXPECT_EQ(a->Params()->Value(), value);
  ASSERT_NE(a->FirstChild(), nullptr);
  EXPECT_EQ(a->FirstChild()->Text(), word);
  ArenaReset();
}

TEST_F(ReaderFiles, TheDensestTokensFitTheRoomABlockReadLeaves) {
  // The loader makes the nodes of texts, spaces, line breaks and tags without a text on the
  // room each block read leaves, without asking for more. The usable arena ends right past the
  // first block's room, where touching the next byte faults: the densest documents of each
  // kind of node, several blocks long, must load within it (a character of preformatted text
  // and a line break, two characters, make twenty bytes of nodes), and the tags with the most
  // words in their texts, which ask for room of their own. Then text runs longer than
  // the room of a block, which each block read must find past their characters: every block
  // boundary in a word, or in white space.
  const auto repeated = [](const std::string& head, const std::string& piece, size_t blocks) {
    std::string doc = head;
    while (doc.size() < blocks * SourceBlockSize) doc += piece;
    return doc;
  };
  const std::string docs[] = {
      repeated("<PRE>", "a\n", 3), repeated("<PRE>", "\n", 3), repeated("", "a<>", 3), repeated("", "<B> ", 3),
      repeated("", "<P>", 3), repeated("", "<A x y z>", 3), repeated("", "<B \" \" \" \">", 3),
      repeated("", std::string("<I ") + std::string(70, 'q') + " r s>", 3), repeated("", "w", 16), repeated("", std::string(SourceBlockSize - 2, 'w') + "  ", 16)};
  for (const std::string& doc : docs) {
    SCOPED_TRACE(doc.substr(0, 12));
    const std::string path = Write(doc);
    const std::vector<Made> expected = NodesOfTokens(path);
    ArenaReset();
    // The pseudo-root, then the first block's room and a little more, so that a block read
    // that reckoned a run's room from where the run starts would not grow the arena either;
    // what the arena has made usable ends there.
    const size_t room = sizeof(DocNode) + sizeof(ArenaRef) + RoomOfBlock(SourceBlockSize) + RoomSlack;
    ArenaRoom(room);
    (void)ArenaAlloc(static_cast<size_t>(ArenaFree.Limit - ArenaFree.Next) - room);
    ASSERT_EQ(ArenaFree.Limit - ArenaFree.Next, static_cast<ptrdiff_t>(room));
    EXPECT_EQ(LoadedNodes(path), expected);
    ArenaReset();
  }
}

TEST_F(ReaderFiles, TextWithControlCharactersAndLineEndsBetweenWords) {
  // The text scan stops at every control character and at white space after a blank, and
  // steps over the line ends between words itself: each piece, at every offset from a block
  // boundary, in the tokens and in the loaded nodes, against the model.
  const std::vector<std::string> pieces = {
      "a\tb",    "a\x01\x02\x0b\x0c\x1f b", "a \nb", "a \r\nb", "a\r\nb", "a\nb", "a \n b",
      "a \t\nb", "a\t \nb",            "a\n\nb", "a \r b", "a\x7f\x80 b", "a \n<B>"};
  for (const std::string& piece : pieces) {
    for (size_t shift = 0; shift <= piece.size() + 1; ++shift) {
      SCOPED_TRACE(::testing::PrintToString(piece) + " shifted by " + std::to_string(shift));
      const std::string doc = "<B>" + std::string(SourceBlockSize - 3 - shift, 'x') + " " + piece +
                              " z " + piece + "<P>" + piece;
      const std::string path = Write(doc);
      ExpectSameTokens(ReaderTokens(path), ModelTokens(doc));
      EXPECT_EQ(LoadedNodes(path), NodesOfTokens(path));
      ArenaReset();
    }
  }
}

TEST_F(ReaderFiles, EveryTagNameInAnyCaseAndNamesOfNoTag) {
  // Each name of the table as a start tag, in lower case with parameters, and as an end tag
  // in mixed case: short names and those of eight characters or more are keyed apart. Then
  // names that are no tag's: near misses, the first eight characters of a long name, longer
  // than any key, the empty name (a text) and one that a line feed goes through.
  std::string doc;
  std::vector<Token> expected;
  for (int kind = KindHtml; kind < KindCount; ++kind) {
    const std::string upper(TagNames[kind]);
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string mixed = upper.substr(0, 1) + lower.substr(1);
    doc += "<" + upper + "><" + lower + " x=1></" + mixed + " >";
    const auto k = static_cast<TagKind>(kind);
    expected.insert(expected.end(), {{k, false, "", 0}, {k, false, "x=1", 0}, {k, true, "", 0}});
  }
  for (const char* name : {"!DOCTYPE", "BLOCKQUOTES", "H9", "TITLF", "BLOCKQUO", "PLAINTEX", "ABCDEFGHIJKLMNOPQRS"}) {
    doc += std::string("<") + name + ">";
    expected.push_back({KindUnknown, false, "", 0});
  }
  doc += "<><B\n>";
  expected.insert(expected.end(), {{KindText, false, "", 0}, {KindUnknown, false, "", 1}});
  ExpectSameTokens(ReaderTokens(Write(doc)), expected);
  ExpectSameTokens(ModelTokens(doc), expected);
}

}  // namespace
