// File names on a case-sensitive file system (POSIX). A name is first looked up whole, as it comes;
// only when that fails is it resolved one component at a time, from a descriptor of the
// directory reached so far, so that each component costs its own length and no path is looked
// up again from its start: the component as it comes wins, then its upper-cased spelling (one
// lookup each), then the first entry of one listing of the directory that differs from it only
// in the case of a to z. A component found nowhere, and everything after it, stay as written
// (so a new file gets the spelling it was named with).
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

// Each entry of the directory `dir` until `take` accepts one; false when none does or the
// directory cannot be listed.
template <typename Take>
bool ListDirectory(int dir, Take take) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  bool hit = false;
  while (const dirent* e = ::readdir(d)) {
    if (take(e->d_name)) {
      hit = true;
      break;
    }
  }
  ::closedir(d);
  return hit;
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
// `typedMissing`: the component as it comes is known not to exist there.
bool FindEntry(int dir, const std::string& component, bool typedMissing, std::string& found) {
  if (!typedMissing && EntryExists(dir, component.c_str())) {
    found = component;
    return true;
  }
  found = UpperText(component);
  if (found != component && EntryExists(dir, found.c_str())) return true;
  return ListDirectory(dir, [&](const char* entry) {
    if (!EqualFolded(entry, component)) return false;
    found = entry;
    return true;
  });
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
        } else if (!FindEntry(dir, component, last && asTyped && wholeMissing, found)) {
          found = component;
          ::close(dir);
          dir = -1;
        }
        asTyped = asTyped && found == component;
        out += found;
        if (dir >= 0 && slash < end) {
          const int next = ::openat(dir, found.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
    hit = ListDirectory(dir, [&](const char* entry) { return WildMatch(last, entry); });
  } else {
    std::string found;
    hit = FindEntry(dir, last, missing && prefix == name.substr(0, start), found);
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
