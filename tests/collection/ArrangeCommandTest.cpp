// copy, move, delete and restore through sonafex-list: each case compares
// both libraries, their backups and the folder's entries with what is
// expected, and every refusal leaves all of them exactly as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// Each record is known by its name's letter.
std::string records(const std::string& letters) {
  std::string bytes;
  for (const char letter : letters) bytes += libraryRecord(std::string(1, letter) + " patch", {letter}, letter);
  return bytes;
}

// bank.lib: A to F and a part-record no action may move from the end.
const std::string kBankTail(44, '\x7e');
std::string bank(const std::string& letters) { return records(letters) + kBankTail; }
const std::string kBank = bank("ABCDEF");
const std::string kPads = records("PQR");

struct ArrangeCase {
  const char* label;
  std::vector<std::string> args;
  std::string bank;  ///< bank.lib's letters after
  std::string pads;  ///< pads.lib's letters after
};

class ArrangeCommand : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ArrangeCommand, WritesWhatItSaysAndKeepsTheOriginalsAsBak) {
  const ArrangeCase& c = GetParam();
  ScratchFolder folder;
  writeFile(folder / "bank.lib", kBank);
  writeFile(folder / "pads.lib", kPads);
  const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile(folder / "bank.lib"), bank(c.bank));
  EXPECT_EQ(readFile(folder / "pads.lib"), records(c.pads));
  std::set<std::string> expected{"bank.lib", "pads.lib"};
  // Every case changes each library it writes, and a copy never writes its source.
  const bool bankWritten = c.bank != "ABCDEF";
  const bool padsWritten = c.pads != "PQR";
  if (bankWritten) {
    expected.insert("bank.lib.bak");
    EXPECT_EQ(readFile(folder / "bank.lib.bak"), kBank);
  }
  if (padsWritten) {
    expected.insert("pads.lib.bak");
    EXPECT_EQ(readFile(folder / "pads.lib.bak"), kPads);
  }
  EXPECT_EQ(folderEntries(folder.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Copy, ArrangeCommand,
    ::testing::Values(
        ArrangeCase{"AtTheEndInTheOrderWritten", {"copy", "pads.lib", "3,1", "bank.lib"}, "ABCDEFRP", "PQR"},
        ArrangeCase{"AtTheFront", {"copy", "pads.lib", "2-3", "bank.lib", "--at", "1"}, "QRABCDEF", "PQR"},
        ArrangeCase{"OnePastTheLast", {"copy", "pads.lib", "2", "bank.lib", "--at=7"}, "ABCDEFQ", "PQR"},
        ArrangeCase{"Over", {"copy", "pads.lib", "3,1", "bank.lib", "--over", "5"}, "ABCDRP", "PQR"},
        ArrangeCase{"WithinOneLibrary", {"copy", "bank.lib", "5-6,1", "bank.lib", "--at", "2"}, "AEFABCDEF",
                    "PQR"},
        ArrangeCase{"OverWithinOneLibrary", {"copy", "bank.lib", "1-2", "bank.lib", "--over", "2"}, "AABDEF",
                    "PQR"}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(
    Move, ArrangeCommand,
    ::testing::Values(
        ArrangeCase{"ToTheFront", {"move", "bank.lib", "5", "bank.lib", "--at", "1"}, "EABCDF", "PQR"},
        ArrangeCase{"ToTheEnd", {"move", "bank.lib", "1", "bank.lib"}, "BCDEFA", "PQR"},
        ArrangeCase{"InFrontOfAPatchThatStays", {"move", "bank.lib", "2,4", "bank.lib", "--at", "3"}, "ABDCEF",
                    "PQR"},
        ArrangeCase{"InFrontOfAMovedPatchLandsBeforeTheNextThatStays",
                    {"move", "bank.lib", "3,1", "bank.lib", "--at", "1"},
                    "CABDEF",
                    "PQR"},
        ArrangeCase{"SwapTwo", {"move", "bank.lib", "4", "bank.lib", "--at", "2"}, "ADBCEF", "PQR"},
        ArrangeCase{"IntoAnotherLibrary", {"move", "bank.lib", "6,2", "pads.lib", "--at", "2"}, "ACDE", "PFBQR"},
        ArrangeCase{"EverythingOut", {"move", "bank.lib", "1-6", "pads.lib"}, "", "PQRABCDEF"}),
    [](const auto& info) { return info.param.label; });

INSTANTIATE_TEST_SUITE_P(Delete, ArrangeCommand,
                         ::testing::Values(ArrangeCase{"SomeCloseUp", {"delete", "bank.lib", "4-5,1"}, "BCF", "PQR"},
                                           ArrangeCase{"All", {"delete", "bank.lib", "1-6"}, "", "PQR"}),
                         [](const auto& info) { return info.param.label; });

TEST(ArrangeCommandRestore, BringsTheOriginalBackAndKeepsTheBak) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", kBank);
  ASSERT_EQ(runProgram(SONAFEX_LIST_PATH, {"delete", "bank.lib", "2"}, folder.path()).status, 0);
  ASSERT_EQ(runProgram(SONAFEX_LIST_PATH, {"move", "bank.lib", "1", "bank.lib"}, folder.path()).status, 0);
  EXPECT_EQ(readFile(folder / "bank.lib"), bank("CDEFA"));
  const RunResult run = runProgram(SONAFEX_LIST_PATH, {"restore", "bank.lib"}, folder.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile(folder / "bank.lib"), kBank);
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), kBank);
  // Where the last save cannot be told from the .bak (Windows keeps it in a
  // stream of the .bak, which Wine's volumes lack), the move's save also kept
  // what it replaced, as a numbered backup of its own.
  std::set<std::string> expected{"bank.lib", "bank.lib.bak", "bank.lib.1.bak"};
  std::string restoreKept = "bank.lib.1.bak";
  if (std::filesystem::exists(folder / "bank.lib.2.bak")) {
    EXPECT_EQ(readFile(folder / "bank.lib.1.bak"), bank("ACDEF"));
    expected.insert("bank.lib.2.bak");
    restoreKept = "bank.lib.2.bak";
  }
  // What the restore replaced stays, so a mistaken restore can be undone.
  EXPECT_EQ(readFile(folder / restoreKept), bank("CDEFA"));
  EXPECT_EQ(folderEntries(folder.path()), expected);
}

TEST(ArrangeCommandRefusal, LeavesTheLibrariesTheirBakAndTheFolderAsTheyWere) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of standard error
  } cases[] = {
      {"patch 0", {"delete", "bank.lib", "2,0"}, 2, "sonafex-list: patch numbers start at 1\nUsage:"},
      {"at 0", {"copy", "pads.lib", "1", "bank.lib", "--at", "0"}, 2, "sonafex-list: patch numbers start at 1\n"},
      {"an empty item", {"delete", "bank.lib", "1,,2"}, 2, "sonafex-list: '1,,2' is not a list of patches\n"},
      {"no number", {"delete", "bank.lib", "x-3"}, 2, "sonafex-list: range 'x-3': patch 'x' is not a patch number\n"},
      {"number past any file", {"delete", "bank.lib", "18446744073709551617"}, 2,
       "sonafex-list: patch 18446744073709551617 is past the largest patch number, 72057594037927935\n"},
      {"backwards", {"copy", "bank.lib", "5-2", "pads.lib"}, 2, "sonafex-list: range '5-2' runs backwards\n"},
      {"twice", {"move", "bank.lib", "1,2-4,3", "pads.lib"}, 2, "sonafex-list: patch 3 is given twice\n"},
      {"at and over",
       {"copy", "bank.lib", "1", "pads.lib", "--at", "1", "--over", "1"},
       2,
       "sonafex-list: --at and --over cannot be given together\n"},
      {"move over", {"move", "bank.lib", "1", "pads.lib", "--over", "1"}, 2,
       "sonafex-list: unknown option '--over' for move\n"},
      {"missing word", {"copy", "bank.lib", "1"}, 2, "sonafex-list: 'copy' takes SOURCE, PATCHES and TARGET\n"},
      {"restore takes one", {"restore"}, 2, "sonafex-list: 'restore' takes LIBRARY\n"},
      {"copied patch past the end",
       {"copy", "bank.lib", "2,7-9", "pads.lib"},
       1,
       "Cannot copy from \"{dir}/bank.lib\". It has no patch 7; it holds 6 patches.\n"},
      {"moved patch past the end",
       {"move", "pads.lib", "4", "bank.lib"},
       1,
       "Cannot save \"{dir}/pads.lib\". It has no patch 4; it holds 3 patches.\n"},
      {"deleted patch past the end",
       {"delete", "bank.lib", "7"},
       1,
       "Cannot save \"{dir}/bank.lib\". It has no patch 7; it holds 6 patches.\n"},
      {"at past the end",
       {"copy", "bank.lib", "1", "pads.lib", "--at", "5"},
       1,
       "Cannot save \"{dir}/pads.lib\". It has no patch 5; it holds 3 patches.\n"},
      {"over running past the end",
       {"copy", "bank.lib", "1-2", "pads.lib", "--over", "3"},
       1,
       "Cannot save \"{dir}/pads.lib\". It has no patch 4; it holds 3 patches.\n"},
      {"move at past the end within",
       {"move", "bank.lib", "1", "bank.lib", "--at", "8"},
       1,
       "Cannot save \"{dir}/bank.lib\". It has no patch 8; it holds 6 patches.\n"},
      {"missing source", {"copy", "gone.lib", "1", "pads.lib"}, 1, "Cannot open file \"{dir}/gone.lib\"."},
      {"missing target", {"move", "bank.lib", "1", "gone.lib"}, 1,
       "Cannot save \"{dir}/gone.lib\". No such file or directory.\n"},
      {"read-only target", {"copy", "bank.lib", "1", "locked.lib"}, 1,
       "Cannot save \"{dir}/locked.lib\". Permission denied.\n"},
      // The receiving library would be written first: the giver is held from the start.
      {"read-only source of a move", {"move", "locked.lib", "1", "pads.lib"}, 1,
       "Cannot save \"{dir}/locked.lib\". Permission denied.\n"},
      {"no backup", {"restore", "pads.lib"}, 1,
       "Cannot restore \"{dir}/pads.lib\". It has no backup \"{dir}/pads.lib.bak\".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    writeFile(folder / "bank.lib", kBank);
    writeFile(folder / "bank.lib.bak", "older");
    writeFile(folder / "pads.lib", kPads);
    writeFile(folder / "locked.lib", kPads);
    fs::permissions(folder / "locked.lib", fs::perms::owner_read | fs::perms::group_read);
    const auto before = folderEntries(folder.path());
    const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    std::string expected = c.err;
    const std::string dir = fs::canonical(folder.path()).string();
    for (auto at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}"))
      expected.replace(at, 5, dir);
#ifdef _WIN32
    // Windows' own words and paths differ; the status and the untouched files are what count there.
    const bool sameWords = c.status == 2;
#else
    const bool sameWords = true;
#endif
    if (sameWords) {
      EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
    }
    EXPECT_EQ(readFile(folder / "bank.lib"), kBank);
    EXPECT_EQ(readFile(folder / "bank.lib.bak"), "older");
    EXPECT_EQ(readFile(folder / "pads.lib"), kPads);
    EXPECT_EQ(readFile(folder / "locked.lib"), kPads);
    EXPECT_EQ(folderEntries(folder.path()), before);
  }
}

#ifndef _WIN32
// Two moves the opposite way between two libraries at once. strace holds the
// first one for 0.7 s right after it took its first lock, so the second
// always starts meanwhile: taken in the order of the paths, the locks make it
// wait and work on what the first saved; taken giver first, each would hold
// one library and wait for the other until both gave up.
TEST(ArrangeCommandTwoWriters, OppositeMovesAtOnceBothLand) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace (scripts/setup-debian.sh installs it)";
  ScratchFolder folder;
  std::string a;
  std::string b;
  for (int k = 0; k < 300; ++k) {
    a += libraryRecord("A" + std::to_string(k), {1}, 'a');
    b += libraryRecord("B" + std::to_string(k), {2}, 'b');
  }
  for (const auto& [held, waiting] : {std::pair{"a.lib", "b.lib"}, std::pair{"b.lib", "a.lib"}}) {
    SCOPED_TRACE(held);
    writeFile(folder / "a.lib", a);
    writeFile(folder / "b.lib", b);
    fs::remove(folder / "a.lib.bak");
    fs::remove(folder / "b.lib.bak");
    // LeakSanitizer cannot work under ptrace; the other sanitizers can.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string noLeakCheck = "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
    const StartedProgram first = startProgram(
        strace,
        {"-f", "-o", "/dev/null", "-E", noLeakCheck, "-e", "trace=flock", "-e", "inject=flock:delay_exit=700000:when=1",
         SONAFEX_LIST_PATH, "move", held, "1", waiting},
        folder.path(), folder / "out1", folder / "err1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const RunResult second = runProgram(SONAFEX_LIST_PATH, {"move", waiting, "1", held}, folder.path());
    const RunResult one = finishProgram(first);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(second.status, 0) << second.err;
    // In either order, each library's first patch ends up last in the other.
    EXPECT_TRUE(readFile(folder / "a.lib") == a.substr(256) + b.substr(0, 256));
    EXPECT_TRUE(readFile(folder / "b.lib") == b.substr(256) + a.substr(0, 256));
  }
}

// The same two moves through symbolic links: c.lib leads to b.lib and z.lib
// to a.lib, so by their paths the two moves would take the locks in
// opposite orders; by the files they lead to, in one order.
TEST(ArrangeCommandTwoWriters, OppositeMovesThroughLinksBothLand) {
  const std::string strace = "/usr/bin/strace";
  if (!fs::exists(strace)) GTEST_SKIP() << "no strace (scripts/setup-debian.sh installs it)";
  ScratchFolder folder;
  std::string a;
  std::string b;
  for (int k = 0; k < 300; ++k) {
    a += libraryRecord("A" + std::to_string(k), {1}, 'a');
    b += libraryRecord("B" + std::to_string(k), {2}, 'b');
  }
  writeFile(folder / "a.lib", a);
  writeFile(folder / "b.lib", b);
  fs::create_symlink("b.lib", folder / "c.lib");
  fs::create_symlink("a.lib", folder / "z.lib");
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string noLeakCheck = "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0";
  const StartedProgram first = startProgram(
      strace,
      {"-f", "-o", "/dev/null", "-E", noLeakCheck, "-e", "trace=flock", "-e", "inject=flock:delay_exit=700000:when=1",
       SONAFEX_LIST_PATH, "move", "a.lib", "1", "b.lib"},
      folder.path(), folder / "out1", folder / "err1");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const RunResult second = runProgram(SONAFEX_LIST_PATH, {"move", "c.lib", "1", "z.lib"}, folder.path());
  const RunResult one = finishProgram(first);
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(readFile(folder / "a.lib") == a.substr(256) + b.substr(0, 256));
  EXPECT_TRUE(readFile(folder / "b.lib") == b.substr(256) + a.substr(0, 256));
  EXPECT_TRUE(fs::is_symlink(folder / "c.lib") && fs::is_symlink(folder / "z.lib"));
}
#endif

}  // namespace
}  // namespace sonafex::testing
