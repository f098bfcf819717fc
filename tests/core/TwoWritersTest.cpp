// An export file may be read but not written by another program while an
// action writes it: a second writer is turned away before it changes a byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CollectedLines.h"
#include "ExportFile.h"
#include "Failures.h"
#include "Listings.h"
#include "TestFiles.h"

namespace sonafex {
namespace {

using testing::CollectedLines;
using testing::readFile;
using testing::ScratchFolder;

// Each system's own number: EWOULDBLOCK from the lock on Linux, the sharing
// violation on Windows.
#ifdef _WIN32
constexpr char kSecondWriterRefused[] = "I/O error 32";
#else
constexpr char kSecondWriterRefused[] = "I/O error 11";
#endif

SemanticNameList oneName() {
  SemanticNameList names;
  names.append("Bass");
  return names;
}

TEST(TwoWriters, TheSecondIsRefusedAndTheFirstFileIsComplete) {
  const struct {
    const char* name;
    const char* exportName;
    void (*run)(DisplayLines&);
    bool clearsFirst;  // the listings clear the display before they create the file
  } cases[] = {
      // The record files named here do not exist: had they been opened, the
      // failure would be an EFOpenError.
      {"library", kLibraryExportFile, [](DisplayLines& d) { ListLibrary("missing.lib", oneName(), d); }, true},
      {"semantic file", kSemanticFileExportFile, [](DisplayLines& d) { ListSemanticFile("missing.sem", d); }, true},
      {"name list", kNameListExportFile, [](DisplayLines& d) { ExportSemanticList(oneName(), d); }, false},
  };
  for (const auto& c : cases) {
    ScratchFolder folder;
    ExportFile first(c.exportName);
    first.writeLine("first writer, line 1");
    CollectedLines display;
    display.lines = {"old line"};
    try {
      c.run(display);
      FAIL() << c.name << ": the second writer was let in";
    } catch (const EInOutError& failure) {
      EXPECT_STREQ(failure.what(), kSecondWriterRefused) << c.name;
    }
    EXPECT_EQ(display.lines, c.clearsFirst ? std::vector<std::string>{} : std::vector<std::string>{"old line"})
        << c.name;
    first.writeLine("first writer, line 2");
    first.close();
    EXPECT_EQ(readFile(folder / c.exportName), "first writer, line 1\r\nfirst writer, line 2\r\n") << c.name;
  }
}

TEST(TwoWriters, AWriterThatClosedLeavesTheFileFreeForTheNext) {
  ScratchFolder folder;
  {
    ExportFile first(kNameListExportFile);
    first.writeLine("old");
    first.close();
  }
  CollectedLines display;
  EXPECT_THROW(ExportSemanticList(oneName(), display), EStringListError);  // got past the create
  EXPECT_EQ(readFile(folder / kNameListExportFile), "1 - Bass\r\n");
}

}  // namespace
}  // namespace sonafex
