/*
 * Checks ListSemanticFile, which turns a table of 18-byte records into 255 lines, each a number
 * and a 16-byte name. Number 0 stays a digit on the display but becomes None in the export, while
 * other numbers are digits in both. listSemanticFile runs one listing and gathers display, export
 * and failure; the tests feed it tables of the exact size, longer, cut short and empty, and expect
 * 255 lines from each.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CollectedLines.h"
#include "Failures.h"
#include "Listings.h"
#include "SystemTexts.h"
#include "TestFiles.h"

namespace sonafex {
namespace {

using testing::CollectedLines;
using testing::readFile;
using testing::ScratchFolder;
using testing::semanticRecord;
using testing::writeFile;

struct Listing {
  std::vector<std::string> shown;
  std::vector<std::string> written;
  std::string failure;
};

// Cuts at each CR LF; nothing may follow the last one. The check is an EXPECT because fatal
// assertions need a function returning void.
std::vector<std::string> splitCrlf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the export ends without CR LF";
  return lines;
}

Listing listSemanticFile(const std::string& bytes) {
  ScratchFolder folder;
  writeFile(folder / "a.sem", bytes);
  CollectedLines display;
  Listing result;
  try {
    ListSemanticFile((folder / "a.sem").string(), display);
  } catch (const Failure& failure) {
    result.failure = failure.what();
  }
  result.shown = display.lines;
  result.written = splitCrlf(readFile(folder / kSemanticFileExportFile));
  return result;
}

std::string fullTable() {
  std::string bytes;
  // Numbers step by 7 and wrap at 256: entry 37 gets 259 - 256 = 3 and entry 254 gets 1778 - 1536
  // = 242.
  for (int entry = 0; entry < 255; ++entry) bytes += semanticRecord("Entry" + std::to_string(entry), (entry * 7) % 256);
  return bytes;
}

TEST(ListSemanticFile, ShowsNumberZeroAsDigitAndExportsItAsNone) {
  std::string bytes = semanticRecord("Strings", 7) + semanticRecord("Strings", 0) + semanticRecord("Top", 255, 0xFF);
  // The three records take 54 bytes, so the rest of the table, taken from offset 54, starts with
  // Entry3 and later entries keep their places.
  bytes += fullTable().substr(bytes.size());
  const Listing listing = listSemanticFile(bytes);
  ASSERT_EQ(listing.failure, "");
  ASSERT_EQ(listing.shown.size(), 255u);
  ASSERT_EQ(listing.written.size(), 255u);
  EXPECT_EQ(listing.shown[0], "7 - Strings         ");
  EXPECT_EQ(listing.written[0], "7 - Strings         ");
  EXPECT_EQ(listing.shown[1], "0 - Strings         ");
  EXPECT_EQ(listing.written[1], "None - Strings         ");
  EXPECT_EQ(listing.shown[2], "255 - Top             ");
  EXPECT_EQ(listing.shown[254], "242 - Entry254        ");
}

TEST(ListSemanticFile, AlwaysListsTwoHundredFiftyFiveEntries) {
  const std::string table = fullTable();
  const Listing exact = listSemanticFile(table);
  const Listing longer = listSemanticFile(table + std::string(1000, 'x'));
  EXPECT_EQ(exact.shown.size(), 255u);
  EXPECT_EQ(longer.shown, exact.shown);
  EXPECT_EQ(longer.written, exact.written);

  std::string otherUnreadBytes = table;
  // Byte 16 of a record follows the 16-byte name and is not read, so clearing it must change
  // nothing.
  for (std::size_t at = 16; at < otherUnreadBytes.size(); at += 18) otherUnreadBytes[at] = '\0';
  EXPECT_EQ(listSemanticFile(otherUnreadBytes).written, exact.written);
}

TEST(ListSemanticFile, EntriesPastTheEndOfAShortFileAreZeroNotRepeats) {
  // One whole entry, then 5 bytes of the second one.
  const std::string bytes = semanticRecord("Whole", 9) + "Half!";
  const Listing listing = listSemanticFile(bytes);
  ASSERT_EQ(listing.shown.size(), 255u);
  const std::string zeros(16, '\0');
  EXPECT_EQ(listing.shown[0], "9 - Whole           ");
  // The 11 bytes after Half! must be zero; blanks here, or a number 9, would be left over from the
  // first record.
  EXPECT_EQ(listing.shown[1], "0 - Half!" + std::string(11, '\0'));
  EXPECT_EQ(listing.written[1], "None - Half!" + std::string(11, '\0'));
  for (std::size_t entry = 2; entry < 255; ++entry) {
    EXPECT_EQ(listing.shown[entry], "0 - " + zeros) << entry;
    EXPECT_EQ(listing.written[entry], "None - " + zeros) << entry;
  }
  EXPECT_EQ(listSemanticFile("").shown, std::vector<std::string>(255, "0 - " + zeros));
}

TEST(ListSemanticFile, AMissingFileFailsToOpenAndLeavesAnEmptyExport) {
  ScratchFolder folder;
  CollectedLines display;
  try {
    ListSemanticFile((folder / "none.sem").string(), display);
    FAIL();
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open file \"" + (folder / "none.sem").string() + "\". " + testing::kNoSuchFileText);
  }
  // The display is cleared before the open fails, so a missing file still costs the old text.
  EXPECT_EQ(display.clears, 1);
  EXPECT_EQ(readFile(folder / kSemanticFileExportFile), "");
}

}  // namespace
}  // namespace sonafex
