// File names on Windows: the file system's own lookup already folds the case of letters, so a
// name is used as it comes; "?" and "*" are matched by the directory search itself. A file's
// identity is its volume's serial number and its index there (the C runtime's st_ino is 0).
// A search that fails for another reason than a name found nowhere (a folder that may not be
// read, say) is a run-time failure, as on POSIX.
#include "common/Common.h"

#include <windows.h>

namespace {

struct FileIdentity {
  DWORD Volume = 0;
  DWORD IndexHigh = 0;
  DWORD IndexLow = 0;
};

bool IdentityOf(std::string_view name, FileIdentity& id) {
  const std::string path(name);
  // No access asked: only the attributes are read. A directory opens with backup semantics.
  const HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  id.Volume = info.dwVolumeSerialNumber;
  id.IndexHigh = info.nFileIndexHigh;
  id.IndexLow = info.nFileIndexLow;
  return true;
}

}  // namespace

std::string ResolveName(std::string_view name) { return std::string(name); }

bool FileExists(std::string_view name) {
  const size_t separator = name.find_last_of("/\\:");
  if (name.substr(separator == std::string_view::npos ? 0 : separator + 1).empty()) return false;
  const std::string path(name);
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(path.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_NO_MORE_FILES ||
        code == ERROR_INVALID_NAME || code == ERROR_BAD_PATHNAME || code == ERROR_DIRECTORY ||
        code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME || code == ERROR_NOT_READY)
      return false;  // nothing there by that name
    RunTimeFailure(PlatformFailureCode(static_cast<int>(code)), "looking up " + path);
  }
  FindClose(search);
  return true;
}

bool SameFile(std::string_view a, std::string_view b) {
  FileIdentity ia, ib;
  if (!IdentityOf(a, ia) || !IdentityOf(b, ib)) return false;
  return ia.Volume == ib.Volume && ia.IndexHigh == ib.IndexHigh && ia.IndexLow == ib.IndexLow;
}
