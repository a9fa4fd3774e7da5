// The system underneath: what differs between POSIX and Windows, in one set of calls with one
// source per platform (PlatformPosix.cpp, PlatformWin32.cpp; the build picks one). Names on
// the file system have a pair of their own (FileNamesPosix.cpp, FileNamesWin32.cpp) behind
// Common.h's ResolveName, FileExists and SameFile.
// In: sizes, names, handles and bytes. Out: memory, open files, failure numbers and their
// reasons. Owns: the console's code page for the run (Windows) and the break handler.
// Every call that can fail returns 0 or a failure number: the system's own error code (errno
// on POSIX, GetLastError's code on Windows), which is the number a run-time failure reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------------------------
// Memory: address space reserved without backing, then made usable in steps.

/// Reserves `size` bytes of address space, not yet usable; null when refused.
void* PlatformReserve(size_t size);
/// Gives back a whole reservation made by PlatformReserve (its start and size).
void PlatformRelease(void* start, size_t size);
/// Makes reserved pages usable (reading zero at first); false when the system refuses.
bool PlatformCommit(void* start, size_t size);
/// Asks for large pages behind usable memory; only advice (nothing happens on Windows).
void PlatformAdviseHuge(void* start, size_t size);
/// Gives the pages' contents back to the system; they stay usable and read zero again. False
/// when the system would not give them back usable.
bool PlatformDiscard(void* start, size_t size);

// ---------------------------------------------------------------------------------------------
// Files: a handle is a descriptor on POSIX and a HANDLE on Windows; NoFile is none. Every
// transfer is binary: bytes go through as they are, sizes are 64-bit.

using FileHandle = intptr_t;
inline constexpr FileHandle NoFile = -1;

/// Opens the file of the name (as the file system should see it) for reading.
int PlatformOpenRead(const std::string& name, FileHandle& file);
/// A handle of its own on standard input, for reading it as a file (closed by PlatformClose).
int PlatformOpenStdin(FileHandle& file);
/// Creates the file of the name for writing, or empties it when it exists.
int PlatformCreate(const std::string& name, FileHandle& file);
/// Reads up to `length` bytes; `got` is 0 at the end of the file.
int PlatformRead(FileHandle file, char* data, size_t length, size_t& got);
/// Writes up to `length` bytes, waiting for a slow reader; `done` may fall short (0 means no
/// room: a short write).
int PlatformWrite(FileHandle file, const char* data, size_t length, size_t& done);
/// Closes the handle.
int PlatformClose(FileHandle file);
/// Whether the open file is a stream (a pipe, a device, anything but a plain file: no size to
/// stop at), and a plain file's size.
int PlatformFileSize(FileHandle file, bool& isStream, int64_t& size);

/// The standard handles: 0 input, 1 output, 2 error.
FileHandle PlatformStdHandle(int which);
/// 0 when the standard handle is usable, else the failure number.
int PlatformCheckStdHandle(int which);

/// When standard output or standard error is a console, its output code page becomes 437 (or
/// UTF-8) for the rest of the run; PlatformExit restores it. Nothing to do on POSIX, whose terminals show
/// what they are sent.
void PlatformConsoleCodePage(bool utf8);

// ---------------------------------------------------------------------------------------------
// Failures and the end of the process.

/// Failure numbers of the program's own, whatever the platform.
enum : int { PlatformShortWrite = 101, PlatformNoMemory = 203 };
/// The failure number of a write whose reader has gone away (EPIPE; ERROR_NO_DATA on
/// Windows).
extern const int PlatformBrokenPipe;
/// The failure number for the system's error code (errno, GetLastError): a full disk counts as
/// a short write on POSIX, and the number is what the exit status can hold.
int PlatformFailureCode(int systemError);
/// The system's reason for a failure number the platform gave.
std::string PlatformReason(int code);
/// A break (SIGINT; Ctrl+C or Ctrl+Break on Windows) ends the process at once with status
/// 255; a reader that closes standard output or a file-size limit makes the write fail
/// instead of ending the process unreported.
void PlatformInstallBreakHandlers();
/// Ends the process with the status, at once (no destructors, no buffers of the C library);
/// the console's code page is put back first.
[[noreturn]] void PlatformExit(int status);
