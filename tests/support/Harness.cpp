// Endings caught by a jump back into the test that started them.
#include "tests/support/Harness.h"

#include <csetjmp>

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
