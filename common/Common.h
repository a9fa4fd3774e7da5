// Shared ground of every module: counted and zero-terminated strings, the small text and
// number helpers, the one global Options record, the arena that holds the document tree,
// file names on a case-sensitive file system, buffered files, workers (threads that take jobs
// one at a time), and the two ways a run ends.
// In: nothing of the other modules. Out: the helpers below. Owns: the arena's region, the
// console channel (whose implementation is chosen at link time) and the ending hook.
// Every helper that folds letter case folds only a to z onto A to Z.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Strings

/// A counted string of at most 255 characters; building a longer text cuts it to 255.
struct Str255 {
  uint8_t Len = 0;
  char Chars[255];
};

/// A zero-terminated text; the tree's texts are CTexts that live in the arena.
using CText = const char*;

/// Makes a Str255 from a text, cut to 255 characters.
Str255 MakeStr255(std::string_view text);
/// The characters of a Str255.
inline std::string_view View(const Str255& s) { return {s.Chars, s.Len}; }
/// Appends a text to a Str255, cutting what goes past 255 characters.
void Append(Str255& s, std::string_view text);

/// The letter a to z as A to Z; every other byte unchanged.
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
/// The text with a to z turned into A to Z; bytes above 127 are left alone.
Str255 UpperText(const Str255& text);
/// The same folding for a text of any length (command-line arguments are not cut).
std::string UpperText(std::string_view text);
/// True when both texts are equal once a to z are folded onto A to Z.
bool EqualFolded(std::string_view a, std::string_view b);

/// The larger of two signed 32-bit numbers.
int32_t MaxLong(int32_t a, int32_t b);
/// The text cut to the width, or followed by blanks up to it.
Str255 PadRight(const Str255& text, uint8_t width);
/// Decimal text of a signed number: "-" before negatives, no leading zeros, no fill.
Str255 IntToText(int32_t value);

// ---------------------------------------------------------------------------------------------
// Options: filled once by the driver from the command line, read by everyone after that.

struct OptionSet {
  uint16_t LeftMargin = 0;
  uint16_t RightMargin = 79;
  std::string SourceName;  // upper-cased; file names are never cut
  bool DumpTree = false;
  bool CloseWindow = false;
  bool FullUrlsOnly = false;
  bool ListUrls = false;
  bool WriteOutput = true;
  bool TagStats = false;
  bool NoHighAscii = false;
  bool RowDividers = true;
};

/// The one options record of the run.
extern OptionSet Options;

// ---------------------------------------------------------------------------------------------
// Arena: the tree, its texts and its parameter records are never freed, so they come from one
// reserved region of address space, committed as it fills. Records refer to each other by
// 32-bit references (the offset in 4-byte units), half the size of a pointer; reference 0 is
// null. The region holds up to 16 GB; a request past what it (or the system) can give is
// fatal (203).

/// A reference to a record or text in the arena; 0 stands for none.
using ArenaRef = uint32_t;
/// Every arena record and text starts on a multiple of this.
inline constexpr size_t ArenaAlignment = 4;
/// The start of the region (null until the first request).
extern char* ArenaBase;

/// The committed part of the region not yet handed out, where ArenaAlloc takes from.
struct ArenaSpace {
  char* Next = nullptr;
  char* Limit = nullptr;
};
/// The arena's free space.
extern ArenaSpace ArenaFree;
/// ArenaAlloc when the free space is too small: reserves or commits more, or fails (203).
void* ArenaGrow(size_t size);
/// Memory for `size` bytes, aligned to ArenaAlignment (the tree's records hold nothing wider
/// than 32 bits); a request that cannot be met is fatal (203).
inline void* ArenaAlloc(size_t size) {
  const size_t need = (size + ArenaAlignment - 1) & ~(ArenaAlignment - 1);
  if (need < size || need > static_cast<size_t>(ArenaFree.Limit - ArenaFree.Next)) return ArenaGrow(size);
  char* p = ArenaFree.Next;
  ArenaFree.Next = p + need;
  return p;
}
/// A zero-terminated copy of the text in the arena.
CText ArenaText(const char* text, size_t length);
/// Gives every record back; only tests and the fuzzer call it, between documents.
void ArenaReset();
/// Bytes handed out by the arena since the last reset (for benchmarks).
size_t ArenaBytesUsed();
/// How far the arena has handed out space, as an address: set at each step of the free space
/// (a huge page), for a thread that reads records behind the one that makes them.
extern std::atomic<const char*> ArenaHandedOut;
/// The memory a reference stands for; null for reference 0.
inline char* ArenaAt(ArenaRef ref) {
  return ref == 0 ? nullptr : ArenaBase + size_t{ref} * ArenaAlignment;
}
/// The reference of arena memory; 0 for null.
inline ArenaRef RefOf(const void* p) {
  return p == nullptr ? 0
                      : static_cast<ArenaRef>(static_cast<size_t>(static_cast<const char*>(p) - ArenaBase) /
                                              ArenaAlignment);
}

// ---------------------------------------------------------------------------------------------
// File names. Names arrive upper-cased (or as typed); on a case-sensitive file system each
// component is resolved to an entry equal to it, else to its upper-cased spelling, else to one
// equal when a to z are folded, else kept.

/// The name as the file system should see it, each component resolved as above.
std::string ResolveName(std::string_view name);
/// True when a directory search for the name finds any entry (files of every kind and
/// directories); "?" and "*" in the last component match as a shell does, with folded case.
bool FileExists(std::string_view name);
/// True when both names resolve to the same existing file.
bool SameFile(std::string_view a, std::string_view b);

/// The state each thread keeps writing starts on a line of its own (two lines: the processor
/// fetches them in pairs), so that no other thread's reads of nearby state make it bounce
/// between caches.
inline constexpr size_t CacheLine = 128;

// ---------------------------------------------------------------------------------------------
// Workers: a second thread that does one job at a time for this one, so that copies in and
// out of the file cache and the zeroing of fresh memory overlap the conversion. The job's
// fields live in the caller's module state; a handoff passes them over and back, the atomic's
// release and acquire making them visible.

struct Handoff {
  std::atomic<uint32_t> Phase{0};  // 0 idle, 1 asked for, 2 done
};
/// Starts a detached thread running `loop`; false when the system would not make one.
bool StartWorker(void* (*loop)(void*));
/// This thread: the job's fields are set; the worker may take them.
void HandoffAsk(Handoff& h);
/// This thread: waits until the worker has done the job asked for.
void HandoffAwait(Handoff& h);
/// This thread: whether the worker has done the job asked for (HandoffAwait still follows).
bool HandoffDoneYet(const Handoff& h);
/// The worker: waits until a job is asked for.
void HandoffTake(Handoff& h);
/// The worker: the job is done and its results are set.
void HandoffDone(Handoff& h);

// ---------------------------------------------------------------------------------------------
// Buffered files: the output file and the standard-output channel write through this.

// 256 KB: a 100 MB output in 400 writes, and the buffer still fits the processor's cache.
#ifdef BREVANT_OUT_BUFFER  // the fuzz build: a small buffer, so that writes go on behind
inline constexpr size_t OutBufferSize = BREVANT_OUT_BUFFER;
#else
inline constexpr size_t OutBufferSize = size_t{1} << 18;
#endif

// The output file is written behind: a full buffer goes to a second thread to write while the
// other one fills, in order, one write in flight at a time. A failed write is reported at the
// next flush or at the close, which is before any later byte is written, so the file ends the
// same. The console writes at once.
struct OutFile {
  int Fd = -1;
  std::string Place;  // names the file in failure reports
  bool IsConsole = false;
  // A quiet file (a temporary one) keeps its first failure here instead of reporting it, and
  // drops whatever comes after.
  bool Quiet = false;
  int QuietFailure = 0;
  bool CopyByHand = false;  // copies into it go through the buffer (the kernel refused)
  bool WriteInFlight = false;  // a full buffer of it is with the write-behind worker
  uint64_t Flushed = 0;        // bytes of a temporary file passed on from its buffer
  uint32_t Used = 0;
  char* Buffer = Store[0];  // the buffer being filled, one of Store
  char Store[2][OutBufferSize];
};

/// Creates (or replaces) the named file for writing; failure is fatal by the run-time rule.
void CreateOutFile(OutFile& file, std::string_view name);
/// WriteOut when the bytes do not fit the buffer: writes it out first.
void WriteOutLarge(OutFile& file, const char* data, size_t length);
/// Puts bytes into the file's buffer, writing it out as it fills.
inline void WriteOut(OutFile& file, const char* data, size_t length) {
  if (length > OutBufferSize - file.Used) {
    WriteOutLarge(file, data, length);
    return;
  }
  std::memcpy(file.Buffer + file.Used, data, length);
  file.Used += static_cast<uint32_t>(length);
}
/// Writes what the buffer holds.
void FlushOut(OutFile& file);
/// Room for `length` bytes (at most the buffer's size) at the end of the buffer, flushing it
/// first when needed; CommitOut then says how many of them were filled.
inline char* ReserveOut(OutFile& file, size_t length) {
  if (length > OutBufferSize - file.Used) FlushOut(file);
  return file.Buffer + file.Used;
}
/// Takes `length` bytes written at ReserveOut's place into the file.
inline void CommitOut(OutFile& file, size_t length) { file.Used += static_cast<uint32_t>(length); }
/// Flushes and closes the file.
void CloseOutFile(OutFile& file);
/// Opens a quiet, unnamed temporary file in the directory where the named file would be
/// created; false when the file system will not make one.
bool OpenTempOutFile(OutFile& file, std::string_view nearName);
/// Writes out what the quiet file holds; its first failure, or 0. It stays open.
int FinishTempOutFile(OutFile& file);
/// Appends the bytes of the open file `from`, from `*done` up to its present end, to the file
/// (written so far by this alone); `*done` moves on. False when a copy failed, with what it
/// copied left in the file.
bool CopyIntoOutFile(OutFile& file, int from, uint64_t* done);
/// Writes the bytes of the open file `from`, from `*done` to its present end, through
/// ConsoleWrite in pieces of `buffer` (OutBufferSize bytes); a failure to read it is fatal.
void WriteFileToConsole(int from, char* buffer, uint64_t* done);
/// The same to the file's descriptor, in the kernel, after what its buffer holds; false when
/// the kernel cannot do it for these two (then the file's CopyByHand is set).
bool SendFileToOutFile(OutFile& file, int from, uint64_t* done);

// ---------------------------------------------------------------------------------------------
// Endings. Every ending the program decides on goes through EndProgram; every failure of an
// input/output operation or of the heap goes through RunTimeFailure.

/// The exit statuses the program decides on.
enum : int { ExitNormal = 0, ExitError = 1, ExitBreak = 255 };
/// Failure numbers that are not the system's error codes.
enum : int { FailShortWrite = 101, FailNoMemory = 203 };

/// Ends the run with the status: the console channel finishes first (the window may wait).
[[noreturn]] void EndProgram(int status);
/// Reports "Runtime error NNN at PLACE." and ends at once with status NNN; when the console
/// itself failed the report goes to standard error.
[[noreturn]] void RunTimeFailure(int code, std::string_view place, bool consoleFailed = false);
/// The failure number for a failed system call's errno (ENOSPC counts as a short write).
int FailureCode(int err);
/// Routes heap exhaustion to RunTimeFailure, a break to status 255; ignores SIGPIPE.
void InstallFailureHandlers();

/// A test build or fuzzer can take over the last step of both endings; the hook must not
/// return (it jumps back into the harness). Null restores the real exit.
using EndHook = void (*)(int status);
void SetEndHook(EndHook hook);
/// Work of the run's own on other threads that every ending stops first (the render while
/// loading); null for none.
void SetEndingCleanup(void (*cleanup)());

// ---------------------------------------------------------------------------------------------
// Console channel. One set of operations with two implementations chosen at link time:
// standard output for brevant, the console window for brevantw.

/// Opens the channel (brevant checks its standard handles here).
void ConsoleOpen();
/// Writes bytes as they are.
void ConsoleWrite(std::string_view text);
/// Writes a line: the text, then 13 and 10.
void ConsoleLine(std::string_view text);
/// Writes the bytes of the open file from `*done` to its present end, as ConsoleWrite would;
/// `*done` moves on. `buffer` (of OutBufferSize bytes) is the caller's to use on the way.
void ConsoleWriteFile(int fd, char* buffer, uint64_t* done);
/// Makes everything written so far visible.
void ConsoleFlush();
/// Called by EndProgram just before the process ends: flush; the window goes inactive and
/// waits for the user to close it.
void ConsoleEnd(int status);
/// The window's done operation: closes the window and ends the program with status 0.
[[noreturn]] void ConsoleDone();
/// Shows the report line of a run-time failure (standard output, or standard error when
/// standard output is what failed; a message box in the window).
void ConsoleReportFailure(std::string_view line, bool consoleFailed);

// The standard-output channel itself, under names of its own: brevant's console channel
// forwards to it, and brevantw falls back on it when there is no display to open.

/// Checks the standard handles and makes standard output the channel.
void StdConsoleOpen();
/// Writes bytes to standard output (buffered).
void StdConsoleWrite(std::string_view text);
/// Writes a line and CR LF to standard output (buffered).
void StdConsoleLine(std::string_view text);
/// ConsoleWriteFile on standard output: in the kernel where it can be (no copy at all to a
/// pipe or a null device), else through the buffer.
void StdConsoleWriteFile(int fd, char* buffer, uint64_t* done);
/// Writes what standard output's buffer holds.
void StdConsoleFlush();
/// Flushes at the end of the run.
void StdConsoleEnd(int status);
/// Ends the run normally.
[[noreturn]] void StdConsoleDone();
/// Writes the report line to standard output, or standard error when that is what failed.
void StdConsoleReportFailure(std::string_view line, bool consoleFailed);
