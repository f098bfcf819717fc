// An in-place write of a disk image, and the undoing of an interrupted one, on
// a disk that refuses a call midway: the refusal is one sentence naming the
// image, and the image ends as it was, at once or once the journal left
// beside it is undone. The calls are refused by the fault shim, preloaded into
// a small program that makes the write (InPlaceProbe.cpp).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace sonafex::fault {
namespace {

namespace fs = std::filesystem;

struct Range {
  std::uint64_t offset;
  std::size_t length;
  char fill;
};

// Sectors and parts of sectors, one range across several of them.
const std::vector<Range> kRanges = {
    {512, 512, 'A'}, {4000, 3000, 'B'}, {20000, 4, 'C'}, {30208, 512, 'D'}, {40960, 1024, 'E'}, {65000, 36, 'F'},
};

std::string oldImage() {
  std::mt19937 random(7);  // a fixed seed: the same image every run
  std::string bytes(65536, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string newImage() {
  std::string bytes = oldImage();
  for (const Range& range : kRanges) bytes.replace(range.offset, range.length, std::string(range.length, range.fill));
  return bytes;
}

ChildSetup probe(const std::vector<std::string>& arguments, const fs::path& folder) {
  ChildSetup setup(arguments, folder);
  setup.program = SONAFEX_INPLACE_PROBE_PATH;
  return setup;
}

ChildResult write(const fs::path& folder, std::vector<std::pair<std::string, std::string>> environment) {
  std::vector<std::string> arguments = {"write", "card.img"};
  for (const Range& range : kRanges) {
    arguments.push_back(std::to_string(range.offset));
    arguments.push_back(std::to_string(range.length));
    arguments.push_back(std::to_string(static_cast<int>(range.fill)));
  }
  ChildSetup setup = probe(arguments, folder);
  setup.environment = std::move(environment);
  return runSonafexList(setup);
}

ChildResult recover(const fs::path& folder, std::vector<std::pair<std::string, std::string>> environment = {}) {
  ChildSetup setup = probe({"recover", "card.img"}, folder);
  setup.environment = std::move(environment);
  return runSonafexList(setup);
}

std::string imagePath(const Scratch& work) {
  return fs::canonical(work.path()).string() + "/card.img";
}

TEST(InPlaceFault, AWriteRefusedMidwayLeavesTheOldImage) {
  const std::string keptInJournal =
      " Its old bytes are kept in card.img-journal beside it and are put back the next time it is opened.";
  const struct {
    const char* label;
    const char* file;
    const char* call;
    long after;
    long times;
    int error;
    std::string tail;   // after "Cannot save "...". "
    bool journalStays;  // the old bytes are put back by the next open
  } cases[] = {
      {"the image refuses its first write", "card.img", "write", 0, -1, EIO, "Input/output error." + keptInJournal,
       true},
      {"the image refuses its fourth write", "card.img", "write", 3, -1, EIO, "Input/output error." + keptInJournal,
       true},
      {"one write of the image refused, the next ones made", "card.img", "write", 2, 1, EIO,
       "Input/output error. It is as it was before.", false},
      {"the image's flush fails", "card.img", "fsync", 0, -1, EIO, "Input/output error." + keptInJournal, true},
      {"the image cannot be opened for writing", "card.img", "open", 0, -1, EROFS, "Read-only file system.", false},
      {"the journal cannot be made", "card.img-journal", "open", 0, -1, ENOSPC, "No space left on device.", false},
      {"the journal fills the disk", "card.img-journal", "write", 0, -1, ENOSPC, "No space left on device.", false},
      {"the journal's flush fails", "card.img-journal", "fsync", 0, -1, EIO, "Input/output error.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    writeFile(work / "card.img", oldImage());
    const ChildResult result = write(work.path(), faultOn(c.file, c.call, c.after, c.error, c.times));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Cannot save \"" + imagePath(work) + "\". " + c.tail + "\n");
    EXPECT_EQ(fs::exists(work / "card.img-journal"), c.journalStays);
    const ChildResult recovered = recover(work.path());
    EXPECT_EQ(recovered.out, c.journalStays ? "rolled back\n" : "none\n") << recovered.err;
    EXPECT_TRUE(readFile(work / "card.img") == oldImage());
    EXPECT_FALSE(fs::exists(work / "card.img-journal"));
  }
  // And without a fault the same write is made, which shows the ranges reach the image.
  Scratch work;
  writeFile(work / "card.img", oldImage());
  EXPECT_EQ(write(work.path(), {}).exitCode, 0);
  EXPECT_TRUE(readFile(work / "card.img") == newImage());
  EXPECT_FALSE(fs::exists(work / "card.img-journal"));
}

// A journal left by a write killed once the image was written: an undoing
// refused is one sentence, leaves the image and the journal as they were, and
// the next open undoes it.
TEST(InPlaceFault, AnUndoingRefusedLeavesTheImageUnreadAndTheJournalForTheNextOpen) {
  const struct {
    const char* label;
    const char* call;
    long after;
    int error;
    const char* reason;
  } cases[] = {
      {"the image may not be written", "open", 0, EACCES, "Permission denied"},
      {"the image lies on a read-only file system", "open", 0, EROFS, "Read-only file system"},
      {"the image refuses a write midway through the undoing", "write", 2, EIO, "Input/output error"},
      {"the image's flush fails", "fsync", 0, EIO, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    writeFile(work / "card.img", oldImage());
    const ChildResult killed =
        write(work.path(), {{"SONAFEX_STOP_AT", std::to_string(static_cast<int>(2 /* ImageWritten */))}});
    ASSERT_EQ(killed.signal, SIGKILL);
    ASSERT_TRUE(fs::exists(work / "card.img-journal"));
    const std::string halfway = readFile(work / "card.img");
    const std::string journal = readFile(work / "card.img-journal");

    const ChildResult refused = recover(work.path(), faultOn("card.img", c.call, c.after, c.error));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "Cannot read \"" + imagePath(work) +
                               "\": an interrupted change kept in card.img-journal must be undone first, and it "
                               "cannot be (" +
                               c.reason + ").\n");
    EXPECT_EQ(readFile(work / "card.img-journal"), journal);
    if (std::strcmp(c.call, "open") == 0) {
      EXPECT_TRUE(readFile(work / "card.img") == halfway);
    }

    EXPECT_EQ(recover(work.path()).out, "rolled back\n");
    EXPECT_TRUE(readFile(work / "card.img") == oldImage());
    EXPECT_FALSE(fs::exists(work / "card.img-journal"));
  }
}

}  // namespace
}  // namespace sonafex::fault
