// The window's titles: its own (the program file's name) and the one it takes once inactive.
#include "window/Window.h"

#include <climits>
#include <unistd.h>

std::string ProgramTitle(std::string_view programPath) {
  const size_t slash = programPath.rfind('/');
  return std::string(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
}

std::string OwnProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
  return std::string(path, static_cast<size_t>(n));
}

std::string InactiveTitle(std::string_view title) {
  std::string text = "(Inactive ";
  text += title;
  text += ")";
  return text;
}
