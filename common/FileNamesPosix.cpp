// File names on a case-sensitive file system (POSIX). A name is first looked up whole, as it comes;
// only when that fails is it resolved one component at a time, from a descriptor of the
// directory reached so far, so that each component costs its own length and no path is looked
// up again from its start: the component as it comes wins, then its upper-cased spelling (one
// lookup each), then the first entry of one listing of the directory that differs from it only
// in the case of a to z. A component found nowhere, and everything after it, stay as written
// (so a new file gets the spelling it was named with).
// A directory that cannot be opened or listed (no descriptor left, no permission) says nothing
// of what it holds: that is a run-time failure, never a missing file. A directory that may be
// searched but not listed (mode 711) is asked for the all-lower-case spelling before that.
#include "common/Common.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

bool EntryExists(int dir, const char* entry) {
  struct stat st;
  return ::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The run-time failure of a lookup that could not see into a directory: `name` is the whole
// name being looked up, as it came.
[[noreturn]] void LookupFailed(int err, std::string_view name) {
  const int code = PlatformFailureCode(err);  // before building the text can touch errno
  RunTimeFailure(code, "looking up " + std::string(name));
}

// What one listing of a directory came to.
enum class Listing : uint8_t { Hit, None, Refused };

// Each entry of the directory `dir` until `accepts` accepts one. Refused, with errno kept, when
// the directory cannot be opened or read to its end.
template <typename Accepts>
Listing ListDirectory(int dir, Accepts accepts) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Listing::Refused;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return Listing::Refused;
  }
  Listing result = Listing::None;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) result = Listing::Refused;
      break;
    }
    if (accepts(e->d_name)) {
      result = Listing::Hit;
      break;
    }
  }
  const int err = errno;
  ::closedir(d);
  errno = err;
  return result;
}

// The text with A to Z turned into a to z.
std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return lower;
}

// Shell-style matching of "?" and "*" within one component, letters folded.
bool WildMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The spelling of `component` in the directory `dir`, as above; false when there is none.
// `typedMissing`: the component as it comes is known not to exist there. `name`: the whole
// name, for the failure report of a directory that cannot be listed.
bool FindEntry(int dir, const std::string& component, bool typedMissing, std::string& found,
               std::string_view name) {
  if (!typedMissing && EntryExists(dir, component.c_str())) {
    found = component;
    return true;
  }
  found = UpperText(component);
  if (found != component && EntryExists(dir, found.c_str())) return true;
  const Listing listed = ListDirectory(dir, [&](const char* entry) {
    if (!EqualFolded(entry, component)) return false;
    found = entry;
    return true;
  });
  if (listed != Listing::Refused) return listed == Listing::Hit;
  const int err = errno;
  if (err == EACCES) {
    // Searchable but not readable: the usual lower-case spelling may still be there.
    found = LowerText(component);
    if (found != component && EntryExists(dir, found.c_str())) return true;
  }
  LookupFailed(err, name);
}

// A descriptor of the directory `entry` of `dir`, or -1 when the entry is no directory to
// enter (a file, a dangling link or a loop of links); any other failure is fatal.
int EnterDirectory(int dir, const char* entry, std::string_view name) {
  const int next = ::openat(dir, entry, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (next < 0 && errno != ENOTDIR && errno != ENOENT && errno != ELOOP) LookupFailed(errno, name);
  return next;
}

// Resolves the components of name[0, end) onto `out` and returns a descriptor of the
// directory they lead to (the caller closes it), or -1 when they lead to none. `wholeMissing`:
// the whole name, looked up as it comes, does not exist (ENOENT), so that when every component
// before its last was found as it comes, the last one is not there as it comes.
int ResolveComponents(std::string_view name, size_t end, bool wholeMissing, std::string& out) {
  size_t pos = 0;
  const bool absolute = end > 0 && name[0] == '/';
  if (absolute) {
    out.push_back('/');  // not out = "/": GCC 12 at -O3 warns falsely (-Wrestrict)
    pos = 1;
  }
  int dir = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) LookupFailed(errno, name);
  bool asTyped = true;
  std::string component, found;
  while (pos < end) {
    size_t slash = name.find('/', pos);
    if (slash == std::string_view::npos || slash > end) slash = end;
    component.assign(name.substr(pos, slash - pos));
    if (!component.empty()) {
      if (dir < 0) {
        out += component;  // below a component found nowhere, or not a directory
      } else {
        const bool last = slash == name.size();
        if (component == "." || component == "..") {
          found = component;
        } else if (!FindEntry(dir, component, last && asTyped && wholeMissing, found, name)) {
          found = component;
          ::close(dir);
          dir = -1;
        }
        asTyped = asTyped && found == component;
        out += found;
        if (dir >= 0 && slash < end) {
          const int next = EnterDirectory(dir, found.c_str(), name);
          ::close(dir);
          dir = next;
        }
      }
    }
    if (slash < end) out += '/';
    pos = slash + 1;
  }
  return dir;
}

// The whole name looked up as it comes; `missing` is set when it does not exist.
bool ExistsWhole(std::string_view name, bool& missing) {
  const std::string path(name);
  if (Exists(path.c_str())) return true;
  missing = errno == ENOENT;
  return false;
}

}  // namespace

std::string ResolveName(std::string_view name) {
  bool missing = false;
  if (name.empty() || ExistsWhole(name, missing)) return std::string(name);
  std::string out;
  out.reserve(name.size());
  const int dir = ResolveComponents(name, name.size(), missing, out);
  if (dir >= 0) ::close(dir);
  return out;
}

bool FileExists(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string last(name.substr(start));
  if (last.empty()) return false;
  const bool wild = last.find_first_of("?*") != std::string::npos;
  bool missing = false;
  if (!wild && ExistsWhole(name, missing)) return true;
  std::string prefix;
  prefix.reserve(name.size());
  const int dir = ResolveComponents(name, start, false, prefix);
  if (dir < 0) return false;
  bool hit;
  if (wild) {
    const Listing listed = ListDirectory(dir, [&](const char* entry) { return WildMatch(last, entry); });
    if (listed == Listing::Refused) LookupFailed(errno, name);
    hit = listed == Listing::Hit;
  } else {
    std::string found;
    hit = FindEntry(dir, last, missing && prefix == name.substr(0, start), found, name);
  }
  ::close(dir);
  return hit;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  if (::stat(ResolveName(a).c_str(), &sa) != 0) return false;
  if (::stat(ResolveName(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
