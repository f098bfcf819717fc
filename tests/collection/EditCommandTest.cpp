// rename and set-category through sonafex-list: each case compares the whole
// library with the bytes expected, and every refusal leaves the library, its
// backup and its folder exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// A name's category number is its place in this list, counted from 1: Bass 1, Pad 2, Lead 3, bass
// 4, Strings 5. Number 0 is left for NONE. "Bass" and "bass" differ only in case, so a lookup that
// ignores case finds two and must settle on the first. Reordering the list changes the bytes the
// set-category cases expect.
const std::string kNames = crlfLines({"Bass", "Pad", "Lead", "bass", "Strings"});

// Two patches and a 44-byte part-record that no edit may touch.
std::string bank() {
  // The cases place patch 1 at byte 0 and patch 2 at byte 256. Both names fill all ten characters
  // with their blanks, so a shorter new name has to overwrite what is left of the old one.
  std::string bytes = libraryRecord("Old Bass  ", {1, 2}, '\x11') + libraryRecord("Old Pad   ", {2}, '\x22');
  // 44 bytes are less than one 256-byte record, so the bank is 2 * 256 + 44 = 556 bytes long and
  // still counts as two patches. Patch 3 would start at byte 512, inside this tail, and has to be
  // refused.
  bytes += std::string(44, '\x7e');
  return bytes;
}

// Overwrites as many bytes as the replacement holds, so the length stays the same while the
// replacement ends within the bytes. The argument is a copy, and an offset past its end throws
// std::out_of_range.
std::string with(std::string bytes, std::size_t offset, const std::string& replacement) {
  bytes.replace(offset, replacement.size(), replacement);
  return bytes;
}

struct EditCase {
  // Also becomes the last part of the test's name, so it must be unique within its suite and made
  // of letters and digits only, as GoogleTest requires.
  const char* label;
  std::vector<std::string> args;
  // Counted from the start of the whole library, not of the patch.
  std::size_t offset;
  // The bytes expected at offset, blanks included; everything outside them must stay as bank()
  // made it.
  std::string bytes;
};

class EditCommand : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditCommand, ChangesOnlyTheNamedBytesAndKeepsTheOriginalAsBak) {
  const EditCase& c = GetParam();
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  writeFile(folder / "other.hru", crlfLines({"Pad", "Bass"}));
  writeFile(folder / "bank.lib", bank());
  // The arguments name their files without a folder, so the program has to run inside the scratch
  // folder to find them and the default d20sem.hru.
  const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // Comparing the whole file also catches a stray change in the other patch or in the tail.
  EXPECT_EQ(readFile(folder / "bank.lib"), with(bank(), c.offset, c.bytes));
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), bank());
  // The exact set of names shows that no temporary file is left behind.
  EXPECT_EQ(folderEntries(folder.path()),
            (std::set<std::string>{"bank.lib", "bank.lib.bak", "d20sem.hru", "other.hru"}));
}

// A name takes ten bytes at the start of its record, filled up with blanks. The length that counts
// is in bytes of the chosen charset, not of the UTF-8 argument: the five characters of the Windows
// case take 15 bytes in UTF-8 but become 80 E9 00 09 AD and five blanks. Hex digits go in as they
// are, even 00.
INSTANTIATE_TEST_SUITE_P(
    Rename, EditCommand,
    ::testing::Values(
        EditCase{"PaddedWithBlanks", {"rename", "bank.lib", "2", "Warm Pad"}, 256, "Warm Pad  "},
        EditCase{"TenCharactersExactly", {"rename", "bank.lib", "1", "0123456789"}, 0, "0123456789"},
        EditCase{"WindowsCharactersAndControlPictures",
                 {"rename", "bank.lib", "1", "\xE2\x82\xAC\xC3\xA9\xE2\x90\x80\xE2\x90\x89\xE2\x80\x90"},
                 0,
                 Bytes({0x80, 0xE9, 0x00, 0x09, 0xAD, ' ', ' ', ' ', ' ', ' '})},
        EditCase{"AtariCharacters",
                 {"rename", "--charset", "atari-st", "bank.lib", "1", "\xC3\xA9\xCE\xB1"},
                 0,
                 Bytes({0x82, 0xE0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '})},
        EditCase{"OptionsAfterTheWordsToo",
                 {"rename", "bank.lib", "1", "\xC3\xA9", "--charset", "atari-st"},
                 0,
                 Bytes({0x82, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '})},
        EditCase{"HexInEitherCaseAnyByte",
                 {"rename", "--hex", "00ff0A0d", "bank.lib", "2"},
                 256,
                 Bytes({0x00, 0xFF, 0x0A, 0x0D, ' ', ' ', ' ', ' ', ' ', ' '})},
        EditCase{"HexOfTenBytes", {"rename", "--hex", "41424344454647484950", "bank.lib", "1"}, 0, "ABCDEFGHIP"}),
    [](const auto& info) { return info.param.label; });

// Slot s of patch p is the byte at (p - 1) * 256 + 247 + s: slot 8 of patch 2 is 256 + 255, slot 3
// of patch 1 is 250. Read as octal, "0255" would give 173 instead of 255. "Bass" is 1 in
// d20sem.hru but 2 in other.hru, which shows which list was used.
INSTANTIATE_TEST_SUITE_P(
    SetCategory, EditCommand,
    ::testing::Values(
        EditCase{"ByNumber", {"set-category", "bank.lib", "2", "8", "255"}, 256 + 255, Bytes({255})},
        // Leading zeros are read one way, whatever the number's length.
        EditCase{"LeadingZeros", {"set-category", "bank.lib", "02", "08", "0255"}, 256 + 255, Bytes({255})},
        EditCase{"NoneInAnyCase", {"set-category", "bank.lib", "1", "2", "NONE"}, 249, Bytes({0})},
        EditCase{"ByNameInAnyCaseWithBlanks", {"set-category", "bank.lib", "1", "3", "  strings "}, 250, Bytes({5})},
        EditCase{"ANameTwiceInTheListTakesItsFirstNumber",
                 {"set-category", "bank.lib", "2", "1", "BASS"},
                 256 + 248,
                 Bytes({1})},
        EditCase{"AnotherNameList",
                 {"set-category", "--names", "other.hru", "bank.lib", "1", "1", "Bass"},
                 248,
                 Bytes({2})}),
    [](const auto& info) { return info.param.label; });

// Status 2 goes with arguments that are wrong in themselves, status 1 with those that fail against
// the name list or the library. Some numbers are picked to wrap: category 256 would become 0, or
// NONE, in one byte, and patch 18446744073709551617 is 2^64 + 1, which would become patch 1 in 64
// bits. The largest patch number is 2^56 - 1, so that 256 times it still fits in 64 bits.
TEST(EditCommandRefusal, LeavesTheLibraryItsBakAndTheFolderAsTheyWere) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of standard error
  } cases[] = {
      {"patch 0", {"rename", "bank.lib", "0", "X"}, 2, "sonafex-list: patch numbers start at 1\nUsage:"},
      {"no number", {"rename", "bank.lib", "two", "X"}, 2, "sonafex-list: patch 'two' is not a number\nUsage:"},
      {"name too long",
       {"rename", "bank.lib", "1", "Eleven Char"},
       2,
       "sonafex-list: the name is 11 characters long; a patch name holds at most 10\nUsage:"},
      {"not in the charset",
       {"rename", "bank.lib", "1", "\xE2\x98\x83"},
       2,
       "sonafex-list: '\xE2\x98\x83' (U+2603) cannot be written in windows-1252\nUsage:"},
      {"not in atari-st",
       {"rename", "--charset", "atari-st", "bank.lib", "1", "\xE2\x82\xAC"},
       2,
       "sonafex-list: '\xE2\x82\xAC' (U+20AC) cannot be written in atari-st\nUsage:"},
      {"the replacement character",
       {"rename", "bank.lib", "1", "\xEF\xBF\xBD"},
       2,
       "sonafex-list: U+FFFD stands for several bytes"},
      {"odd hex",
       {"rename", "--hex", "414", "bank.lib", "1"},
       2,
       "sonafex-list: --hex '414' is not an even number of hex digits\nUsage:"},
      {"hex past ten bytes",
       {"rename", "--hex", "4142434445464748494A4B", "bank.lib", "1"},
       2,
       "sonafex-list: --hex gives at most 10 bytes\nUsage:"},
      {"slot 9",
       {"set-category", "bank.lib", "1", "9", "1"},
       2,
       "sonafex-list: slot '9' is not between 1 and 8\nUsage:"},
      {"slot 0",
       {"set-category", "bank.lib", "1", "0", "1"},
       2,
       "sonafex-list: slot '0' is not between 1 and 8\nUsage:"},
      {"number 256",
       {"set-category", "bank.lib", "1", "1", "256"},
       2,
       "sonafex-list: category number 256 is not between 0 and 255\nUsage:"},
      {"number 256 with leading zeros",
       {"set-category", "bank.lib", "1", "1", "000256"},
       2,
       "sonafex-list: category number 000256 is not between 0 and 255\nUsage:"},
      {"a patch number past 64 bits",
       {"rename", "bank.lib", "18446744073709551617", "X"},
       2,
       "sonafex-list: patch 18446744073709551617 is past the largest patch number, 72057594037927935\nUsage:"},
      {"missing word",
       {"set-category", "bank.lib", "1", "1"},
       2,
       "sonafex-list: 'set-category' takes LIBRARY, PATCH, SLOT and CATEGORY\nUsage:"},
      {"unknown category",
       {"set-category", "bank.lib", "1", "1", "Nope"},
       1,
       "sonafex-list: no category named 'Nope' in \"d20sem.hru\"\n"},
      {"patch past the end",
       {"rename", "bank.lib", "3", "X"},
       1,
       "Cannot save \"{dir}/bank.lib\". It has no patch 3; it holds 2 patches.\n"},
      {"missing library",
       {"rename", "gone.lib", "1", "X"},
       1,
       "Cannot save \"{dir}/gone.lib\". No such file or directory.\n"},
      {"read-only library",
       {"rename", "locked.lib", "1", "X"},
       1,
       "Cannot save \"{dir}/locked.lib\". Permission denied.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    writeFile(folder / "d20sem.hru", kNames);
    writeFile(folder / "bank.lib", bank());
    // Unlike the library's own bytes, so a backup made before the refusal would show.
    writeFile(folder / "bank.lib.bak", "older");
    writeFile(folder / "locked.lib", bank());
    // Comes after the file is written, since the write needs the permission taken away here.
    fs::permissions(folder / "locked.lib", fs::perms::owner_read | fs::perms::group_read);
    // Taken once the setup is complete, so any difference later comes from the program.
    const auto before = folderEntries(folder.path());
    const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    std::string expected = c.err;
    // The message holds the full path, known only once the scratch folder exists. The canonical
    // form is needed in case the temporary folder is reached through a symbolic link.
    if (const auto at = expected.find("{dir}"); at != std::string::npos)
      expected.replace(at, 5, fs::canonical(folder.path()).string());
    // Windows' own words and paths differ; the status and the untouched files are what count there.
#ifdef _WIN32
    const bool wordsCount = c.status == 2;
#else
    const bool wordsCount = true;
#endif
    if (wordsCount) {
      // rfind from position 0 can match only at the very start, so this is a prefix test: the
      // usage text may follow without being spelled out here.
      EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
    }
    EXPECT_EQ(readFile(folder / "bank.lib"), bank());
    EXPECT_EQ(readFile(folder / "locked.lib"), bank());
    EXPECT_EQ(readFile(folder / "bank.lib.bak"), "older");
    // Also fails if the missing-library case creates gone.lib.
    EXPECT_EQ(folderEntries(folder.path()), before);
  }
}

TEST(EditCommandBackup, AnExistingBakKeepsTheOldestOriginal) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", bank());
  ASSERT_EQ(runProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "1", "First"}, folder.path()).status, 0);
  // This run starts from a library already renamed to "First"; a backup taken anew would hold that
  // name instead of the original.
  ASSERT_EQ(runProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "1", "Second"}, folder.path()).status, 0);
  EXPECT_EQ(readFile(folder / "bank.lib"), with(bank(), 0, "Second    "));
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), bank());
#ifndef _WIN32
  // The library keeps its permission bits through the swap.
  fs::permissions(folder / "bank.lib", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_EQ(runProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "1", "Third"}, folder.path()).status, 0);
  // Read for others but not for the group is a mix that the usual umasks do not give a new file,
  // so finding it here means the bits were carried over.
  EXPECT_EQ(fs::status(folder / "bank.lib").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
#endif
}

}  // namespace
}  // namespace sonafex::testing
