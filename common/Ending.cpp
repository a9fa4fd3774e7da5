// The two ways a run ends: an ending the program decides on, and a run-time failure.
// Both finish in one place, which a test build or the fuzzer can take over with SetEndHook.
#include "common/Common.h"
#include "common/Console.h"
#include "common/Platform.h"

#include <cstdio>
#include <new>

namespace {

EndHook Hook = nullptr;
bool Failing = false;  // a failure while reporting a failure must not loop

[[noreturn]] void Finish(int status) {
  if (Hook != nullptr) {
    Hook(status);
  }
  PlatformExit(status);
}

void OnNoMemory() { RunTimeFailure(FailNoMemory, "allocating memory"); }

// The system's reason for the failure number; the two numbers of the program's own have
// theirs (101 is also the system's ENETUNREACH, which no file operation gives, and Windows's
// ERROR_TOO_MANY_SEMAPHORES).
std::string FailureReason(int code) {
  if (code == FailShortWrite) return "disk full";
  if (code == FailNoMemory) return "out of memory";
  return PlatformReason(code);
}

}  // namespace

void SetEndHook(EndHook hook) {
  Hook = hook;
  Failing = false;
}

void EndProgram(int status) {
  ConsoleEnd(status);
  Finish(status);
}

void QuietFailure(int code) {
  // The messages written so far still go out; a failure of theirs ends with its own number.
  if (!Failing) {
    Failing = true;
    ConsoleFlush();
  }
  Finish(code);
}

void RunTimeFailure(int code, std::string_view place, bool consoleFailed) {
  if (Failing) Finish(code);
  Failing = true;
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code);
  std::string line = "Runtime error ";
  line += number;
  line += " at ";
  line += place;
  line += " (";
  line += FailureReason(code);
  line += ").";
  ConsoleReportFailure(line, consoleFailed);
  Finish(code);
}

void InstallFailureHandlers() {
  std::set_new_handler(OnNoMemory);
  PlatformInstallBreakHandlers();
}
