// Runs sonafex-list as a child process under the conditions a fault test
// sets up: a working directory (present or removed), a lowered limit, a
// dropped privilege, a preloaded fault shim. Also the scratch folders and
// input fingerprints those tests share.
#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace sonafex::fault {

struct ChildSetup {
  ChildSetup(std::vector<std::string> arguments, std::filesystem::path workingDirectory)
      : arguments(std::move(arguments)), workingDirectory(std::move(workingDirectory)) {}

  std::vector<std::string> arguments;
  std::filesystem::path workingDirectory;
  /// Added to the child's environment (replacing a variable of the same name).
  std::vector<std::pair<std::string, std::string>> environment;
  std::optional<rlim_t> openFileLimit;
  std::optional<rlim_t> addressSpaceLimit;
  /// The child enters the working directory and removes it before it starts.
  bool removeWorkingDirectory = false;
  /// The child starts with its standard output closed.
  bool closeStandardOutput = false;
  /// The child's standard output is a pipe that nobody reads any more.
  bool brokenStandardOutput = false;
  /// File modes bind the child even when it runs as root.
  bool fileModesBind = false;
  /// The child runs as this user and group (from root), with these groups besides.
  std::optional<std::pair<uid_t, gid_t>> user;
  std::vector<gid_t> groups;
  /// The program run, when not the build's sonafex-list: a copy that a
  /// dropped user can reach wherever the build lies (see reachableCopy()).
  std::filesystem::path program;
};

struct ChildResult {
  int exitCode = -1;  ///< -1 when it did not exit normally
  int signal = 0;     ///< the signal that ended it, if one did
  bool timedOut = false;
  std::string out;
  std::string err;
};

/// Runs sonafex-list; a child still running after a few minutes is killed,
/// so a hang fails the test instead of stalling the run.
ChildResult runSonafexList(const ChildSetup& setup);

/// The environment entries that leave the child only `spare` free descriptors
/// under its limit once it runs (the limit is set too, low).
std::vector<std::pair<std::string, std::string>> sparingDescriptors(long spare);

/// The environment entries that make the child's calls on one file fail:
/// every one from the after-th on, or only `times` of them when times >= 0.
std::vector<std::pair<std::string, std::string>> faultOn(const std::string& file, const std::string& call, long after,
                                                         int error, long times = -1);

/// A copy of the build's sonafex-list in folder, which any user may run: the
/// build may lie where only its owner may enter (a clone in /root).
std::filesystem::path reachableCopy(const std::filesystem::path& folder);

/// A fresh folder that nobody else uses, removed with everything in it.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

using testing::libraryRecord;
using testing::readFile;
using testing::writeFile;

/// Size and FNV-1a hash of a file's bytes, to show an input was left as it was.
std::string fingerprint(const std::filesystem::path& path);

/// The lines of a text with the given line end after each line.
std::vector<std::string> splitLines(const std::string& text, const std::string& lineEnd);

}  // namespace sonafex::fault
