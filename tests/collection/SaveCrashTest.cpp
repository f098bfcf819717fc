// A save killed at each of its steps, and two saves of one library at once:
// the library is always the old one or the new one, whole, and no edit is
// lost. The killing is done by fork(), so these run where POSIX does.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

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

TEST(SaveCrash, KilledAtRandomMomentsOverManyRoundsNeverLeavesABrokenLibrary) {
  ScratchFolder folder;
  std::string library;
  for (int k = 0; k < 32768; ++k) library += libraryRecord("Patch", {k % 9}, static_cast<char>(k));  // 8 MB
  const std::string original = library;
  writeFile(folder / "bank.lib", library);
  // How long one whole save takes here sets the range of the kill moments.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "1", "Timed"}, folder.path()).status, 0);
  library.replace(0, 10, "Timed     ");
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::mt19937 random(20261216);  // a fixed seed, so a failing round comes back
  std::uniform_int_distribution<long> moment(0, 2 * whole.count());
  int killed = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string renamed = library;
    const std::string name = "Round " + std::to_string(round);
    const std::size_t record = static_cast<std::size_t>(round) * 797 % 32768;
    renamed.replace(record * 256, 10, name + std::string(10 - name.size(), ' '));
    const StartedProgram save =
        startProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", std::to_string(record + 1), name}, folder.path(),
                     folder / "out", folder / "err");
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    killed += ::kill(save.pid, SIGKILL) == 0 ? 1 : 0;
    finishProgram(save);
    const std::string now = readFile(folder / "bank.lib");
    ASSERT_TRUE(now == library || now == renamed) << "a library that is neither the old nor the new";
    library = now;
    EXPECT_TRUE(readFile(folder / "bank.lib.bak") == original);
  }
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "bank.lib" && name != "bank.lib.bak") {
      EXPECT_FALSE(InputWalk::findsName(name, true)) << name;
    }
  }
  EXPECT_GT(killed, 0);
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
