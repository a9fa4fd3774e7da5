// Shared ground of every module, in six topics: counted and zero-terminated strings with the
// small text and number helpers; the one global Options record; the arena that holds the
// document tree; file names on a case-sensitive file system; code page 437 as Unicode; buffered
// files and the two ways a run ends. The console channel (Console.h) and the 16-byte moves
// (Moves.h) have headers of their own.
// In: nothing of the other modules. Out: the helpers below. Owns: the arena's region and the
// ending hook. Every helper that folds letter case folds only a to z onto A to Z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/Platform.h"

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
std::string UpperText(std::string_view text);
/// True when both texts are equal once a to z are folded onto A to Z.
bool EqualFolded(std::string_view a, std::string_view b);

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
  bool TodaysHtml = false;  // -e: the page is read as the HTML of today's web
  bool Utf8Out = false;     // -8: what is written is UTF-8, not code page 437
  bool TextToStdout = false;  // -s, or the source "-": the text goes to standard output
  bool SourceIsStdin = false;  // the source "-" names no entry: standard input is read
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
/// Gives every record back; only tests and the fuzzer call it, between documents.
void ArenaReset();
/// Makes `size` bytes from the arena's free space on usable without handing them out.
void ArenaRoom(size_t size);
/// The memory a reference other than 0 stands for.
inline char* ArenaAtNonNull(ArenaRef ref) { return ArenaBase + size_t{ref} * ArenaAlignment; }
/// The memory a reference stands for; null for reference 0.
inline char* ArenaAt(ArenaRef ref) { return ref == 0 ? nullptr : ArenaAtNonNull(ref); }
/// The reference of arena memory that is not null.
inline ArenaRef RefOfNonNull(const void* p) {
  return static_cast<ArenaRef>(static_cast<size_t>(static_cast<const char*>(p) - ArenaBase) / ArenaAlignment);
}
/// The reference of arena memory; 0 for null.
inline ArenaRef RefOf(const void* p) { return p == nullptr ? 0 : RefOfNonNull(p); }

// ---------------------------------------------------------------------------------------------
// File names. Names arrive upper-cased (or as typed); on a case-sensitive file system each
// component is resolved to an entry equal to it, else to its upper-cased spelling, else to one
// equal when a to z are folded, else kept. A directory on the way that cannot be opened or
// listed is a run-time failure ("looking up NAME"), after one try of the all-lower-case
// spelling where it may be searched but not read.

/// The name as the file system should see it, each component resolved as above.
std::string ResolveName(std::string_view name);
/// True when a directory search for the name finds any entry (files of every kind and
/// directories); "?" and "*" in the last component match as a shell does, with folded case.
bool FileExists(std::string_view name);
/// True when both names resolve to the same existing file.
bool SameFile(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------------------------
// Code page 437: the program's characters are its bytes; under -8 the bytes above 127 leave as
// the UTF-8 of the characters code page 437 puts there, and the window draws them so.

/// The Unicode characters of the bytes 128 to 255 (Cp437High[b - 128]); all below U+10000.
extern const char16_t Cp437High[128];
/// Writes the bytes as UTF-8 to `to`, which holds 3 * length bytes: a byte below 128 as it is,
/// one above 127 as its character (two or three bytes). Returns the bytes written.
size_t EncodeCp437Utf8(const char* from, size_t length, char* to);

// ---------------------------------------------------------------------------------------------
// Buffered files: the output file and the standard-output channel write through this.

// 256 KB: a 100 MB output in 400 writes.
#ifdef BREVANT_OUT_BUFFER  // the fuzz build: a small buffer, so that writes go on behind
inline constexpr size_t OutBufferSize = BREVANT_OUT_BUFFER;
#else
inline constexpr size_t OutBufferSize = size_t{1} << 18;
#endif

// A file written through one buffer; every failure ends the run through RunTimeFailure.
struct OutFile {
  FileHandle Fd = NoFile;  // the descriptor (a HANDLE on Windows)
  std::string Place;  // names the file in failure reports
  bool IsConsole = false;
  bool Utf8 = false;      // -8: the buffer's bytes leave as EncodeCp437Utf8 makes them
  bool Borrowed = false;  // a standard handle: closing only flushes it; EPIPE ends quietly
  void (*Sink)(std::string_view bytes) = nullptr;  // takes the bytes in place of Fd
  uint32_t Used = 0;
  char Buffer[OutBufferSize];
};

/// Creates (or replaces) the named file for writing; a failure ends the run through
/// RunTimeFailure.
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
/// Counts the `length` bytes written at ReserveOut's place as the file's.
inline void CommitOut(OutFile& file, size_t length) { file.Used += static_cast<uint32_t>(length); }
/// Flushes and closes the file (a borrowed one or a sink is only flushed).
void CloseOutFile(OutFile& file);

// ---------------------------------------------------------------------------------------------
// Endings. Every ending the program decides on goes through EndProgram; every failure of an
// input/output operation or of the heap goes through RunTimeFailure.

/// The exit statuses the program decides on.
enum : int { ExitNormal = 0, ExitError = 1, ExitBreak = 255 };
/// Failure numbers that are not the system's error codes.
enum : int { FailShortWrite = PlatformShortWrite, FailNoMemory = PlatformNoMemory };

/// Ends the run with the status: the console channel finishes first (the window may wait).
[[noreturn]] void EndProgram(int status);
/// Ends at once with the failure's number and no report: a reader of standard output that
/// went away (EPIPE) stopped the text on purpose.
[[noreturn]] void QuietFailure(int code);
/// Reports "Runtime error NNN at PLACE (REASON)." and ends at once with status NNN: REASON
/// is the system's text for NNN, "disk full" for 101, "out of memory" for 203. When the
/// console itself failed the report goes to standard error.
[[noreturn]] void RunTimeFailure(int code, std::string_view place, bool consoleFailed = false);
/// Routes heap exhaustion to RunTimeFailure, a break to status 255; ignores SIGPIPE.
void InstallFailureHandlers();

/// A test build or fuzzer can take over the last step of both endings; the hook must not
/// return (it jumps back into the harness). Null restores the real exit.
using EndHook = void (*)(int status);
void SetEndHook(EndHook hook);
