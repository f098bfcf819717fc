/*
 * Checks ExportSemanticList, which numbers the names from 1 and sends the same lines to the
 * display and the export file. It goes through a fixed 255 entries whatever the list's length: a
 * longer list is cut off, and a shorter one ends in an EStringListError after the lines before the
 * gap. The tests build lists of known names, run the export in a scratch folder and compare the
 * outputs, also when the file cannot be created or the disk is full.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CollectedLines.h"
#include "Failures.h"
#include "Listings.h"
#include "TestFiles.h"

namespace sonafex {
namespace {

using testing::CollectedLines;
using testing::crlfLines;
using testing::readFile;
using testing::ScratchFolder;

SemanticNameList namesCalled(std::size_t count) {
  SemanticNameList list;
  for (std::size_t i = 0; i < count; ++i) {
    // Built by appending: "N" + std::to_string() trips a false -Wrestrict of g++ 12 at -O2.
    std::string name = "N";
    name += std::to_string(i + 1);
    list.append(name);
  }
  return list;
}

std::vector<std::string> numberedLines(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(std::to_string(i + 1) + " - N" + std::to_string(i + 1));
  return lines;
}

TEST(ExportSemanticList, ListsTheFirstTwoHundredFiftyFiveNamesOrFailsAtTheFirstMissingOne) {
  const struct {
    const char* name;
    std::size_t names;
    std::size_t lines;
    const char* failure;
  } cases[] = {
      {"exactly 255", 255, 255, ""},
      {"300: the rest appear nowhere", 300, 255, ""},
      {"10", 10, 10, "List index out of bounds (10)"},
      {"none: the name file was missing", 0, 0, "List index out of bounds (0)"},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    CollectedLines display;
    // Must be gone afterwards in the failing rows as well, since the display is cleared before the
    // first name is looked up.
    display.lines = {"old line"};
    std::string failure;
    try {
      ExportSemanticList(namesCalled(c.names), display);
    } catch (const EStringListError& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, c.failure) << c.name;
    EXPECT_EQ(display.lines, numberedLines(c.lines)) << c.name;
    EXPECT_EQ(readFile(folder / kNameListExportFile), crlfLines(numberedLines(c.lines))) << c.name;
  }
}

TEST(ExportSemanticList, AnEmptyNameEndsItsLineWithTheBlank) {
  ScratchFolder folder;
  SemanticNameList list;
  list.append("");
  // Fills the list to 255 entries; a shorter one would throw.
  for (int i = 1; i < 255; ++i) list.append("x");
  CollectedLines display;
  ExportSemanticList(list, display);
  EXPECT_EQ(display.lines.front(), "1 - ");
  EXPECT_EQ(readFile(folder / kNameListExportFile).substr(0, 6), "1 - \r\n");
}

TEST(ExportSemanticList, AnExportThatCannotBeCreatedLeavesTheDisplayAsItWas) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / kNameListExportFile);
  CollectedLines display;
  display.lines = {"old line"};
  EXPECT_THROW(ExportSemanticList(namesCalled(255), display), EInOutError);
  // The export is created before the display is cleared, the reverse of ListLibrary, so this
  // failure leaves the old text.
  EXPECT_EQ(display.clears, 0);
  EXPECT_EQ(display.lines, std::vector<std::string>{"old line"});
}

TEST(ExportSemanticList, AFullDiskStopsRightAfterTheLineThatFillsTheBuffer) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ScratchFolder folder;
  std::filesystem::create_symlink("/dev/full", folder / kNameListExportFile);
  const std::vector<std::string> expected = numberedLines(255);
  // The line during which the running total of bytes, CR LF included, reaches 128.
  std::size_t total = 0;
  std::size_t handOverLine = 0;
  while ((total += expected[handOverLine].size() + 2) < 128) ++handOverLine;
  CollectedLines display;
  try {
    ExportSemanticList(namesCalled(255), display);
    FAIL();
  } catch (const EInOutError& failure) {
    EXPECT_STREQ(failure.what(), "I/O error 28");
  }
  EXPECT_EQ(display.lines, numberedLines(handOverLine + 1));
}

}  // namespace
}  // namespace sonafex
