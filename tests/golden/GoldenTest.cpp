// Golden cases: each folder of tests/golden is one run of the real program.
//   case    first line "# why the case exists", then one command-line argument per line; a
//           line "#posix-only: why" among them is no argument but marks a case whose rule
//           holds on POSIX only (names that differ in case alone or are bytes, "//" paths,
//           errno's numbers)
//   in/     files copied into a fresh temporary directory, the run's working directory
//   stdin   the bytes the run reads on standard input (none when absent: /dev/null)
//   stdout  the exact bytes expected on standard output
//   stderr  the exact bytes expected on standard error (none when absent)
//   status  the expected exit status
//   out/    the exact bytes of every file the run creates or changes (none when absent)
// BREVANT_UPDATE_GOLDEN=1 rewrites stdout, stderr, status and out/ from what the run produced.
// BREVANT_GOLDEN_EXE runs another executable (brevantw without a display, say).
// BREVANT_GOLDEN_PLATFORM=windows (brevant.exe under Wine): a case marked posix-only is
// reported skipped, with its reason.
// "@DIR@" in an argument stands for the absolute path of the working directory; in standard
// output that path, upper-cased as the program shows names, is written "@DIR@".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every regular file below `root`, by relative path, with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(BREVANT_GOLDEN_DIR))
    if (entry.is_directory() && fs::exists(entry.path() / "case"))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every `from` in the text replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

constexpr std::string_view PosixOnlyMarker = "#posix-only:";

// Arguments: the lines of `case` after the first, "@DIR@" standing for `work`; the marker
// line is none of them.
std::vector<std::string> CaseArguments(const fs::path& dir, const fs::path& work) {
  std::istringstream in(ReadFile(dir / "case"));
  std::vector<std::string> args;
  std::string line;
  std::getline(in, line);  // why the case exists
  while (std::getline(in, line))
    if (!line.starts_with(PosixOnlyMarker)) args.push_back(ReplaceAll(line, "@DIR@", work.string()));
  return args;
}

// The reason of a case marked posix-only; empty when it is not marked.
std::string PosixOnlyReason(const fs::path& dir) {
  std::istringstream in(ReadFile(dir / "case"));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line))
    if (line.starts_with(PosixOnlyMarker)) {
      const std::string reason = line.substr(PosixOnlyMarker.size());
      return reason.empty() ? std::string("(no reason given)") : reason;
    }
  return {};
}

// The working directory as the program shows it: a to z upper-cased.
std::string ShownName(const fs::path& work) {
  std::string name = work.string();
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return name;
}

struct RunResult {
  std::string Stdout;
  std::string Stderr;
  int Status = -1;
};

// brevantw without a display says so first on standard error; that line is not the case's.
std::string WithoutDisplayNotice(const std::string& err) {
  const std::string notice = ": no display to open; writing to standard output\n";
  const size_t end = err.find('\n');
  if (end == std::string::npos || end + 1 < notice.size() ||
      err.compare(end + 1 - notice.size(), notice.size(), notice) != 0)
    return err;
  return err.substr(end + 1);
}

RunResult RunProgramIn(const std::string& exe, const std::vector<std::string>& args, const fs::path& cwd,
                       const fs::path& stdinPath) {
  const fs::path outPath = cwd.parent_path() / (cwd.filename().string() + ".stdout");
  const fs::path errPath = cwd.parent_path() / (cwd.filename().string() + ".stderr");
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open(stdinPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    alarm(60);  // a hung run fails the case instead of the whole suite
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  RunResult result;
  result.Status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.Stdout = ReadFile(outPath);
  result.Stderr = WithoutDisplayNotice(ReadFile(errPath));
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

// Shows control bytes so that a CR LF difference is visible in the failure message.
std::string Visible(const std::string& bytes) {
  std::string s;
  for (unsigned char c : bytes) {
    if (c == '\n') s += "\\n\n";
    else if (c == '\r') s += "\\r";
    else if (c < 32 || c > 126) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    } else s += static_cast<char>(c);
  }
  return s;
}

void CheckCase(const std::string& caseName) {
  const fs::path dir = fs::path(BREVANT_GOLDEN_DIR) / caseName;
  const char* exeOverride = std::getenv("BREVANT_GOLDEN_EXE");
  const std::string exe = exeOverride != nullptr ? exeOverride : BREVANT_EXE;
  const bool update = std::getenv("BREVANT_UPDATE_GOLDEN") != nullptr;
  const char* platform = std::getenv("BREVANT_GOLDEN_PLATFORM");
  if (platform != nullptr && std::string_view(platform) == "windows") {
    const std::string reason = PosixOnlyReason(dir);
    if (!reason.empty()) GTEST_SKIP() << "POSIX only:" << reason;
  }

  char tmpl[] = "/tmp/brevant-golden-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path work = fs::path(tmpl) / "run";
  fs::create_directories(work);
  if (fs::exists(dir / "in")) fs::copy(dir / "in", work, fs::copy_options::recursive);
  const auto before = Snapshot(work);

  const fs::path stdinPath = fs::exists(dir / "stdin") ? dir / "stdin" : fs::path("/dev/null");
  RunResult result = RunProgramIn(exe, CaseArguments(dir, work), work, stdinPath);
  result.Stdout = ReplaceAll(result.Stdout, ShownName(work), "@DIR@");
  result.Stderr = ReplaceAll(result.Stderr, ShownName(work), "@DIR@");

  std::map<std::string, std::string> created;
  for (const auto& [name, bytes] : Snapshot(work)) {
    auto it = before.find(name);
    if (it == before.end() || it->second != bytes) created[name] = bytes;
  }

  if (update) {
    WriteFile(dir / "stdout", result.Stdout);
    if (!result.Stderr.empty()) {
      WriteFile(dir / "stderr", result.Stderr);
    } else {
      fs::remove(dir / "stderr");
    }
    WriteFile(dir / "status", std::to_string(result.Status) + "\n");
    fs::remove_all(dir / "out");
    for (const auto& [name, bytes] : created) WriteFile(dir / "out" / name, bytes);
  } else {
    EXPECT_EQ(Visible(result.Stdout), Visible(ReadFile(dir / "stdout"))) << "standard output";
    EXPECT_EQ(Visible(result.Stderr), Visible(ReadFile(dir / "stderr"))) << "standard error";
    EXPECT_EQ(result.Status, std::stoi(ReadFile(dir / "status"))) << "exit status";
    const auto expected = Snapshot(dir / "out");
    for (const auto& [name, bytes] : expected) {
      auto it = created.find(name);
      if (it == created.end()) {
        ADD_FAILURE() << "expected file not created: " << name;
      } else {
        EXPECT_EQ(Visible(it->second), Visible(bytes)) << "file " << name;
      }
    }
    for (const auto& [name, bytes] : created)
      if (expected.find(name) == expected.end()) ADD_FAILURE() << "unexpected file: " << name;
  }
  fs::remove_all(tmpl);
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, Matches) { CheckCase(GetParam()); }

std::string CaseTestName(const ::testing::TestParamInfo<std::string>& param) {
  std::string name = param.param;
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
      '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(CaseNames()), CaseTestName);

}  // namespace
