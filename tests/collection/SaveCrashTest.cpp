// A save killed at each of its steps, and two saves of one library at once:
// the library is always the old one or the new one, whole, and no edit is
// lost. The killing is done by fork(), so these run where POSIX does.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CollectionModel.h"
#include "InputWalk.h"
#include "LibraryEdit.h"
#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

SaveStep stopAt;

void killAtStep(SaveStep step) {
  if (step == stopAt) ::kill(::getpid(), SIGKILL);
}

std::string original() {
  std::string bytes;
  for (int k = 0; k < 5000; ++k) bytes += libraryRecord("Patch " + std::to_string(k), {k % 7}, static_cast<char>(k));
  return bytes + "tail";
}

TEST(SaveCrash, KilledAtEveryStepLeavesTheOldOrTheNewLibraryWhole) {
  std::string renamed = original();
  renamed.replace(256 * 4321, 10, "Survivor  ");
  for (const SaveStep step : {SaveStep::NewFileMade, SaveStep::NewFileWritten, SaveStep::NewFileSynced,
                              SaveStep::BackupMade, SaveStep::Swapped, SaveStep::FolderSynced}) {
    SCOPED_TRACE(static_cast<int>(step));
    ScratchFolder folder;
    writeFile(folder / "bank.lib", original());
    stopAt = step;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setSaveStepHook(killAtStep);
      editLibrary("bank.lib", {{4321, 0, "Survivor  "}}, nullptr);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string now = readFile(folder / "bank.lib");
    const bool swapped = step == SaveStep::Swapped || step == SaveStep::FolderSynced;
    EXPECT_EQ(now, swapped ? renamed : original());
    // The backup is whole or absent, and holds the original when there.
    if (fs::exists(folder / "bank.lib.bak")) {
      EXPECT_EQ(readFile(folder / "bank.lib.bak"), original());
    }
    if (swapped) {
      EXPECT_TRUE(fs::exists(folder / "bank.lib.bak"));
    }
    // A temporary file left by the kill is never taken for a library.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "bank.lib" && name != "bank.lib.bak") {
        EXPECT_FALSE(InputWalk::findsName(name, true)) << name;
      }
    }
    // And the next save goes through, over whatever the kill left.
    editLibrary("bank.lib", {{4321, 0, "Survivor  "}}, nullptr);
    EXPECT_EQ(readFile(folder / "bank.lib"), renamed);
    EXPECT_EQ(readFile(folder / "bank.lib.bak"), original());
  }
}

TEST(SaveCrash, TwoProcessesEditingOneLibraryAtOnceLoseNoEdit) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", original());
  for (int round = 0; round < 20; ++round) {
    const std::string first = "First " + std::to_string(round);
    const std::string second = "Second " + std::to_string(round);
    const StartedProgram one = startProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "10", first}, folder.path(),
                                            folder / "out1", folder / "err1");
    const StartedProgram two = startProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "4000", second}, folder.path(),
                                            folder / "out2", folder / "err2");
    const RunResult a = finishProgram(one);
    const RunResult b = finishProgram(two);
    ASSERT_FALSE(a.status != 0 && b.status != 0) << a.err << b.err;
    const std::string now = readFile(folder / "bank.lib");
    if (a.status == 0) {
      EXPECT_EQ(now.substr(256 * 9, first.size()), first) << "round " << round << b.err;
    }
    if (b.status == 0) {
      EXPECT_EQ(now.substr(256 * 3999, second.size()), second) << "round " << round << a.err;
    }
    EXPECT_EQ(now.size(), original().size());
  }
}

TEST(SaveCrash, AWriteThatFailsLeavesTheLibraryAndTheFolderAsTheyWere) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", original());
  fs::create_directory(folder / "ro");
  writeFile(folder / "ro/bank.lib", original());
  // A folder nobody may write in: the new file cannot be made beside the library.
  const RunResult run = [&] {
    fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() == 0) return RunResult{};  // the superuser writes anywhere
    return runProgram(SONAFEX_LIST_PATH, {"rename", "ro/bank.lib", "1", "X"}, folder.path());
  }();
  if (::geteuid() != 0) {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  }
  fs::permissions(folder / "ro", fs::perms::owner_all);
  EXPECT_EQ(readFile(folder / "ro/bank.lib"), original());
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "ro"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace sonafex::testing
#endif
