// Switch values, the output name and the margin checks.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "common/Common.h"
#include "driver/Driver.h"
#include "tests/support/Harness.h"

namespace {

struct NumberCase {
  const char* Text;
  uint16_t Value;
};

// GoogleTest would print the record's bytes, padding included (valgrind sees them unset).
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.Text << "\" " << c.Value; }

class MarginNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MarginNumbers, Converts) { EXPECT_EQ(MarginValue(GetParam().Text), GetParam().Value); }

INSTANTIATE_TEST_SUITE_P(
    Cases, MarginNumbers,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"10", 10}, NumberCase{"  7", 7},
                      NumberCase{"+5", 5}, NumberCase{"-1", 65535}, NumberCase{"-5", 65531},
                      NumberCase{"65536", 0}, NumberCase{"65546", 10}, NumberCase{"$10", 16},
                      NumberCase{"$ff", 255}, NumberCase{"$FFFFFFFF", 65535},
                      NumberCase{"-$1", 65535}, NumberCase{"$100000000", 0},
                      NumberCase{"2147483647", 65535}, NumberCase{"2147483648", 0},
                      NumberCase{"-2147483648", 0}, NumberCase{"-2147483649", 0},
                      NumberCase{"abc", 0}, NumberCase{"12x", 0}, NumberCase{"12 ", 0},
                      NumberCase{"-", 0}, NumberCase{"$", 0}, NumberCase{"$G", 0},
                      NumberCase{"00020", 20}, NumberCase{"+-3", 0}));

TEST(OutputName, CutsTheExtensionOfTheLastComponent) {
  EXPECT_EQ(OutputNameFor("PAGE.HTM"), "PAGE.TXT");
  EXPECT_EQ(OutputNameFor("PAGE"), "PAGE.TXT");
  EXPECT_EQ(OutputNameFor("A.B.HTM"), "A.TXT");
  EXPECT_EQ(OutputNameFor("DOCS.V2/PAGE.HTM"), "DOCS.V2/PAGE.TXT");
  EXPECT_EQ(OutputNameFor("DOCS.V2\\PAGE.HTM"), "DOCS.V2\\PAGE.TXT");
  EXPECT_EQ(OutputNameFor("../PAGE.HTM"), "../PAGE.TXT");
  EXPECT_EQ(OutputNameFor(".HIDDEN"), ".TXT");
  EXPECT_EQ(OutputNameFor("DIR/"), "DIR/.TXT");
}

// Runs ReadOptions on the words; returns the ending status or -1.
int Read(std::vector<const char*> words) {
  words.insert(words.begin(), "brevant");
  ResetConsole();
  Options.SourceName.clear();
  return CatchEnding([&] { ReadOptions(static_cast<int>(words.size()), words.data()); });
}

TEST(ReadOptions, SwitchesAndLastNameWins) {
  EXPECT_EQ(Read({"/t", "-CX", "-ufx", "a.htm", "b.htm", "-d", "-h", "-w"}), -1);
  EXPECT_TRUE(Options.DumpTree);
  EXPECT_TRUE(Options.TagStats);
  EXPECT_TRUE(Options.ListUrls);
  EXPECT_TRUE(Options.FullUrlsOnly);
  EXPECT_TRUE(Options.NoHighAscii);
  EXPECT_TRUE(Options.CloseWindow);
  EXPECT_FALSE(Options.RowDividers);
  EXPECT_TRUE(Options.WriteOutput);  // -CX is -C: the rest of the word is ignored
  EXPECT_EQ(Options.SourceName, "B.HTM");

  EXPECT_EQ(Read({"-ux", "-"}), -1);
  EXPECT_TRUE(Options.ListUrls);
  EXPECT_FALSE(Options.FullUrlsOnly);
  EXPECT_FALSE(Options.DumpTree);  // every run starts from the defaults
  EXPECT_EQ(Options.SourceName, "-");
}

// A word beginning with "/" is a file name when a further "/" follows its first character.
TEST(ReadOptions, AbsolutePathsAreNamesAndOtherSlashWordsSwitches) {
  struct NameCase {
    const char* Word;
    const char* Name;  // the source name it gives, empty for a switch
  };
  const NameCase cases[] = {
      {"/usr/share/doc/w3m/STORY.html", "/USR/SHARE/DOC/W3M/STORY.HTML"},
      {"/root/page.htm", "/ROOT/PAGE.HTM"},
      {"//x.htm", "//X.HTM"},
      {"//", "//"},
      {"/srv/", "/SRV/"},
      {"/", "/"},  // a lone "/" was always a name
      {"/t", ""},
      {"/l5", ""},
      {"/uf", ""},
      {"/x.htm", ""},  // switch X: a file in the root folder is written //x.htm
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(Read({c.Word}), -1) << c.Word;
    EXPECT_EQ(Options.SourceName, c.Name) << c.Word;
  }
  EXPECT_EQ(Read({"/l5", "/uf", "/x.htm", "/srv/a/b.htm"}), -1);
  EXPECT_EQ(Options.LeftMargin, 5);
  EXPECT_TRUE(Options.FullUrlsOnly);
  EXPECT_FALSE(Options.WriteOutput);
  EXPECT_EQ(Options.SourceName, "/SRV/A/B.HTM");
  EXPECT_EQ(Read({"/opt"}), 1);  // one slash: switch O, unknown
  EXPECT_EQ(CapturedConsole, "Unknown switch - O\r\n");
  EXPECT_EQ(Read({"/srv"}), -1);  // switch S
  EXPECT_TRUE(Options.TextToStdout);
}

TEST(ReadOptions, MarginChecks) {
  EXPECT_EQ(Read({"-l10", "-r30"}), -1);
  EXPECT_EQ(Read({"-l0", "-r132"}), -1);
  EXPECT_EQ(Read({"-l8", "-r140"}), -1);
  EXPECT_EQ(Read({"-l0", "-r133"}), 1);
  EXPECT_EQ(CapturedConsole,
            "Error: Right Margin minus Left Margin must be less than or equal to 132\r\n");
  EXPECT_EQ(Read({"-l-5"}), 1);
  EXPECT_EQ(CapturedConsole,
            "Error: Right Margin minus Left Margin must be greater than or equal to 20\r\n");
  EXPECT_EQ(Read({"-l100", "-r200"}), 1);
  EXPECT_EQ(CapturedConsole, "Error: Right Margin must be less than or equal to 140\r\n");
  EXPECT_EQ(Read({"-q", "-r1"}), 1);
  EXPECT_EQ(CapturedConsole, "Unknown switch - Q\r\n");
}

// The switches of today's pages follow the rule of the letter: any case, either lead, the
// rest of the word ignored; every run starts without them.
TEST(ReadOptions, TodaysPagesSwitches) {
  EXPECT_EQ(Read({"-e", "/8", "-Sx", "page.htm"}), -1);
  EXPECT_TRUE(Options.TodaysHtml);
  EXPECT_TRUE(Options.Utf8Out);
  EXPECT_TRUE(Options.TextToStdout);
  EXPECT_FALSE(Options.SourceIsStdin);
  EXPECT_EQ(Read({"/E8", "page.htm"}), -1);  // the letter E; the 8 after it is ignored
  EXPECT_TRUE(Options.TodaysHtml);
  EXPECT_FALSE(Options.Utf8Out);
  EXPECT_FALSE(Options.TextToStdout);
  EXPECT_EQ(Read({"page.htm"}), -1);
  EXPECT_FALSE(Options.TodaysHtml || Options.Utf8Out || Options.TextToStdout || Options.SourceIsStdin);
}

// "-" names standard input, and its text goes to standard output, only when it is the last
// name and no entry of that name is there.
TEST(ReadOptions, DashIsStandardInput) {
  EXPECT_EQ(Read({"-"}), -1);
  EXPECT_EQ(Options.SourceName, "-");
  EXPECT_TRUE(Options.SourceIsStdin);
  EXPECT_TRUE(Options.TextToStdout);
  EXPECT_EQ(Read({"-", "page.htm"}), -1);
  EXPECT_FALSE(Options.SourceIsStdin);
  EXPECT_FALSE(Options.TextToStdout);
}

// Long switches are whole words in any letter case; they act where they stand, as an unknown
// switch does, and any other word after "--" is still an unknown switch.
TEST(ReadOptions, LongSwitches) {
  EXPECT_EQ(Read({"--help", "-q"}), 0);
  EXPECT_NE(CapturedConsole.find("  -s      "), std::string::npos);
  EXPECT_EQ(CapturedConsole.rfind("syntax:\r\n", 0), 0u);
  EXPECT_EQ(Read({"--HeLp"}), 0);
  EXPECT_EQ(Read({"--version", "-r1"}), 0);
  EXPECT_EQ(CapturedConsole, "");  // the banner, printed before, is the version line
  EXPECT_EQ(Read({"-q", "--help"}), 1);
  EXPECT_EQ(CapturedConsole, "Unknown switch - Q\r\n");
  for (const char* word : {"--helps", "--", "--vers", "/-help", "---help"}) {
    EXPECT_EQ(Read({word}), 1) << word;
    EXPECT_EQ(CapturedConsole, "Unknown switch - -\r\n") << word;
  }
}

// The usage of a run without a file name is the first fourteen lines of --help's.
TEST(Usage, ShortTextBeginsTheFullOne) {
  ResetConsole();
  PrintUsage(false);
  const std::string usage = CapturedConsole;
  ResetConsole();
  PrintUsage(true);
  EXPECT_EQ(CapturedConsole.rfind(usage, 0), 0u);
  EXPECT_GT(CapturedConsole.size(), usage.size());
  size_t lines = 0;
  for (size_t at = usage.find("\r\n"); at != std::string::npos; at = usage.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 14u);
}

}  // namespace
