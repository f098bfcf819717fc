/*
 * Checks ListLibrary from outside: a scratch folder gets a library built with libraryRecord, the
 * listing runs, and the tests compare the display, the export file and the exception text. Display
 * lines carry the category numbers, export lines the names those numbers select. The scratch
 * folder must exist before the call, because relative library paths and the export are resolved in
 * it as the current folder. The failure tests pin the order of steps: clear the display, create
 * the export, open the library, then list record by record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CollectedLines.h"
#include "Failures.h"
#include "Listings.h"
#include "SystemTexts.h"
#include "TestFiles.h"

namespace sonafex {
namespace {

using testing::Bytes;
using testing::CollectedLines;
using testing::crlfLines;
using testing::libraryRecord;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

// Gives numbers 1 to 12 a name: 1 is Pad, 12 is Warm, and 13 is the first number with no entry.
SemanticNameList twelveNames() {
  SemanticNameList list;
  for (const char* name :
       {"Pad", "Lead", "Bass", "Bell", "Brass", "Keys", "Organ", "Reed", "Harp", "Choir", "Drum", "Warm"})
    list.append(name);
  return list;
}

// The outcome of one listing: what the display and the export file hold, and the failure's words.
struct Listing {
  std::vector<std::string> shown;
  std::string written;
  std::string failure;
};

Listing listLibrary(const std::string& libraryBytes, const SemanticNameList& names) {
  ScratchFolder folder;
  writeFile(folder / "a.lib", libraryBytes);
  CollectedLines display;
  Listing result;
  try {
    ListLibrary((folder / "a.lib").string(), names, display);
  } catch (const Failure& failure) {
    result.failure = failure.what();
  }
  // Collected after the catch, so the output produced before a failure is kept and can be compared
  // too.
  result.shown = display.lines;
  result.written = readFile(folder / kLibraryExportFile);
  return result;
}

TEST(ListLibrary, ShowsNumbersAndWritesCategoryNames) {
  // Number n picks entry n - 1, so 3 gives Bass at index 2 and 12 gives Warm at index 11; 0 picks
  // no entry and is written as None. The 8 characters of the name are padded to 10.
  const Listing listing = listLibrary(libraryRecord("Fat Bass", {3, 0, 0, 0, 0, 0, 0, 12}), twelveNames());
  EXPECT_EQ(listing.failure, "");
  EXPECT_EQ(listing.shown, (std::vector<std::string>{"Fat Bass  :3,0,0,0,0,0,0,12."}));
  EXPECT_EQ(listing.written, "Fat Bass  :Bass,None,None,None,None,None,None,Warm.\r\n");
}

TEST(ListLibrary, OnlyWholeRecordsAreListed) {
  const std::string record = libraryRecord("Organ", {1});
  const struct {
    const char* name;
    std::size_t bytes;
    std::size_t lines;
  } cases[] = {{"empty", 0, 0}, {"one short", 255, 0}, {"one", 256, 1}, {"one and a bit", 300, 1}, {"two", 512, 2}};
  for (const auto& c : cases) {
    // Records are added until the size is reached, then cut back: 300 grows to 512 and is cut to
    // 300, which leaves one whole record and 44 bytes that must not produce a line.
    std::string bytes;
    while (bytes.size() < c.bytes) bytes += record;
    bytes.resize(c.bytes);
    const Listing listing = listLibrary(bytes, twelveNames());
    EXPECT_EQ(listing.failure, "") << c.name;
    EXPECT_EQ(listing.shown.size(), c.lines) << c.name;
    EXPECT_EQ(listing.written,
              crlfLines(std::vector<std::string>(c.lines, "Organ     :Pad,None,None,None,None,None,None,None.")))
        << c.name;
  }
}

TEST(ListLibrary, NamesAreTakenByteForByte) {
  // Ten bytes fill the name field, so nothing is padded. Zero, CR LF and 26 would end or split the
  // name in code that treated it as text.
  const std::string oddName = Bytes({0, 'A', 13, 10, 26, 0x7F, 0x81, 0xE9, 0xFF, ' '});
  const std::string bytes = libraryRecord("          ", {}) + libraryRecord(oddName, {255, 1});
  // Number 255 needs index 254, so the twelve names are filled up to 255. The last one is 'n', 0,
  // 254, which also puts a zero byte into an exported category name.
  SemanticNameList names = twelveNames();
  while (names.count() < 255) names.append(Bytes({'n', 0, static_cast<int>(names.count())}));
  const Listing listing = listLibrary(bytes, names);
  ASSERT_EQ(listing.failure, "");
  EXPECT_EQ(listing.shown, (std::vector<std::string>{"          :0,0,0,0,0,0,0,0.", oddName + ":255,1,0,0,0,0,0,0."}));
  EXPECT_EQ(listing.written, crlfLines({"          :None,None,None,None,None,None,None,None.",
                                        oddName + ":" + names.at(254) + ",Pad,None,None,None,None,None,None."}));
}

TEST(ListLibrary, ANumberPastTheListStopsAtItsRecordAndKeepsEverythingBefore) {
  // The list ends at index 11, so 13 asks for index 12, the number in the message. Second yields
  // no line even though its first number, 1, has a name, and Third is not reached.
  const std::string bytes =
      libraryRecord("First", {12}) + libraryRecord("Second", {1, 13}) + libraryRecord("Third", {1});
  const Listing listing = listLibrary(bytes, twelveNames());
  EXPECT_EQ(listing.failure, "List index out of bounds (12)");
  EXPECT_EQ(listing.shown, (std::vector<std::string>{"First     :12,0,0,0,0,0,0,0."}));
  // The export file is closed on the failure path too, so its lines are not lost.
  EXPECT_EQ(listing.written, "First     :Warm,None,None,None,None,None,None,None.\r\n");
}

TEST(ListLibrary, RunningTwiceReplacesTheExportWithTheSameBytes) {
  ScratchFolder folder;
  writeFile(folder / "a.lib", libraryRecord("Twice", {2}));
  // Longer than the 53 bytes the listing writes, so leftover x bytes would show if the old export
  // were not truncated.
  writeFile(folder / kLibraryExportFile, std::string(1000, 'x'));
  const SemanticNameList names = twelveNames();
  CollectedLines first;
  CollectedLines second;
  ListLibrary("a.lib", names, first);
  const std::string written = readFile(folder / kLibraryExportFile);
  ListLibrary("a.lib", names, second);
  EXPECT_EQ(first.lines, second.lines);
  EXPECT_EQ(readFile(folder / kLibraryExportFile), written);
  EXPECT_EQ(written, "Twice     :Lead,None,None,None,None,None,None,None.\r\n");
}

TEST(ListLibrary, AMissingOrFolderLibraryFailsToOpenAfterTheExportIsCreated) {
  const struct {
    const char* name;
    bool makeFolder;
    std::string osText;
  } cases[] = {{"missing", false, testing::kNoSuchFileText}, {"folder", true, testing::kFolderAsFileText}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    if (c.makeFolder) std::filesystem::create_directory(folder / "x.lib");
    CollectedLines display;
    display.lines = {"old line"};
    try {
      ListLibrary("x.lib", twelveNames(), display);
      FAIL() << c.name;
    } catch (const EFOpenError& failure) {
      // A relative path is shown made absolute.
      EXPECT_EQ(std::string(failure.what()), "Cannot open file \"" + (folder / "x.lib").string() + "\". " + c.osText);
    }
    EXPECT_TRUE(display.lines.empty()) << c.name;
    EXPECT_EQ(readFile(folder / kLibraryExportFile), "") << c.name;
  }
}

TEST(ListLibrary, AnExportThatCannotBeCreatedFailsAfterClearingTheDisplay) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / kLibraryExportFile);
  CollectedLines display;
  display.lines = {"old line"};
  try {
    // This library does not exist, so getting the export's error shows that the export is created
    // before the library is opened.
    ListLibrary("never-opened.lib", twelveNames(), display);
    FAIL();
  } catch (const EInOutError& failure) {
#ifdef _WIN32
    EXPECT_STREQ(failure.what(), "File access denied");  // Windows creates no file over a folder
#else
    EXPECT_STREQ(failure.what(), "I/O error 21");  // EISDIR: not one of the table's named rows
#endif
  }
  EXPECT_EQ(display.clears, 1);
  EXPECT_TRUE(display.lines.empty());
}

// The export buffer holds 128 bytes: a full disk is met first at the line during
// which the buffer fills, or at the close when it never fills.
TEST(ListLibrary, AFullDiskIsReportedAfterTheLineThatHandsTheBufferOver) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::string line = "Pad       :None,None,None,None,None,None,None,None.";  // 51 bytes + CR LF
  // Two lines make 106 bytes and stay in the buffer until the close; the third makes 159 and
  // passes 128.
  const struct {
    const char* name;
    int records;
    std::size_t linesShown;
  } cases[] = {{"fits: fails at the close", 2, 2}, {"third line fills the buffer", 5, 3}};
  for (const auto& c : cases) {
    ScratchFolder folder;
    std::string bytes;
    for (int i = 0; i < c.records; ++i) bytes += libraryRecord("Pad", {});
    writeFile(folder / "a.lib", bytes);
    // Opening the export follows the link, and /dev/full refuses written data with ENOSPC, error
    // 28.
    std::filesystem::create_symlink("/dev/full", folder / kLibraryExportFile);
    CollectedLines display;
    try {
      ListLibrary("a.lib", twelveNames(), display);
      FAIL() << c.name;
    } catch (const EInOutError& failure) {
      EXPECT_STREQ(failure.what(), "I/O error 28") << c.name;
    }
    // The line that fills the buffer counts as shown: the display has it although its export
    // fails.
    EXPECT_EQ(display.lines.size(), c.linesShown) << c.name;
  }
}

}  // namespace
}  // namespace sonafex
