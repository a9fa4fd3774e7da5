// The program file's name on Linux: the link the kernel keeps for the running program.
#include "window/Window.h"

#include <climits>
#include <unistd.h>

std::string OwnProgramPath() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
  return std::string(path, static_cast<size_t>(n));
}
