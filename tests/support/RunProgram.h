// Runs a program as a child process in a given working directory and
// collects what it printed, for end-to-end tests.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace sonafex::testing {

struct RunResult {
  int status = -1;  ///< exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

/// Runs program with args in folder. With removeFolderFirst the child enters
/// folder and removes it before it starts the program, so the program runs in
/// a working directory that no longer exists.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& folder, bool removeFolderFirst = false) {
  const ScratchFolder capture;  // also the test's own working directory meanwhile
  const std::string outPath = (capture / "stdout").string();
  const std::string errPath = (capture / "stderr").string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    // The program gets only its standard streams, as from a shell.
    ::close(out);
    ::close(err);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    if (removeFolderFirst && ::rmdir(folder.c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int waited = 0;
  RunResult result;
  if (child > 0 && ::waitpid(child, &waited, 0) == child && WIFEXITED(waited)) result.status = WEXITSTATUS(waited);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

}  // namespace sonafex::testing
