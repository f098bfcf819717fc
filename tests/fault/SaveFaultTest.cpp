// Saves on a disk that fills up, or whose every write fails, midway through
// the new file: the library, its backup and its folder stay as they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "ChildRun.h"

namespace sonafex::fault {
namespace {

namespace fs = std::filesystem;

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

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
      const auto before = entries(work.path());
      ChildSetup setup({"rename", "bank.lib", "1500", "New Name"}, work.path());
      // The new file's name starts with the library's, behind a dot.
      setup.environment = faultOn(".bank.lib.sonafex-*", c.call, c.after, c.error);
      const ChildResult result = runSonafexList(setup);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "Cannot save \"" + fs::canonical(work.path()).string() + "/bank.lib\". " + c.words + ".\n");
      EXPECT_TRUE(readFile(work / "bank.lib") == library);
      if (withBackup) {
        EXPECT_EQ(readFile(work / "bank.lib.bak"), "oldest");
      }
      EXPECT_EQ(entries(work.path()), before);
    }
  }
}

// The arranging actions on a full disk: a move between two libraries makes
// both new files before either takes its place, so whichever fills the disk,
// both libraries stay as they were.
TEST(SaveFault, ArrangingOnAFullDiskChangesNothing) {
  std::string bank;
  for (int k = 0; k < 5000; ++k) bank += libraryRecord("Patch", {k % 5}, static_cast<char>(k));
  const std::string pads = libraryRecord("Pad", {1}, 'p') + libraryRecord("Pad", {2}, 'q');
  const struct {
    const char* label;
    std::vector<std::string> arguments;
    const char* full;  // the library whose new file meets the full disk
  } cases[] = {
      {"copy", {"copy", "bank.lib", "1-3000", "pads.lib", "--at", "2"}, "pads.lib"},
      {"move within", {"move", "bank.lib", "4000-4999", "bank.lib", "--at", "1"}, "bank.lib"},
      {"delete", {"delete", "bank.lib", "2"}, "bank.lib"},
      {"move, receiver full", {"move", "bank.lib", "1-4000", "pads.lib"}, "pads.lib"},
      {"move, giver full", {"move", "bank.lib", "1-10", "pads.lib"}, "bank.lib"},
      {"restore", {"restore", "pads.lib"}, "pads.lib"},
  };
  for (const auto& c : cases) {
    for (const long after : {0L, 1L}) {
      SCOPED_TRACE(std::string(c.label) + (after == 0 ? ", at once" : ", midway"));
      Scratch work;
      writeFile(work / "bank.lib", bank);
      writeFile(work / "pads.lib", pads);
      writeFile(work / "pads.lib.bak", bank);
      const auto before = entries(work.path());
      ChildSetup setup(c.arguments, work.path());
      setup.environment = faultOn("." + std::string(c.full) + ".sonafex-*", "write", after, ENOSPC);
      const ChildResult result = runSonafexList(setup);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.err, "Cannot save \"" + fs::canonical(work.path()).string() + "/" + c.full +
                                "\". No space left on device.\n");
      EXPECT_TRUE(readFile(work / "bank.lib") == bank);
      EXPECT_TRUE(readFile(work / "pads.lib") == pads);
      EXPECT_TRUE(readFile(work / "pads.lib.bak") == bank);
      EXPECT_EQ(entries(work.path()), before);
    }
  }
}

}  // namespace
}  // namespace sonafex::fault
