// Runs a program as a child process in a given working directory and
// collects what it printed, for end-to-end tests.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <stdexcept>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace sonafex::testing {

struct RunResult {
  int status = -1;  ///< exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

#ifdef _WIN32

inline std::wstring wideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

/// One argument as the C runtime's parser (CommandLineToArgvW) reads it back:
/// quoted when it holds blanks or quotes, backslashes doubled before a quote.
inline std::wstring quotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t letter : argument) {
    if (letter == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(letter == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(letter);
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L'"';
}

/// The folder of the running test program: the build's own paths are the
/// build machine's, which the Windows that runs the tests may not see.
inline std::filesystem::path thisProgramsFolder() {
  std::wstring name(32768, L'\0');
  name.resize(::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return std::filesystem::path(name).parent_path();
}

/// Runs program with args in folder. A program named without a folder is
/// the one beside the test program.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& folder, bool removeFolderFirst = false) {
  // Windows does not remove a folder that is some process's working directory.
  if (removeFolderFirst) throw std::logic_error("a removed working directory is a POSIX case");
  const ScratchFolder capture;  // also the test's own working directory meanwhile
  std::filesystem::path executable(wideFromUtf8(program));
  if (!executable.has_parent_path()) executable = thisProgramsFolder() / executable;
  std::wstring commandLine = quotedArgument(executable.wstring());
  for (const std::string& arg : args) commandLine += L' ' + quotedArgument(wideFromUtf8(arg));

  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const auto create = [&](const std::filesystem::path& path, DWORD access, DWORD disposition) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE in = create(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = create(capture / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE err = create(capture / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION child{};
  RunResult result;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      ::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                       &startup, &child)) {
    DWORD code = 0;
    if (::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(child.hProcess, &code))
      result.status = static_cast<int>(code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  }
  for (const HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  result.out = readFile(capture / "stdout");
  result.err = readFile(capture / "stderr");
  return result;
}

#else

/// A program started in the background, its output going to two files.
struct StartedProgram {
  pid_t pid = -1;
  std::filesystem::path outPath;
  std::filesystem::path errPath;
};

/// Starts program with args in folder, standard output and error going to the
/// files outPath and errPath. With removeFolderFirst the child enters folder
/// and removes it before it starts the program, so the program runs in a
/// working directory that no longer exists.
inline StartedProgram startProgram(const std::string& program, const std::vector<std::string>& args,
                                   const std::filesystem::path& folder, const std::filesystem::path& outPath,
                                   const std::filesystem::path& errPath, bool removeFolderFirst = false) {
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
  return {child, outPath, errPath};
}

/// Waits for a started program and collects what it printed.
inline RunResult finishProgram(const StartedProgram& started) {
  int waited = 0;
  RunResult result;
  if (started.pid > 0 && ::waitpid(started.pid, &waited, 0) == started.pid && WIFEXITED(waited))
    result.status = WEXITSTATUS(waited);
  result.out = readFile(started.outPath);
  result.err = readFile(started.errPath);
  return result;
}

/// Runs program with args in folder; removeFolderFirst as for startProgram.
inline RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::filesystem::path& folder, bool removeFolderFirst = false) {
  const ScratchFolder capture;  // also the test's own working directory meanwhile
  return finishProgram(startProgram(program, args, folder, capture / "stdout", capture / "stderr", removeFolderFirst));
}

#endif

// What a folder's catalogue must be: each entry's own catalogue joined in walk
// order under one set of column titles (json has none), with the blank line
// the text format puts between the runs that listed rows.
inline std::string joinedCatalogues(const std::vector<std::string>& walkOrder, const std::string& format,
                                    const std::function<RunResult(const std::string&)>& catalogue) {
  std::string header;
  std::string joined;
  bool anyRows = false;
  for (const std::string& path : walkOrder) {
    const RunResult one = catalogue(path);
    const std::size_t titles = format == "json" ? 0 : one.out.find('\n') + 1;
    header = one.out.substr(0, titles);
    const std::string body = one.out.substr(titles);
    if (format == "text" && one.status == 0 && !body.empty()) {
      if (anyRows) joined += '\n';
      anyRows = true;
    }
    joined += body;
  }
  return header + joined;
}

}  // namespace sonafex::testing
