// Saves on a disk that fills up, or whose every write fails, midway through
// the new file: the library, its backup and its folder stay as they were.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "ChildRun.h"

namespace sonafex::fault {
namespace {

namespace fs = std::filesystem;
using testing::folderEntries;

TEST(SaveFault, AFailedWriteOfTheNewFileChangesNothing) {
  std::string library;
  // Two blocks of the save.
  for (int k = 0; k < 5000; ++k) library += libraryRecord("Patch", {k % 5}, static_cast<char>(k));
  const struct {
    const char* label;
    const char* call;
    long after;
    int error;
    const char* words;
  } cases[] = {
      {"disk full at once", "write", 0, ENOSPC, "No space left on device"},
      {"disk full midway", "write", 1, ENOSPC, "No space left on device"},
      {"a dying disk", "write", 0, EIO, "Input/output error"},
      {"no new file", "open", 0, ENOSPC, "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool withBackup : {false, true}) {
      Scratch work;
      writeFile(work / "bank.lib", library);
      if (withBackup) writeFile(work / "bank.lib.bak", "oldest");
      const auto before = folderEntries(work.path());
      ChildSetup setup({"rename", "bank.lib", "1500", "New Name"}, work.path());
      // The new file's name: short, behind a dot.
      setup.environment = faultOn(".sonafex-*", c.call, c.after, c.error);
      const ChildResult result = runSonafexList(setup);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "Cannot save \"" + fs::canonical(work.path()).string() + "/bank.lib\". " + c.words + ".\n");
      EXPECT_TRUE(readFile(work / "bank.lib") == library);
      if (withBackup) {
        EXPECT_EQ(readFile(work / "bank.lib.bak"), "oldest");
      }
      EXPECT_EQ(folderEntries(work.path()), before);
    }
  }
}

// The arranging actions on a full disk: a move between two libraries makes
// both new files before either takes its place, so whichever fills the disk,
// both libraries stay as they were. The new files' names do not say whose
// they are, so the write that fails is counted over both: the later counts
// reach the second new file of a move.
TEST(SaveFault, ArrangingOnAFullDiskChangesNothing) {
  std::string bank;
  for (int k = 0; k < 5000; ++k) bank += libraryRecord("Patch", {k % 5}, static_cast<char>(k));
  const std::string pads = libraryRecord("Pad", {1}, 'p') + libraryRecord("Pad", {2}, 'q');
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    std::vector<std::string> named;  // the libraries a refusal may name
  } cases[] = {
      {"copy", {"copy", "bank.lib", "1-3000", "pads.lib", "--at", "2"}, {"pads.lib"}},
      {"move within", {"move", "bank.lib", "4000-4999", "bank.lib", "--at", "1"}, {"bank.lib"}},
      {"delete", {"delete", "bank.lib", "2"}, {"bank.lib"}},
      {"move, most of the bank", {"move", "bank.lib", "1-4000", "pads.lib"}, {"pads.lib", "bank.lib"}},
      {"move, a few", {"move", "bank.lib", "1-10", "pads.lib"}, {"pads.lib", "bank.lib"}},
      {"restore", {"restore", "pads.lib"}, {"pads.lib"}},
  };
  for (const auto& c : cases) {
    for (const long after : {0L, 1L, 2L, 4L, 8L}) {
      SCOPED_TRACE(std::string(c.label) + ", failing from write " + std::to_string(after + 1));
      Scratch work;
      writeFile(work / "bank.lib", bank);
      writeFile(work / "pads.lib", pads);
      writeFile(work / "pads.lib.bak", bank);
      const auto before = folderEntries(work.path());
      ChildSetup setup(c.arguments, work.path());
      setup.environment = faultOn(".sonafex-*", "write", after, ENOSPC);
      const ChildResult result = runSonafexList(setup);
      const bool everyWriteMade = result.exitCode == 0;
      if (everyWriteMade) {
        // Fewer writes than the count: nothing failed, nothing to see.
        EXPECT_GT(after, 0);
        continue;
      }
      EXPECT_EQ(result.exitCode, 1);
      std::vector<std::string> allowed;
      for (const std::string& name : c.named)
        allowed.push_back("Cannot save \"" + fs::canonical(work.path()).string() + "/" + name +
                          "\". No space left on device.\n");
      EXPECT_THAT(allowed, ::testing::Contains(result.err));
      EXPECT_TRUE(readFile(work / "bank.lib") == bank);
      EXPECT_TRUE(readFile(work / "pads.lib") == pads);
      EXPECT_TRUE(readFile(work / "pads.lib.bak") == bank);
      EXPECT_EQ(folderEntries(work.path()), before);
    }
  }
}

// A catalogue written to a file on a disk that fills. The thread that writes
// the rows also makes batches of them between its writes, so the write that
// fails may come while it is in the middle of one: wherever it comes, the run
// stops there with one sentence, the old catalogue stays, and no new file is
// left behind.
TEST(SaveFault, ACatalogueOnAFullDiskKeepsTheOldOneAndSaysSoOnce) {
  Scratch work;
  std::string library;
  for (int k = 0; k < 64; ++k) library += libraryRecord("Patch", {k % 5}, static_cast<char>(k));
  fs::create_directory(work / "music");
  for (int n = 0; n < 300; ++n) writeFile(work / "music" / ("lib" + std::to_string(n) + ".lib"), library);
  writeFile(work / "all.csv", "the old catalogue\n");
  writeFile(work / "d20sem.hru", "Bass\r\n");
  const auto before = folderEntries(work.path());
  for (const long after : {0L, 2L, 9L, 30L}) {
    SCOPED_TRACE("failing from write " + std::to_string(after + 1));
    ChildSetup setup({"catalog", "--format", "csv", "-o", "all.csv", "music"}, work.path());
    setup.environment = faultOn(".sonafex-*", "write", after, ENOSPC);
    const ChildResult result = runSonafexList(setup);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "sonafex-list: Cannot save \"" + fs::canonical(work.path()).string() +
                              "/all.csv\". No space left on device.\n");
    EXPECT_EQ(readFile(work / "all.csv"), "the old catalogue\n");
    EXPECT_EQ(folderEntries(work.path()), before);
  }
}

}  // namespace
}  // namespace sonafex::fault
