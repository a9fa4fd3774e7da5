// The run sequence: banner, options, usage or existence test, loading, diagnostics, output
// name, rendering, final message. Every ending goes through EndProgram or RunTimeFailure.
#include "driver/Driver.h"

#include <cstdlib>

#include "common/Common.h"
#include "diag/Diag.h"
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

// Work beside the load (the diagnostics when asked for, else the text) pays from about a
// megabyte of source on; BREVANT_WHILE_LOADING set to "always" or "never" overrides that (the
// tests run every case both ways).
constexpr int64_t WhileLoadingFrom = int64_t{1} << 20;

struct BesideLoad {
  std::string OutputName;  // for the start hook: where the temporary files go
  DiagChoice Diagnostics;
  bool Diagnosing = false;  // the diagnostics are being written beside the load
  bool Rendering = false;   // the text is being laid out beside it
};

BesideLoad Beside;

void StartBesideLoad(const DocNode* pseudoRoot, int64_t sourceSize) {
  const char* choice = std::getenv("BREVANT_WHILE_LOADING");
  const std::string_view wanted = choice != nullptr ? choice : "";
  if (wanted == "never" || (wanted != "always" && sourceSize < WhileLoadingFrom)) return;
  const DiagChoice& diag = Beside.Diagnostics;
  if (diag.Dump || diag.Stats || diag.Links)
    Beside.Diagnosing = StartDiagnosticsWhileLoading(diag, pseudoRoot, sourceSize, Beside.OutputName);
  else
    Beside.Rendering = StartRenderWhileLoading(Beside.OutputName, pseudoRoot);
}

// Every ending stops the work beside the load first.
void StopBesideLoad() {
  AbandonDiagnosticsWhileLoading();
  AbandonRenderWhileLoading();
}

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
  // While the tree is built, a worker can write the diagnostics; without them, lay out the
  // text (the diagnostics come between the load and the text).
  Beside.Diagnostics = {Options.DumpTree, Options.TagStats, Options.ListUrls, Options.FullUrlsOnly};
  const bool diagnose = Options.DumpTree || Options.TagStats || Options.ListUrls;
  Beside.Diagnosing = Beside.Rendering = false;
  Beside.OutputName = OutputNameFor(sourceName);
  SetEndingCleanup(StopBesideLoad);
  const DocNode* root = LoadDocument(sourceName, diagnose || Options.WriteOutput ? StartBesideLoad : nullptr);
  ConsoleLine("load complete.");

  if (!Beside.Diagnosing || !FinishDiagnosticsWhileLoading()) {
    if (Options.DumpTree) PrintTreeDump(root);
    if (Options.TagStats) PrintTagStats(root);
    if (Options.ListUrls) PrintHyperlinks(root, Options.FullUrlsOnly);
  }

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
    if (!Beside.Rendering || !FinishRenderWhileLoading(outputName)) RenderDocument(outputName, root);
    ConsoleLine("write complete.");
  }
  ConsoleLine("Program terminated normally.");
  if (Options.CloseWindow) ConsoleDone();
  EndProgram(ExitNormal);
}
