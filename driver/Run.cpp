// The run sequence: banner, options, usage or existence test, loading, diagnostics, output
// name, rendering, final message. Every ending goes through EndProgram or RunTimeFailure.
#include "driver/Driver.h"

#include "common/Common.h"
#include "diag/Diag.h"
#include "common/Console.h"
#include "reader/Reader.h"
#include "render/Render.h"

void RunProgram(int argc, const char* const* argv) {
  ConsoleOpen();
  ConsoleLine(Banner);
  Options.SourceName.clear();
  ReadOptions(argc, argv);

  if (Options.SourceName.empty()) {
    PrintUsage(false);
    EndProgram(ExitNormal);
  }
  ConsoleLine("");
  const std::string& sourceName = Options.SourceName;
  if (!Options.SourceIsStdin && !FileExists(sourceName)) {
    ConsoleLine(sourceName + " does not exist.");
    EndProgram(ExitError);
  }

  // Standard input has no name of its own: the messages and reports call it so.
  const std::string shownName = Options.SourceIsStdin ? "standard input" : sourceName;
  ConsoleLine("standby, loading " + shownName + "...");
  ConsoleFlush();
  const DocNode* root = LoadDocument(shownName);
  ConsoleLine("load complete.");

  if (Options.DumpTree) PrintTreeDump(root);
  if (Options.TagStats) PrintTagStats(root);
  if (Options.ListUrls) PrintHyperlinks(root, Options.FullUrlsOnly);

  const std::string outputName = OutputNameFor(sourceName);
  if (Options.WriteOutput && Options.TextToStdout) {
    ConsoleLine("");
    ConsoleLine("standby, writing the text to standard output...");
    ConsoleFlush();
    RenderDocument(outputName, root);
    ConsoleLine("write complete.");
  } else if (Options.WriteOutput) {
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
