// Writes a large HTML document in the program's vocabulary for the benchmarks: headings,
// prose with B, I and linked A, lists, tables, PRE blocks and the escapes &lt; &gt; &amp;.
// The same size always gives the same bytes. Usage: brevant-gendoc MEGABYTES FILE [mixed]
// The default profile is mostly prose; "mixed" adds tables of two to six columns, most of them
// bordered, until about a fifth of the bytes are tables (23%) and their boxes make the text
// file larger than the input (1.09x).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A fixed generator, so that the documents do not depend on the standard library.
struct Random {
  uint64_t State = 0x9E3779B97F4A7C15ull;
  uint32_t Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return static_cast<uint32_t>(State >> 32);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

constexpr const char* Words[] = {
    "the",     "reader",   "builds",  "a",       "tree",    "of",      "every",   "document",
    "and",     "renders",  "it",      "between", "margins", "with",    "words",   "wrapped",
    "tables",  "are",      "drawn",   "as",      "boxes",   "lists",   "get",     "bullets",
    "numbers", "headings", "stand",   "apart",   "quiet",   "river",   "stone",   "window",
    "letters", "console",  "program", "output",  "line",    "column",  "margin",  "page"};
constexpr uint32_t WordCount = sizeof Words / sizeof Words[0];

struct Writer {
  std::string Out;
  Random Rng;
  uint32_t Links = 0;

  void Prose(uint32_t words) {
    uint32_t column = 0;
    for (uint32_t i = 0; i < words; ++i) {
      const uint32_t pick = Rng.Below(100);
      std::string piece;
      if (pick < 4) {
        piece = std::string("<B>") + Words[Rng.Below(WordCount)] + "</B>";
      } else if (pick < 7) {
        piece = std::string("<I>") + Words[Rng.Below(WordCount)] + "</I>";
      } else if (pick < 10) {
        piece = "<A HREF=\"page" + std::to_string(++Links % 997) + ".htm\">" +
                Words[Rng.Below(WordCount)] + "</A>";
      } else if (pick < 11) {
        piece = Rng.Below(2) == 0 ? "&lt;tag&gt;" : "this &amp; that";
      } else {
        piece = Words[Rng.Below(WordCount)];
      }
      Out += piece;
      column += static_cast<uint32_t>(piece.size()) + 1;
      if (column > 72) {
        Out += "\r\n";
        column = 0;
      } else {
        Out += ' ';
      }
    }
    Out += "\r\n";
  }

  void Block() {
    const uint32_t pick = Rng.Below(20);
    if (pick < 2) {
      const std::string level = std::to_string(1 + Rng.Below(3));
      Out += "<H" + level + ">";
      Out += Words[Rng.Below(WordCount)];
      Out += ' ';
      Out += Words[Rng.Below(WordCount)];
      Out += "</H" + level + ">\r\n";
    } else if (pick < 12) {
      Out += Rng.Below(4) == 0 ? "<P ALIGN=center>" : "<P>";
      Prose(20 + Rng.Below(80));
    } else if (pick < 15) {
      const bool ordered = Rng.Below(2) == 0;
      Out += ordered ? "<OL>\r\n" : "<UL>\r\n";
      for (uint32_t i = 0, n = 2 + Rng.Below(6); i < n; ++i) {
        Out += "<LI>";
        Prose(4 + Rng.Below(12));
      }
      Out += ordered ? "</OL>\r\n" : "</UL>\r\n";
    } else if (pick < 17) {
      Out += "<TABLE BORDER=1>\r\n";
      for (uint32_t r = 0, rows = 2 + Rng.Below(5); r < rows; ++r) {
        Out += "<TR>";
        for (uint32_t c = 0; c < 3; ++c) {
          Out += "<TD>";
          Out += Words[Rng.Below(WordCount)];
          Out += ' ';
          Out += Words[Rng.Below(WordCount)];
          Out += "</TD>";
        }
        Out += "</TR>\r\n";
      }
      Out += "</TABLE>\r\n";
    } else if (pick < 18) {
      Out += "<PRE>\r\n";
      for (uint32_t i = 0, n = 3 + Rng.Below(8); i < n; ++i) {
        Out += std::string(2 * Rng.Below(4), ' ');
        Out += "if (a &lt; b &amp;&amp; c &gt; d) ";
        Out += Words[Rng.Below(WordCount)];
        Out += "();\r\n";
      }
      Out += "</PRE>\r\n";
    } else {
      Out += "<BLOCKQUOTE>";
      Prose(10 + Rng.Below(30));
      Out += "</BLOCKQUOTE>\r\n<HR>\r\n";
    }
  }

  // A table of the mixed profile: a heading row of TH, then rows of one to four words a cell.
  void MixedTable() {
    const uint32_t columns = 2 + Rng.Below(5);
    Out += Rng.Below(3) == 0 ? "<TABLE>\r\n" : "<TABLE BORDER=1>\r\n";
    for (uint32_t r = 0, rows = 3 + Rng.Below(8); r < rows; ++r) {
      Out += "<TR>";
      for (uint32_t c = 0; c < columns; ++c) {
        Out += r == 0 ? "<TH>" : "<TD>";
        for (uint32_t i = 0, n = 1 + Rng.Below(4); i < n; ++i) {
          if (i > 0) Out += ' ';
          Out += Words[Rng.Below(WordCount)];
        }
        Out += r == 0 ? "</TH>" : "</TD>";
      }
      Out += "</TR>\r\n";
    }
    Out += "</TABLE>\r\n";
  }

  // The mixed profile's blocks: the default's, with one in twelve a table of its own.
  void MixedBlock() {
    if (Rng.Below(12) == 0)
      MixedTable();
    else
      Block();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool mixed = argc == 4 && std::string(argv[3]) == "mixed";
  if (argc != 3 && !mixed) {
    std::fprintf(stderr, "usage: brevant-gendoc MEGABYTES FILE [mixed]\n");
    return 2;
  }
  const size_t size = static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)) << 20;
  std::FILE* file = std::fopen(argv[2], "wb");
  if (file == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  Writer w;
  w.Out = "<HTML>\r\n<TITLE>Benchmark document</TITLE>\r\n<BODY>\r\n";
  size_t written = 0;
  while (written + w.Out.size() < size) {
    if (mixed)
      w.MixedBlock();
    else
      w.Block();
    if (w.Out.size() > (1u << 20)) {
      written += std::fwrite(w.Out.data(), 1, w.Out.size(), file);
      w.Out.clear();
    }
  }
  w.Out += "</BODY>\r\n</HTML>\r\n";
  written += std::fwrite(w.Out.data(), 1, w.Out.size(), file);
  return std::fclose(file) == 0 ? 0 : 1;
}
