// Placeholder until the renderer lands: writes the file of an empty document.
#include "render/Render.h"

void RenderDocument(std::string_view outputName, const DocNode*) {
  static OutFile out;
  CreateOutFile(out, outputName);
  WriteOut(out, "\r\n", 2);
  CloseOutFile(out);
}
