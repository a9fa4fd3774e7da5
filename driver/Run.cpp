// The run sequence: banner, options, usage or existence test, loading, diagnostics, output
// name, rendering, final message. Every ending goes through EndProgram or RunTimeFailure.
#include "driver/Driver.h"

#include "common/Common.h"
#include "diag/Diag.h"
#include "common/Console.h"
#include "reader/Reader.h"
#include "render/Render.h"

namespace {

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
};

}  // namespace

void RunProgram(int argc, const char* const* argv) {
  ConsoleOpen();
  ConsoleLine(Banner);
  Options.SourceName.clear();
  ReadOptions(argc, argv);

  if (Options.SourceName.empty()) {
    for (std::string_view line : UsageText) ConsoleLine(line);
    EndProgram(ExitNormal);
  }
  ConsoleLine("");
  const std::string& sourceName = Options.SourceName;
  if (!FileExists(sourceName)) {
    ConsoleLine(sourceName + " does not exist.");
    EndProgram(ExitError);
  }

  ConsoleLine("standby, loading " + sourceName + "...");
  ConsoleFlush();
  const DocNode* root = LoadDocument(sourceName);
  ConsoleLine("load complete.");

  if (Options.DumpTree) PrintTreeDump(root);
  if (Options.TagStats) PrintTagStats(root);
  if (Options.ListUrls) PrintHyperlinks(root, Options.FullUrlsOnly);

  const std::string outputName = OutputNameFor(sourceName);
  if (Options.WriteOutput) {
    ConsoleLine("");
    // Writing the text over its own source would lose the document.
    if (SameFile(outputName, sourceName)) {
      ConsoleLine("Error: " + outputName + " would replace the source file");
      EndProgram(ExitError);
    }
    ConsoleLine("standby, writing output file " + outputName + "...");
    ConsoleFlush();
    RenderDocument(outputName, root);
    ConsoleLine("write complete.");
  }
  ConsoleLine("Program terminated normally.");
  if (Options.CloseWindow) ConsoleDone();
  EndProgram(ExitNormal);
}
