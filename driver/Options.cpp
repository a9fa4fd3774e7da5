// The command line: switches, margin numbers and the margin checks.
#include "driver/Driver.h"

#include "common/Common.h"
#include "common/Console.h"

#include <iterator>

namespace {

// Gives 0 to 15 for a digit in either case, or -1, which callers must test before widening to
// unsigned.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char u = UpperChar(c);
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// A word of the command line holds a character above the blank: an argument of blanks and
// control characters only ("" or " ", a script's empty variable) is no word at all.
bool IsBlankWord(const char* arg) {
  for (const char* c = arg; *c != '\0'; ++c)
    if (static_cast<unsigned char>(*c) > ' ') return false;
  return true;
}

// The usage text: the first fourteen lines are what a run without a file name prints; --help
// adds the rest.
constexpr std::string_view UsageText[] = {
    "syntax:",
    "  brevant [switches] filename.ext",
    "",
    "Optional switches:",
    "  -lxxx   specify left margin is xxx (default 0)",
    "  -rxxx   specify right margin is xxx (default 79)",
    "  -t      dump HTML tree to stdout",
    "  -h      do not output high-ascii characters (i.e. table lines)",
    "  -c      display tag count statistics",
    "  -x      do not write output file",
    "  -u      dump all hypertext URL's to stdout",
    "  -uf     dump only full hypertext URL's to stdout",
    "  -w      (windows version) Close window on successful termination",
    "  -d      disable table row divider lines",
    "  -e      read today's HTML (every character reference, UTF-8, no scripts)",
    "  -8      write UTF-8 instead of code page 437 (the text and the messages)",
    "  -s      write the text to stdout, the messages to stderr; no output file",
    "  --help     print this text",
    "  --version  print the version line",
    "",
    "A file name of - reads standard input and writes the text to stdout.",
};
constexpr size_t ShortUsageLines = 14;
static_assert(UsageText[ShortUsageLines - 1] == "  -d      disable table row divider lines");

// With -s the messages leave standard output to the text, and -8 makes them UTF-8.
void RouteMessages() { ConsoleRoute(Options.TextToStdout, Options.Utf8Out); }

[[noreturn]] void Refuse(std::string_view message) {
  RouteMessages();
  ConsoleLine(message);
  EndProgram(ExitError);
}

// --help and --version are whole words, in any letter case as every switch; they act at once,
// as an unknown switch does, and what they print goes to standard output.
void LongSwitch(const std::string& arg) {
  if (arg == "--HELP") {
    PrintUsage(true);
    EndProgram(ExitNormal);
  }
  if (arg == "--VERSION") EndProgram(ExitNormal);  // the banner is the version line
  Refuse("Unknown switch - -");
}

}  // namespace

// Reads blanks, one sign, then "$" or decimal digits, and gives up with 0 at the first character
// that fits nowhere, a trailing blank included. "$4F" gives 79, "12x" gives 0.
uint16_t MarginValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  size_t digits = 0;
  if (i < text.size() && text[i] == '$') {
    // Hexadecimal may use all 32 bits; the sign then negates in 32 bits.
    for (++i; i < text.size(); ++i, ++digits) {
      const int d = HexDigit(text[i]);
      if (d < 0) return 0;
      magnitude = magnitude * 16 + static_cast<uint64_t>(d);
      // Checking after every digit keeps the magnitude within 32 bits, so the next multiplication
      // cannot overflow 64 bits however long the text is.
      if (magnitude > 0xFFFFFFFFu) return 0;
    }
  } else {
    // Decimal must lie in the signed 32-bit range.
    const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    for (; i < text.size(); ++i, ++digits) {
      if (text[i] < '0' || text[i] > '9') return 0;
      magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
      if (magnitude > limit) return 0;
    }
  }
  // An empty text, blanks alone, a lone sign or a lone "$" end here, so a bare "-r" sets the right
  // margin to 0.
  if (digits == 0) return 0;
  uint32_t value = static_cast<uint32_t>(magnitude);
  // Unsigned negation wraps, and the low 16 bits are kept: "-5" becomes 0xFFFFFFFB and then 65531.
  if (negative) value = 0u - value;
  return static_cast<uint16_t>(value & 0xFFFFu);
}

void ReadOptions(int argc, const char* const* argv) {
  Options.LeftMargin = 0;
  Options.RightMargin = 79;
  Options.DumpTree = Options.NoHighAscii = Options.TagStats = false;
  Options.ListUrls = Options.FullUrlsOnly = Options.CloseWindow = false;
  Options.WriteOutput = Options.RowDividers = true;
  Options.TodaysHtml = Options.Utf8Out = Options.TextToStdout = Options.SourceIsStdin = false;

  for (int i = 1; i < argc; ++i) {
    if (IsBlankWord(argv[i])) continue;
    const std::string arg = UpperText(argv[i]);
    // An absolute path holds a further "/" (/usr/share/x.htm, //x.htm): a file name, while
    // /t, /l5 and /x.htm stay switches.
    const bool absolutePath = arg[0] == '/' && arg.find('/', 1) != std::string::npos;
    if (arg.size() < 2 || (arg[0] != '-' && arg[0] != '/') || absolutePath) {
      Options.SourceName = arg;
      continue;
    }
    const std::string_view value = std::string_view(arg).substr(2);
    switch (arg[1]) {
      case 'L': Options.LeftMargin = MarginValue(value); break;
      case 'R': Options.RightMargin = MarginValue(value); break;
      case 'T': Options.DumpTree = true; break;
      case 'H': Options.NoHighAscii = true; break;
      case 'C': Options.TagStats = true; break;
      case 'X': Options.WriteOutput = false; break;
      case 'W': Options.CloseWindow = true; break;
      case 'D': Options.RowDividers = false; break;
      case 'U':
        Options.ListUrls = true;
        if (!value.empty() && value[0] == 'F') Options.FullUrlsOnly = true;
        break;
      case 'E': Options.TodaysHtml = true; break;
      case '8': Options.Utf8Out = true; break;
      case 'S': Options.TextToStdout = true; break;
      case '-': LongSwitch(arg); break;
      default: Refuse(std::string("Unknown switch - ") + arg[1]);
    }
  }

  // "-" is standard input, whose text goes to standard output; an entry of that name is
  // still converted as any other file.
  if (Options.SourceName == "-" && !FileExists("-")) {
    Options.SourceIsStdin = true;
    Options.TextToStdout = true;
  }
  RouteMessages();

  const uint16_t left = Options.LeftMargin;
  const uint16_t right = Options.RightMargin;
  if (right < left || right - left < 20)
    Refuse("Error: Right Margin minus Left Margin must be greater than or equal to 20");
  if (right - left > 132)
    Refuse("Error: Right Margin minus Left Margin must be less than or equal to 132");
  // A ring row holds 140 positions; wider margins would place text nowhere.
  if (right > 140) Refuse("Error: Right Margin must be less than or equal to 140");
}

void PrintUsage(bool everySwitch) {
  const size_t lines = everySwitch ? std::size(UsageText) : ShortUsageLines;
  for (size_t i = 0; i < lines; ++i) ConsoleLine(UsageText[i]);
}

std::string OutputNameFor(std::string_view sourceName) {
  const size_t slash = sourceName.find_last_of("/\\");
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // The search starts after the last slash, so dots in directories are ignored: "A.B/C.D.HTM"
  // gives "A.B/C.TXT". Without a dot, substr takes the whole name and "README" gives "README.TXT".
  const size_t dot = sourceName.find('.', start);
  std::string name(sourceName.substr(0, dot));
  name += ".TXT";
  return name;
}
