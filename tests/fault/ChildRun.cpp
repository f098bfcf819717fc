/*
 * Starts a program as a child under a prepared environment, limits and privileges, and hands back
 * its exit status and captured output. runSonafexList() does the work in three stages: it prepares
 * strings and capture files, lets the forked child apply the ChildSetup conditions and exec, then
 * polls in the parent until the child is reaped. sparingDescriptors() and faultOn() only build
 * environment entries, which take effect once a caller puts them into ChildSetup::environment.
 * Scratch gives tests, and the capture itself, a temporary folder that lives as long as the
 * object.
 */
#include "ChildRun.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sonafex::fault {

namespace {

constexpr auto kPatience = std::chrono::minutes(5);

// The "=" is part of the match, so setting PATH drops an inherited "PATH=..." but keeps
// "PATHEXT=...".
std::vector<std::string> childEnvironment(const ChildSetup& setup) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : setup.environment) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) entries.push_back(text);
  }
  for (const auto& [name, value] : setup.environment) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers borrow the strings' buffers, so texts must outlive the result and stay unchanged.
// execve() finds the end of each list by the closing null.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildResult runSonafexList(const ChildSetup& setup) {
  const Scratch capture;
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();
  // Files rather than pipes take the output, so a talkative child cannot block on a full pipe
  // while the parent only waits. Close-on-exec drops these descriptors at the exec; the copies
  // dup2() makes on 0, 1 and 2 lack that flag and stay open.
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out < 0 || err < 0 || in < 0) throw std::runtime_error("cannot open the capture files");

  std::vector<std::string> argumentTexts{setup.program.empty() ? std::string(SONAFEX_LIST_PATH)
                                                              : setup.program.string()};
  argumentTexts.insert(argumentTexts.end(), setup.arguments.begin(), setup.arguments.end());
  // Everything that allocates is built before the fork, because the child may not allocate safely
  // between fork and exec.
  std::vector<std::string> environmentTexts = childEnvironment(setup);
  std::vector<char*> argv = pointersTo(argumentTexts);
  std::vector<char*> envp = pointersTo(environmentTexts);
  const std::string folder = setup.workingDirectory.string();

  const pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls from here to the exec.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    // This leaves number 1 free, so a file the program opens later can land on it.
    if (setup.closeStandardOutput) ::close(1);
    int pipeEnds[2];
    // Once both original ends are closed, the child holds the write end as descriptor 1 and no
    // reader exists, so writing there raises SIGPIPE or fails with EPIPE.
    if (setup.brokenStandardOutput &&
        (::pipe(pipeEnds) != 0 || ::dup2(pipeEnds[1], 1) < 0 || ::close(pipeEnds[0]) != 0 || ::close(pipeEnds[1]) != 0))
      ::_exit(126);
    // As a shell starts it, whatever this test program does with the signal.
    ::signal(SIGPIPE, SIG_DFL);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // rmdir() takes only an empty folder. The child has already entered it, so it keeps a working
    // directory that no longer has a name.
    if (setup.removeWorkingDirectory && ::rmdir(folder.c_str()) != 0) ::_exit(126);
    // Root stays root, so the program and its folders stay reachable wherever
    // the build is, but loses the two powers that let it ignore file modes;
    // dropped from the bounding set, they do not come back at the exec.
    if (setup.fileModesBind && ::geteuid() == 0 &&
        (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
         ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
      ::_exit(126);
    // The order matters: after setuid() leaves root, the process may no longer change its groups.
    // The groups field has no effect unless user is set.
    if (setup.user && (::setgroups(setup.groups.size(), setup.groups.data()) != 0 ||
                       ::setgid(setup.user->second) != 0 || ::setuid(setup.user->first) != 0))
      ::_exit(126);
    // Soft and hard limit are lowered together, so an unprivileged program cannot raise its own
    // limit again.
    if (setup.openFileLimit) {
      const rlimit limit{*setup.openFileLimit, *setup.openFileLimit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    if (setup.addressSpaceLimit) {
      const rlimit limit{*setup.addressSpaceLimit, *setup.addressSpaceLimit};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  ::close(in);
  if (child < 0) throw std::runtime_error("fork failed");

  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  // WNOHANG keeps the wait from blocking, so the deadline can be checked about every 5 ms. After
  // the kill the loop goes on until waitpid() reaps the child, and timedOut keeps the signal from
  // being sent twice.
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline && !result.timedOut) {
      result.timedOut = true;
      ::kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A condition that could not be set up shows as exit code 126 and a failed exec as 127. A child
  // ended by a signal leaves exitCode at -1.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

// The descriptor limit itself is not set here; the caller sets openFileLimit alongside.
std::vector<std::pair<std::string, std::string>> sparingDescriptors(long spare) {
  return {{"LD_PRELOAD", SONAFEX_IO_FAULTS_PATH}, {"SONAFEX_SPARE_DESCRIPTORS", std::to_string(spare)}};
}

// With call "write" and after 2, two writes pass and the third is the first to fail. The inherited
// ASAN_OPTIONS is repeated in its entry because childEnvironment() drops the inherited variable
// when a new one has its name.
std::vector<std::pair<std::string, std::string>> faultOn(const std::string& file, const std::string& call, long after,
                                                         int error, long times) {
  return {
      {"SONAFEX_FAULT_TIMES", std::to_string(times)},
      {"LD_PRELOAD", SONAFEX_IO_FAULTS_PATH},
      {"SONAFEX_FAULT_FILE", file},
      {"SONAFEX_FAULT_CALL", call},
      {"SONAFEX_FAULT_AFTER", std::to_string(after)},
      {"SONAFEX_FAULT_ERRNO", std::to_string(error)},
      // A sanitized program wants its runtime first among the libraries; the
      // shim only passes calls on, so the order does not matter here.
      {"ASAN_OPTIONS",
       std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") + ":verify_asan_link_order=0"},
  };
}

// copy_file() carries over the source's mode, which may shut others out, so the mode is set to
// 0755 explicitly. The folder must be open to the user as well.
std::filesystem::path reachableCopy(const std::filesystem::path& folder) {
  const std::filesystem::path copy = folder / "sonafex-list";
  std::filesystem::copy_file(SONAFEX_LIST_PATH, copy, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return copy;
}

// mkdtemp() writes the chosen name over the X's in place, hence the mutable string, and creates
// the folder for its owner alone.
Scratch::Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sonafex-fault-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // Open to all, so a child that gave up root can still write its exports here.
  std::filesystem::permissions(path_, std::filesystem::perms::all);
}

// The error_code overload keeps a failed removal from throwing out of the destructor; what could
// not be removed stays behind.
Scratch::~Scratch() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that exists but cannot be opened also gives "missing". An empty file gives size 0 and the
// unchanged starting hash.
std::string fingerprint(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "missing";
  std::uint64_t hash = 0xcbf29ce484222325u;
  std::uint64_t size = 0;
  char block[1 << 16];
  // The last, short block makes read() fail yet still delivers bytes, so gcount() decides: 70000
  // bytes arrive as 65536 and then 4464.
  while (file.read(block, sizeof block) || file.gcount() > 0) {
    for (std::streamsize i = 0; i < file.gcount(); ++i) {
      // Without the cast, a byte above 0x7f could be sign-extended and flip the upper bits of the
      // hash.
      hash = (hash ^ static_cast<unsigned char>(block[i])) * 0x100000001b3u;
    }
    size += static_cast<std::uint64_t>(file.gcount());
  }
  return std::to_string(size) + ":" + std::to_string(hash);
}

// A final line without its end still counts: "a\nb" and "a\nb\n" both give two lines, and an empty
// text gives none. lineEnd must not be empty, or start would never advance.
std::vector<std::string> splitLines(const std::string& text, const std::string& lineEnd) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(lineEnd, start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + lineEnd.size();
  }
  return lines;
}

}  // namespace sonafex::fault
