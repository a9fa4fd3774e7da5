// libFuzzer target: the whole run on one input, in process. The first two bytes choose the
// switches and the margins; the rest is the HTML document. Every ending of the program jumps
// back here through the ending hook, so error endings and run-time failures are reached
// without leaving the process.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/Common.h"
#include "driver/Driver.h"
#include "tests/support/Harness.h"


namespace {

std::jmp_buf Landing;
int EndStatus = -1;

[[noreturn]] void JumpBack(int status) {
  EndStatus = status;
  std::longjmp(Landing, 1);
}

// One run; its status.
int RunOnce(const std::vector<const char*>& argv) {
  ::unlink("F.TXT");
  ResetConsole();
  ArenaReset();
  EndStatus = -1;
  SetEndHook(JumpBack);
  if (setjmp(Landing) == 0) RunProgram(static_cast<int>(argv.size()), argv.data());
  SetEndHook(nullptr);
  return EndStatus;
}

void WriteSource(const uint8_t* data, size_t size) {
  const int fd = ::open("F.HTM", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  ::close(fd);
}

char Scratch[] = "/tmp/brevant-fuzz-XXXXXX";
// Descriptors that refer to the run's own files. libFuzzer and the sanitizers open pipes of
// their own along the way (a symbolizer for the NEW_FUNC lines), so only these count.
int OpenedFds() {
  int opened = 0;
  DIR* dir = ::opendir("/proc/self/fd");  // only the open ones: far fewer calls than probing
  if (dir == nullptr) std::abort();
  char link[64];
  char target[4096];
  while (const dirent* e = ::readdir(dir)) {
    std::snprintf(link, sizeof link, "/proc/self/fd/%s", e->d_name);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    opened += std::strncmp(target, Scratch, std::strlen(Scratch)) == 0;
  }
  ::closedir(dir);
  return opened;
}

// A campaign in fork mode starts a process for every job: each removes its directory.
void RemoveScratch() {
  ::unlink("F.HTM");
  ::unlink("F.TXT");
  if (::chdir("/") == 0) ::rmdir(Scratch);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Work in a scratch directory: the run writes F.TXT next to its source. Paths given to the
  // fuzzer (the corpus, the fuzzer itself in fork mode) must therefore be absolute.
  if (mkdtemp(Scratch) == nullptr || chdir(Scratch) != 0) std::abort();
  std::atexit(RemoveScratch);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t flags = size > 0 ? data[0] : 0;
  const uint8_t margins = size > 1 ? data[1] : 0;
  const size_t skip = size < 2 ? size : 2;
  WriteSource(data + skip, size - skip);

  // Margins: the left from four, the right from four fixed ones or, for the other 60 values
  // of the high six bits, the left plus a width spread over 19 to 133 (both ends refused).
  static const uint16_t lefts[] = {0, 5, 40, 100};
  static const uint16_t rights[] = {79, 30, 140, 132};
  const uint16_t left = lefts[margins & 3];
  const unsigned pick = margins >> 2u;
  const uint16_t right = pick < 4 ? rights[pick]
                                  : static_cast<uint16_t>(left + 19 + (pick - 4) * 114 / 59);
  const std::string leftArg = "-l" + std::to_string(left);
  const std::string rightArg = "-r" + std::to_string(right);
  std::vector<const char*> argv = {"brevant"};
  if (flags & 1) argv.push_back("-t");
  if (flags & 2) argv.push_back("-c");
  if (flags & 4) argv.push_back(flags & 8 ? "-uf" : "-u");
  if (flags & 16) argv.push_back("-h");
  if (flags & 32) argv.push_back("-d");
  if (flags & 64) argv.push_back("-x");
  // Bit 7 reads the page as today's HTML (the console program only records -w, so it gave
  // way).
  const bool todays = (flags & 128) != 0;
  if (todays) argv.push_back("-e");
  argv.push_back(leftArg.c_str());
  argv.push_back(rightArg.c_str());
  argv.push_back("f.htm");

  // Every run ends through the ending hook, with a status the program decided on or a
  // failure's number.
  const int status = RunOnce(argv);
  if (status < 0) std::abort();
  // Today's pages never end in an error: with margins the program takes, every page loads.
  const bool marginsTaken = right >= left && right - left >= 20 && right - left <= 132 && right <= 140;
  if (todays && marginsTaken && status != 0) std::abort();
  // A run cut short may leave its source and output open, which the next one closes: a third
  // descriptor is a leak.
  if (OpenedFds() > 2) std::abort();
  return 0;
}
