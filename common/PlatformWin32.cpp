// The system underneath on Windows: VirtualAlloc for the arena, HANDLEs for files, a console
// control handler for a break. Names go through the ANSI functions, in the code page the
// command line arrived in. Failure numbers are GetLastError's codes and FormatMessage gives
// their reasons.
#include "common/Platform.h"

#include <windows.h>

#include <cstdlib>

namespace {

// Transfers are asked for in pieces a DWORD can count; a console, which refused writes much
// past 64 KB before Windows 8, in smaller ones.
constexpr size_t MaxTransfer = size_t{1} << 30;
constexpr size_t MaxConsoleWrite = size_t{32} << 10;

UINT SavedCodePage = 0;  // the console's output code page before the run; 0 when untouched

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

int LastFailure() { return PlatformFailureCode(static_cast<int>(GetLastError())); }

void RestoreCodePage() {
  if (SavedCodePage != 0) SetConsoleOutputCP(SavedCodePage);
  SavedCodePage = 0;
}

BOOL WINAPI OnBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  RestoreCodePage();
  ExitProcess(255);
}

}  // namespace

void* PlatformReserve(size_t size) { return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS); }

void PlatformRelease(void* start, size_t) { VirtualFree(start, 0, MEM_RELEASE); }

bool PlatformCommit(void* start, size_t size) {
  return VirtualAlloc(start, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void PlatformAdviseHuge(void*, size_t) {}

bool PlatformDiscard(void* start, size_t size) {
  // Decommitted pages come back zeroed when committed again.
  VirtualFree(start, size, MEM_DECOMMIT);
  return PlatformCommit(start, size);
}

int PlatformOpenRead(const std::string& name, FileHandle& file) {
  const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  file = reinterpret_cast<FileHandle>(h);
  return h == INVALID_HANDLE_VALUE ? LastFailure() : 0;
}

int PlatformOpenStdin(FileHandle& file) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  file = NoFile;
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  if (!DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return LastFailure();
  file = reinterpret_cast<FileHandle>(copy);
  return 0;
}

int PlatformCreate(const std::string& name, FileHandle& file) {
  const HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  file = reinterpret_cast<FileHandle>(h);
  return h == INVALID_HANDLE_VALUE ? LastFailure() : 0;
}

int PlatformRead(FileHandle file, char* data, size_t length, size_t& got) {
  DWORD n = 0;
  got = 0;
  if (!ReadFile(Handle(file), data, static_cast<DWORD>(length < MaxTransfer ? length : MaxTransfer), &n, nullptr)) {
    // A pipe whose writer has closed it is at its end of file.
    const DWORD code = GetLastError();
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    return PlatformFailureCode(static_cast<int>(code));
  }
  got = n;
  return 0;
}

int PlatformWrite(FileHandle file, const char* data, size_t length, size_t& done) {
  DWORD n = 0;
  done = 0;
  const size_t most = GetFileType(Handle(file)) == FILE_TYPE_CHAR ? MaxConsoleWrite : MaxTransfer;
  if (!WriteFile(Handle(file), data, static_cast<DWORD>(length < most ? length : most), &n, nullptr))
    return LastFailure();
  done = n;
  return 0;
}

int PlatformClose(FileHandle file) { return CloseHandle(Handle(file)) ? 0 : LastFailure(); }

int PlatformFileSize(FileHandle file, bool& isStream, int64_t& size) {
  isStream = true;
  size = 0;
  if (GetFileType(Handle(file)) != FILE_TYPE_DISK) return 0;
  LARGE_INTEGER bytes;
  if (!GetFileSizeEx(Handle(file), &bytes)) return LastFailure();
  isStream = false;
  size = bytes.QuadPart;
  return 0;
}

FileHandle PlatformStdHandle(int which) {
  const DWORD id = which == 0 ? STD_INPUT_HANDLE : which == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
  const HANDLE h = GetStdHandle(id);
  return h == nullptr ? NoFile : reinterpret_cast<FileHandle>(h);
}

int PlatformCheckStdHandle(int which) {
  const FileHandle file = PlatformStdHandle(which);
  if (file == NoFile) return ERROR_INVALID_HANDLE;
  SetLastError(0);
  if (GetFileType(Handle(file)) == FILE_TYPE_UNKNOWN && GetLastError() != 0) return LastFailure();
  return 0;
}

void PlatformConsoleCodePage(bool utf8) {
  // The messages may be on standard error (-s) while the text goes elsewhere, or the other
  // way round: one console behind either is enough.
  DWORD mode = 0;
  const FileHandle out = PlatformStdHandle(1), err = PlatformStdHandle(2);
  if ((out == NoFile || !GetConsoleMode(Handle(out), &mode)) && (err == NoFile || !GetConsoleMode(Handle(err), &mode)))
    return;
  const UINT before = GetConsoleOutputCP();
  if (before == 0) return;
  if (SetConsoleOutputCP(utf8 ? CP_UTF8 : 437) && SavedCodePage == 0) SavedCodePage = before;
}

// A pipe whose reader has closed it: "The pipe is being closed".
const int PlatformBrokenPipe = ERROR_NO_DATA;

int PlatformFailureCode(int code) {
  // GetLastError's code as it is (a process's exit code holds 32 bits); 0, no error set,
  // still reports a failure.
  return code == 0 ? 1 : code;
}

std::string PlatformReason(int code) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason;
  if (n != 0 && text != nullptr) reason.assign(text, n);
  if (text != nullptr) LocalFree(text);
  // The message ends in a full stop and a line break; the report puts its own after the ")".
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' ||
                             reason.back() == '.'))
    reason.pop_back();
  if (reason.empty()) reason = "Unknown error " + std::to_string(code);
  return reason;
}

void PlatformInstallBreakHandlers() {
  // A closed pipe or a full disk already fails the write (ERROR_NO_DATA, ERROR_DISK_FULL).
  SetConsoleCtrlHandler(OnBreak, TRUE);
}

void PlatformExit(int status) {
  RestoreCodePage();
  ExitProcess(static_cast<UINT>(status));
}
