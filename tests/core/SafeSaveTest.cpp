// The save layer on its own: what it does when another program writes the
// file at each moment of a save, a library reached through a symbolic link,
// the mode of a new file, the leftovers of killed saves, and a second edit
// waiting for a slow first one. POSIX only: the timings come from the save's
// step hook, the other program is this test.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "SafeSave.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

std::string library(int records, char fill) {
  std::string bytes;
  for (int k = 0; k < records; ++k) bytes += libraryRecord("Patch " + std::to_string(k), {k % 5}, fill);
  return bytes;
}

// Writes bytes as a new version of path, the way a whole-file save would.
void save(const std::string& path, const std::string& bytes) {
  LockedFile old(path);
  NewFile replacement(path);
  replacement.write(bytes.data(), bytes.size());
  replacement.replace(old);
}

std::function<void()> outsider;
SaveStep outsiderStep;

void outsiderAt(SaveStep step) {
  if (step == outsiderStep && outsider) std::exchange(outsider, nullptr)();
}

TEST(SafeSave, AnotherProgramsWriteDuringTheSaveIsKeptAndTheSaveRefused) {
  const std::string mine = library(3, 'm');
  // Another size: a same-size write within one tick of the clock goes
  // unseen on any file system, which the README says.
  const std::string theirs = library(4, 't');
  const struct {
    const char* label;
    SaveStep step;
    bool inPlace;  // the other program writes into the file, or puts a new file under its name
  } cases[] = {
      {"written in place once the new file is synced", SaveStep::NewFileSynced, true},
      {"written in place once the backup is made", SaveStep::BackupMade, true},
      {"replaced once the new file is synced", SaveStep::NewFileSynced, false},
      {"replaced once the backup is made", SaveStep::BackupMade, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    const std::string original = library(3, 'o');
    writeFile(folder / "bank.lib", original);
    const auto before = folderEntries(folder.path());
    outsiderStep = c.step;
    outsider = [&] {
      if (c.inPlace) {
        writeFile(folder / "bank.lib", theirs);
      } else {
        writeFile(folder / "other.tmp", theirs);
        fs::rename(folder / "other.tmp", folder / "bank.lib");
      }
    };
    setSaveStepHook(outsiderAt);
    try {
      save("bank.lib", mine);
      ADD_FAILURE() << "the save went through";
    } catch (const SaveError& refusal) {
      EXPECT_EQ(std::string(refusal.what()), changedOnDiskMessage("bank.lib"));
    }
    setSaveStepHook(nullptr);
    EXPECT_TRUE(readFile(folder / "bank.lib") == theirs);
    // No backup of either program's bytes is left behind by a refused save.
    EXPECT_EQ(folderEntries(folder.path()), before);
  }
}

TEST(SafeSave, ALibraryReachedThroughASymbolicLinkIsSavedWhereItLives) {
  ScratchFolder folder;
  fs::create_directory(folder / "real");
  const std::string original = library(2, 'o');
  const std::string changed = library(2, 'c');
  writeFile(folder / "real/bank.lib", original);
  fs::create_symlink("real/bank.lib", folder / "link.lib");
  save("link.lib", changed);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.lib")));
  EXPECT_TRUE(readFile(folder / "real/bank.lib") == changed);
  // The backup is a snapshot beside the real library, not a second link.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "real/bank.lib.bak")));
  EXPECT_TRUE(readFile(folder / "real/bank.lib.bak") == original);
  EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"link.lib", "real"}));
  EXPECT_EQ(folderEntries(folder / "real"), (std::set<std::string>{"bank.lib", "bank.lib.bak"}));
}

TEST(SafeSave, ANewFileIsMadeAsTheUmaskSays) {
  ScratchFolder folder;
  const mode_t previous = ::umask(027);
  NewFile created("new.lib");
  created.write("x", 1);
  created.create();
  ::umask(previous);
  EXPECT_EQ(fs::status(folder / "new.lib").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(SafeSave, TemporaryFilesOfKilledSavesGoWhenTheFolderIsSavedIntoAgain) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", library(1, 'o'));
  const auto aged = [&](const std::string& name, std::chrono::seconds age) {
    writeFile(folder / name, "half a save");
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - age);
  };
  // No process has a number that large; this test's own process does run.
  const std::string gone = ".sonafex-2147483646-0.tmp";
  const std::string running = ".sonafex-" + std::to_string(::getppid()) + "-0.tmp";
  aged(gone, std::chrono::seconds(3600));
  aged(".sonafex-2147483646-1.tmp", std::chrono::seconds(0));  // may be another machine's save going on
  aged(running, std::chrono::seconds(3600));
  aged(".sonafex-notes.txt", std::chrono::seconds(3600));      // not a name the save makes
  save("bank.lib", library(1, 'n'));
  EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"bank.lib", "bank.lib.bak", ".sonafex-2147483646-1.tmp",
                                                           running, ".sonafex-notes.txt"}));
}

TEST(SafeSave, ASecondEditWaitsWhileTheFirstGoesOnWriting) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", library(1, 'o'));
  // The first edit, played by this test: it holds the lock well past the
  // second's patience, its new file growing all the while, then swaps.
  const int held = ::open("bank.lib", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto started = std::chrono::steady_clock::now();
  std::thread first([&] {
    const int growing = ::open(".sonafex-2147483646-9.tmp", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'g');
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(13)) {
      (void)::write(growing, block.data(), block.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ::close(growing);
    ::unlink(".sonafex-2147483646-9.tmp");
    ::close(held);
  });
  bool saved = true;
  try {
    save("bank.lib", library(1, 's'));
  } catch (const SaveError& refusal) {
    saved = false;
    ADD_FAILURE() << refusal.what();
  }
  first.join();
  EXPECT_TRUE(saved);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(13));
  EXPECT_TRUE(readFile(folder / "bank.lib") == library(1, 's'));
}

TEST(SafeSave, ASecondEditGivesUpWhenTheFirstStalls) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", library(1, 'o'));
  const int held = ::open("bank.lib", O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  try {
    save("bank.lib", library(1, 's'));
    ADD_FAILURE() << "the save went through";
  } catch (const SaveError& refusal) {
    EXPECT_EQ(std::string(refusal.what()), "Cannot save \"" + (fs::canonical(folder.path()) / "bank.lib").string() +
                                               "\". Another program is saving it; try again in a moment.");
  }
  ::close(held);
  EXPECT_TRUE(readFile(folder / "bank.lib") == library(1, 'o'));
}

}  // namespace
}  // namespace sonafex::testing
#endif
