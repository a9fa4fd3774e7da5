// The window's titles: its own (the program file's name) and the one it takes once inactive.
#include "window/Window.h"

std::string ProgramTitle(std::string_view programPath) {
  const size_t slash = programPath.rfind('/');
  return std::string(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
}

std::string InactiveTitle(std::string_view title) {
  std::string text = "(Inactive ";
  text += title;
  text += ")";
  return text;
}
