// Upper-cased file names on a case-sensitive file system. A name is resolved one component at
// a time: an entry spelled exactly so wins, then one that differs only in the case of a to z,
// and otherwise the component stays as written (so a new file gets the upper-cased spelling).
#include "common/Common.h"

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The directory to list for entries below `prefix` ("" means the current directory).
std::string DirOf(const std::string& prefix) { return prefix.empty() ? "." : prefix; }

// Finds an entry of `dir` equal to `component` when a to z are folded.
bool FindFolded(const std::string& dir, std::string_view component, std::string& found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return false;
  bool hit = false;
  while (const dirent* e = ::readdir(d)) {
    if (EqualFolded(e->d_name, component)) {
      found = e->d_name;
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

// Resolves every component of `name` up to `end` (exclusive) and returns the resolved prefix.
std::string ResolvePrefix(std::string_view name, size_t end) {
  std::string out;
  size_t pos = 0;
  if (end > 0 && name[0] == '/') {
    out.push_back('/');  // not out = "/": GCC 12 at -O3 warns falsely (-Wrestrict)
    pos = 1;
  }
  while (pos < end) {
    size_t slash = name.find('/', pos);
    if (slash == std::string_view::npos || slash > end) slash = end;
    const std::string_view component = name.substr(pos, slash - pos);
    if (!component.empty()) {
      std::string candidate = out + std::string(component);
      if (component != "." && component != ".." && !Exists(candidate)) {
        std::string found;
        if (FindFolded(DirOf(out), component, found)) candidate = out + found;
      }
      out = std::move(candidate);
    }
    if (slash < end) out += '/';
    pos = slash + 1;
  }
  return out;
}

}  // namespace

std::string ResolveName(std::string_view name) { return ResolvePrefix(name, name.size()); }

bool FileExists(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view last = name.substr(start);
  if (last.empty()) return false;
  const std::string dir = ResolvePrefix(name, start);
  DIR* d = ::opendir(DirOf(dir).c_str());
  if (d == nullptr) return false;
  bool hit = false;
  while (const dirent* e = ::readdir(d)) {
    if (WildMatch(last, e->d_name)) {
      hit = true;
      break;
    }
  }
  ::closedir(d);
  return hit;
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  if (::stat(ResolveName(a).c_str(), &sa) != 0) return false;
  if (::stat(ResolveName(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
