// Endings caught by a jump back into the test that started them.
#include "tests/support/Harness.h"

#include <csetjmp>
#include <random>

#include "common/Common.h"

namespace {

std::jmp_buf* Landing = nullptr;
int EndStatus = 0;

[[noreturn]] void JumpBack(int status) {
  EndStatus = status;
  std::longjmp(*Landing, 1);
}

}  // namespace

int CatchEnding(const std::function<void()>& body) {
  std::jmp_buf landing;
  std::jmp_buf* const outer = Landing;
  Landing = &landing;
  SetEndHook(JumpBack);
  int result = -1;
  if (setjmp(landing) == 0) {
    body();
  } else {
    result = EndStatus;
  }
  Landing = outer;
  SetEndHook(outer != nullptr ? JumpBack : nullptr);
  return result;
}

std::string ProcessTag() {
  // Drawn once per process: the system's randomness, no process number (which Windows reuses
  // as readily).
  static const std::string tag = [] {
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
  }();
  return tag;
}

std::filesystem::path ScratchDirectory(const std::string& prefix) {
  namespace fs = std::filesystem;
  static unsigned made = 0;
  for (;;) {
    const fs::path dir = fs::temp_directory_path() / (prefix + ProcessTag() + "-" + std::to_string(++made));
    std::error_code error;
    if (fs::create_directory(dir, error)) return dir;
    if (error) return {};  // cannot make it at all; the caller's ASSERT sees the empty path
  }
}
