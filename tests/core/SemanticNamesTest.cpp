/*
 * Checks how the name file is split into a SemanticNameList and how numbers are looked up in it.
 * loadFrom writes the given bytes under the name LoadSemanticNames expects in the current folder,
 * and the table of cases compares the resulting entries byte for byte. The remaining tests cover
 * lookup by number, loading twice, and a name file that is missing or is a folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Failures.h"
#include "SemanticNameList.h"
#include "TestFiles.h"

namespace sonafex {
namespace {

using testing::Bytes;
using testing::ScratchFolder;
using testing::writeFile;

std::vector<std::string> namesOf(const SemanticNameList& list) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.count(); ++i) names.push_back(list.at(i));
  return names;
}

std::vector<std::string> loadFrom(const std::string& bytes) {
  ScratchFolder folder;
  writeFile(folder / kSemanticNamesFile, bytes);
  SemanticNameList list;
  LoadSemanticNames(list);
  return namesOf(list);
}

struct LineCase {
  // Also becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Rows are named; their bytes would only clutter the test list.
void PrintTo(const LineCase& c, std::ostream* out) {
  *out << c.name;
}

class NameFileLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(NameFileLines, SplitAsTheOldTextFilesDid) {
  EXPECT_EQ(loadFrom(GetParam().bytes), GetParam().lines);
}

const std::string kLong(70000, 'a');

// CR is dropped and LF ends a line. Byte 26 ends the file at the start of a line, or when met
// again while skipping; elsewhere it ends the text and skips to the next LF, so A 26 B LF C LF
// gives A and C. A last line without LF counts, but a final line end adds no empty name. In the
// split row, 65535 x bytes make the CR byte 65536 and the LF the first one after 64 KiB.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameFileLines,
    ::testing::Values(
        LineCase{"CrLfEnds", "A\r\nB\r\n", {"A", "B"}}, LineCase{"LfEndsAndLastLineWithoutEnd", "A\nB", {"A", "B"}},
        LineCase{"LoneCrIsDropped", "A\rB\r\n", {"AB"}}, LineCase{"CrAtEndOfFileIsDropped", "A\r", {"A"}},
        LineCase{"CrBeforeCrLf", "A\r\r\nB", {"A", "B"}},
        LineCase{"CtrlZEndsTheTextAndSkipsTheRestOfTheLine", Bytes({'A', 26, 'B', 10, 'C', 10}), {"A", "C"}},
        LineCase{"CtrlZAtLineStartEndsTheFile", Bytes({'A', 10, 26, 'B', 10, 'C', 10}), {"A"}},
        LineCase{"SecondCtrlZWhileSkippingEndsTheFile", Bytes({'A', 26, 'B', 26, 'C', 10, 'D', 10}), {"A"}},
        LineCase{"CtrlZAfterCrLfEndsTheFile", Bytes({'A', 13, 10, 26}), {"A"}}, LineCase{"EmptyFile", "", {}},
        LineCase{"OnlyCrLfIsOneEmptyLine", "\r\n", {""}}, LineCase{"EmptyLinesAreNames", "\n\nA\n", {"", "", "A"}},
        LineCase{"BlanksAreKept", " Bass \r\n", {" Bass "}},
        LineCase{
            "ZeroAndHighBytesAreKept", Bytes({'B', 0, 's', 0xFF, 0x80, 13, 10}), {Bytes({'B', 0, 's', 0xFF, 0x80})}},
        LineCase{"LineLongerThanTheReadBuffer", kLong + "\r\nB", {kLong, "B"}},
        LineCase{"CrLfSplitAcrossReads", std::string(65535, 'x') + "\r\nB", {std::string(65535, 'x'), "B"}},
        LineCase{"SkipAcrossReads", "A" + Bytes({26}) + std::string(70000, 'z') + "\nC", {"A", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SemanticNames, NumberZeroIsNoneAndOthersCountFromOne) {
  SemanticNameList list;
  for (const char* name : {"Bass", "Strings", "Brass"}) list.append(name);
  EXPECT_EQ(SemanticNameFor(list, 0), "None");
  EXPECT_EQ(SemanticNameFor(list, 1), "Bass");
  EXPECT_EQ(SemanticNameFor(list, 3), "Brass");
  try {
    // Number 4 asks for index 3, and the message gives that index, not the number.
    SemanticNameFor(list, 4);
    FAIL() << "number 4 has no entry";
  } catch (const EStringListError& failure) {
    EXPECT_STREQ(failure.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(list.at(3), EStringListError);
}

TEST(SemanticNames, ANameReadingNoneIsJustAName) {
  SemanticNameList list;
  list.append("None");
  EXPECT_EQ(SemanticNameFor(list, 1), "None");
}

TEST(SemanticNames, MissingFileLeavesTheListEmptyAndNumberZeroStillWorks) {
  ScratchFolder folder;
  SemanticNameList list;
  try {
    LoadSemanticNames(list);
    FAIL() << "d20sem.hru is missing";
  } catch (const EInOutError& failure) {
    EXPECT_EQ(failure.code(), 2);
    EXPECT_STREQ(failure.what(), "File not found");
  }
  EXPECT_EQ(list.count(), 0u);
  // Number 0 needs no entry, so it works on an empty list, whereas number 1 asks for index 0 and
  // throws.
  EXPECT_EQ(SemanticNameFor(list, 0), "None");
  EXPECT_THROW(SemanticNameFor(list, 1), EStringListError);
}

TEST(SemanticNames, EachLoadAppendsTheWholeFileAgain) {
  ScratchFolder folder;
  writeFile(folder / kSemanticNamesFile, "A\r\nB\r\n");
  SemanticNameList list;
  LoadSemanticNames(list);
  // Loading does not clear the list, so a caller who wants a fresh one must pass an empty list;
  // here number 3 would give A again.
  LoadSemanticNames(list);
  EXPECT_EQ(namesOf(list), (std::vector<std::string>{"A", "B", "A", "B"}));
}

TEST(SemanticNames, AFolderNamedLikeTheListFailsAsAReadError) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder / kSemanticNamesFile);
  SemanticNameList list;
  try {
    LoadSemanticNames(list);
    FAIL() << "a folder holds no lines";
  } catch (const EInOutError& failure) {
#ifdef _WIN32
    EXPECT_STREQ(failure.what(), "File access denied");  // Windows refuses the open itself
#else
    // Opening a folder for reading works here, and reading from it then fails with EISDIR, 21.
    EXPECT_STREQ(failure.what(), "I/O error 21");
#endif
  }
}

}  // namespace
}  // namespace sonafex
