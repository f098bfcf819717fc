// The arranging actions and the -o outputs where a hostile or unlucky user
// would break them: a move whose second side fails after the first is
// ready, a disk that fails a folder's flush, bytes replaced that no Sonafex
// save wrote, outputs over disk images, archives and libraries, links that
// lead into a disk image, and the words of the refusals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace sonafex::fault {
namespace {

namespace fs = std::filesystem;
using testing::folderEntries;

const std::string kStrace = "/usr/bin/strace";

std::string records(const std::string& prefix, int count) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) bytes += libraryRecord(prefix + "0" + std::to_string(k), {k}, prefix[0]);
  return bytes;
}

const std::string kA = records("A", 3);
const std::string kB = records("B", 2);
const std::string kC = records("C", 2);

std::string placed(std::string text, const fs::path& folder) {
  for (std::string::size_type at; (at = text.find("{dir}")) != std::string::npos;)
    text.replace(at, 5, fs::canonical(folder).string());
  return text;
}

// sonafex-list under strace, one call of a kind failing as a disk would fail it.
ChildSetup underStrace(const std::string& inject, std::vector<std::string> arguments, const fs::path& folder) {
  std::vector<std::string> words{"-f", "-o", "/dev/null", "-e", "inject=" + inject, SONAFEX_LIST_PATH};
  words.insert(words.end(), arguments.begin(), arguments.end());
  ChildSetup setup(words, folder);
  setup.program = kStrace;
  // LeakSanitizer cannot work under ptrace; the other sanitizers can.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  setup.environment = {{"ASAN_OPTIONS", std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0"}};
  return setup;
}

TEST(ArrangeHardening, AMoveThatCannotFinishLeavesBothLibrariesAsTheyWere) {
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace (scripts/setup-debian.sh installs it)";
  const std::vector<std::string> move{"move", "a.lib", "1", "b.lib"};
  // The flushes of both new files and both backups come before either swap:
  // a failing disk at any of them refuses the move with nothing changed.
  std::vector<std::pair<std::string, std::string>> cases;
  for (int call = 1; call <= 4; ++call)
    cases.emplace_back("flush " + std::to_string(call) + " fails", "fsync:error=EIO:when=" + std::to_string(call));
  cases.emplace_back("the giver's backup is a folder", "");
  for (const auto& [label, inject] : cases) {
    SCOPED_TRACE(label);
    Scratch work;
    writeFile(work / "a.lib", kA);
    writeFile(work / "b.lib", kB);
    std::set<std::string> before{"a.lib", "b.lib"};
    if (inject.empty()) {
      fs::create_directory(work / "a.lib.bak");
      before.insert("a.lib.bak");
    }
    const ChildResult run =
        runSonafexList(inject.empty() ? ChildSetup(move, work.path()) : underStrace(inject, move, work.path()));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err, "");
    EXPECT_TRUE(readFile(work / "a.lib") == kA);
    EXPECT_TRUE(readFile(work / "b.lib") == kB);
    EXPECT_EQ(folderEntries(work.path()), before);
  }
}

TEST(ArrangeHardening, ASecondSwapThatFailsSaysWhereThePatchesAre) {
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace (scripts/setup-debian.sh installs it)";
  Scratch work;
  writeFile(work / "a.lib", kA);
  writeFile(work / "b.lib", kB);
  // The receiver's swap is the first rename, the giver's the second.
  const ChildResult run = runSonafexList(
      underStrace("rename:error=EXDEV:when=2", {"move", "a.lib", "1", "b.lib"}, work.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, placed("Cannot save \"{dir}/a.lib\". Invalid cross-device link. The patches were copied into "
                            "\"{dir}/b.lib\" and are still in \"{dir}/a.lib\".\n",
                            work.path()));
  EXPECT_TRUE(readFile(work / "a.lib") == kA);
  EXPECT_TRUE(readFile(work / "b.lib") == kB + kA.substr(0, 256));
  EXPECT_EQ(folderEntries(work.path()), (std::set<std::string>{"a.lib", "b.lib", "b.lib.bak"}));
}

TEST(ArrangeHardening, AFolderFlushThatFailsAfterTheSwapIsReported) {
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace (scripts/setup-debian.sh installs it)";
  const struct {
    const char* label;
    std::vector<std::string> args;
    int call;  // the flush of the folder after the (first) swap
    const char* words;
    std::string a;
    std::string b;
  } cases[] = {
      // The new file, the backup's folder, then the folder after the swap.
      {"rename", {"rename", "a.lib", "1", "X"}, 3,
       "The change to \"{dir}/a.lib\" was made, but the disk did not confirm it (Input/output error); check the "
       "disk before relying on it.\n",
       "X         " + kA.substr(10), kB},
      // Both new files and both backups, then the receiver's folder.
      {"move", {"move", "a.lib", "1", "b.lib"}, 5,
       "The change to \"{dir}/b.lib\" was made, but the disk did not confirm it (Input/output error); check the "
       "disk before relying on it. The patches were copied into \"{dir}/b.lib\" and are still in \"{dir}/a.lib\".\n",
       kA, kB + kA.substr(0, 256)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    writeFile(work / "a.lib", kA);
    writeFile(work / "b.lib", kB);
    const ChildResult run =
        runSonafexList(underStrace("fsync:error=EIO:when=" + std::to_string(c.call), c.args, work.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, placed(c.words, work.path()));
    EXPECT_TRUE(readFile(work / "a.lib") == c.a);
    EXPECT_TRUE(readFile(work / "b.lib") == c.b);
  }
}

TEST(ArrangeHardening, AMoveWithinOneDiskIsOneWriteAndItsFailureSaysSo) {
  if (!fs::exists(kStrace)) GTEST_SKIP() << "no strace (scripts/setup-debian.sh installs it)";
  // A.LIB and B.LIB on one disk, in two folders: one moved with a failing
  // disk, the other without, to show what the moved disk holds.
  const auto makeDisk = [](const fs::path& folder) {
    fs::create_directories(folder);
    writeFile(folder / "a.lib", kA);
    writeFile(folder / "b.lib", kB);
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"format", "d.st"}, {"build", "-o", "d.st/A.LIB", "a.lib"}, {"build", "-o", "d.st/B.LIB", "b.lib"}}) {
      const ChildResult made = runSonafexList(ChildSetup(step, folder));
      ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    fs::remove(folder / "d.st.bak");
  };
  const std::vector<std::string> move{"move", "d.st/A.LIB", "1-2", "d.st/B.LIB"};
  const auto catalog = [](const fs::path& folder) {
    return runSonafexList(ChildSetup({"catalog", "d.st"}, folder)).out;
  };
  Scratch work;
  makeDisk(work / "moved");
  ASSERT_EQ(runSonafexList(ChildSetup(move, work / "moved")).exitCode, 0);
  const struct {
    const char* label;
    int call;  // the flush that fails
    const char* words;
    bool moved;
  } cases[] = {
      // The new image's flush, before anything takes its place.
      {"before the swap", 1, "Cannot save \"{dir}/d.st\". Input/output error.\n", false},
      // The new image, the backup, then the folder after the one swap.
      {"after the swap", 3,
       "The change to \"{dir}/d.st\" was made, but the disk did not confirm it (Input/output error); check the disk "
       "before relying on it. The patches moved from \"{dir}/d.st/A.LIB\" into \"{dir}/d.st/B.LIB\" in that one "
       "write of the disk image.\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path folder = work / c.label;
    makeDisk(folder);
    const std::string before = catalog(folder);
    const ChildResult run = runSonafexList(underStrace("fsync:error=EIO:when=" + std::to_string(c.call), move, folder));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, placed(c.words, folder));
    EXPECT_EQ(catalog(folder), c.moved ? catalog(work / "moved") : before);
  }
}

TEST(ArrangeHardening, BytesNoSonafexSaveWroteAreKeptAsANumberedBackup) {
  Scratch work;
  const auto run = [&](std::vector<std::string> args) {
    const ChildResult done = runSonafexList(ChildSetup(std::move(args), work.path()));
    EXPECT_EQ(done.exitCode, 0) << done.err;
  };
  writeFile(work / "a.lib", kA);
  run({"rename", "a.lib", "1", "X"});
  const std::string renamedA = "X         " + kA.substr(10);
  // Sonafex's own save again: its bytes are replaced, the .bak keeps the original.
  run({"rename", "a.lib", "2", "Y"});
  const bool recorded = folderEntries(work.path()) == std::set<std::string>{"a.lib", "a.lib.bak"};
  if (!recorded) {
    // A file system without extended attributes cannot tell: kept all the same.
    EXPECT_TRUE(readFile(work / "a.lib.1.bak") == renamedA);
    EXPECT_EQ(folderEntries(work.path()), (std::set<std::string>{"a.lib", "a.lib.bak", "a.lib.1.bak"}));
    fs::remove(work / "a.lib.1.bak");
  }
  // Another program copies c.lib over a.lib, in place.
  writeFile(work / "c.lib", kC);
  fs::copy_file(work / "c.lib", work / "a.lib", fs::copy_options::overwrite_existing);
  run({"delete", "a.lib", "1"});
  EXPECT_TRUE(readFile(work / "a.lib") == kC.substr(256));
  EXPECT_TRUE(readFile(work / "a.lib.bak") == kA);
  EXPECT_TRUE(readFile(work / "a.lib.1.bak") == kC);
  // A restore keeps what it replaces, numbered on from the highest.
  run({"restore", "a.lib"});
  EXPECT_TRUE(readFile(work / "a.lib") == kA);
  EXPECT_TRUE(readFile(work / "a.lib.2.bak") == kC.substr(256));
  // A restore that changes nothing keeps nothing more.
  run({"restore", "a.lib"});
  EXPECT_EQ(folderEntries(work.path()),
            (std::set<std::string>{"a.lib", "a.lib.bak", "a.lib.1.bak", "a.lib.2.bak", "c.lib"}));
}

TEST(ArrangeHardening, OutputsNeverGoOverOrIntoWhatSonafexReads) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    int status;
    std::string words;  // the start of the message
  } cases[] = {
      {"over a disk image the walk reads", {"catalog", "-o", "disks/floppy.msa", "disks"}, 2,
       "sonafex-list: the output file \"disks/floppy.msa\" is one of the inputs and would be emptied\n"},
      {"over a zip the walk reads", {"catalog", "-o", "z.zip", "."}, 2,
       "sonafex-list: the output file \"z.zip\" is one of the inputs and would be emptied\n"},
      {"over a disk image that is no input", {"catalog", "-o", "disks/floppy.msa", "live"}, 2,
       "sonafex-list: the output file \"disks/floppy.msa\" has the name of a disk image, and Sonafex would read the "
       "text written there as one; give it another name\n"},
      {"over a library that is no input", {"catalog", "-o", "live/leads.lib", "live/gig-set.lib"}, 2,
       "sonafex-list: the output file \"live/leads.lib\" has the name of a library"},
      {"a new library of text", {"usage", "-o", "x.lib", "."}, 2,
       "sonafex-list: the output file \"x.lib\" has the name of a library"},
      {"through a link to a disk image", {"catalog", "-o", "out.csv", "live"}, 2,
       "sonafex-list: the output file \"out.csv\" leads to \"{dir}/disks/floppy.msa\", which has the name of a disk "
       "image"},
      // build puts a new library on a disk image (tests/containers/DiskCommandTest.cpp), never into an archive.
      {"build into an archive", {"build", "-o", "z.zip/NEW.LIB", "live"}, 1,
       "\"z.zip/NEW.LIB\" lies inside the archive \"z.zip\", and Sonafex does not write into archives. Copy the "
       "disk image or library out of the archive first, then change it there.\n"},
      {"catalog into an archive", {"catalog", "-o", "z.zip/all.csv", "live"}, 1,
       "Cannot save \"{dir}/z.zip/all.csv\". \"{dir}/z.zip\" is an archive, not a folder; Sonafex writes no file "
       "into a disk image or an archive.\n"},
      {"twins into a disk image", {"twins", "-o", "disks/floppy.msa/t.txt", "live"}, 1,
       "Cannot save \"{dir}/disks/floppy.msa/t.txt\". \"{dir}/disks/floppy.msa\" is a disk image, not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    fs::create_directories(work / "disks");
    fs::create_directories(work / "live");
    writeFile(work / "disks/floppy.msa", "an image");
    writeFile(work / "z.zip", "an archive");
    writeFile(work / "live/leads.lib", kA);
    writeFile(work / "live/gig-set.lib", kB);
    fs::create_symlink("disks/floppy.msa", work / "out.csv");
    const ChildResult run = runSonafexList(ChildSetup(c.args, work.path()));
    EXPECT_EQ(run.exitCode, c.status);
    EXPECT_NE(run.err.find(placed(c.words, work.path())), std::string::npos) << run.err;
    EXPECT_EQ(readFile(work / "disks/floppy.msa"), "an image");
    EXPECT_EQ(readFile(work / "z.zip"), "an archive");
    EXPECT_TRUE(readFile(work / "live/leads.lib") == kA);
    EXPECT_FALSE(fs::exists(work / "x.lib"));
  }
}

TEST(ArrangeHardening, ALinkIntoADiskImageIsRefusedByItsRealName) {
  Scratch work;
  const std::string image = std::string(512, '\xe9') + kA;
  writeFile(work / "disk.st", image);
  fs::create_symlink("disk.st", work / "bank.lib");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"delete", "bank.lib", "1"}, {"rename", "bank.lib", "1", "X"},
        {"copy", "bank.lib", "1", "bank.lib"}, {"restore", "bank.lib"}}) {
    SCOPED_TRACE(args[0]);
    const ChildResult run = runSonafexList(ChildSetup(args, work.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, placed("\"bank.lib\" leads to \"{dir}/disk.st\", which is a disk image, and Sonafex never "
                              "writes into a disk image or an archive. Name a library outside it.\n",
                              work.path()));
    EXPECT_TRUE(readFile(work / "disk.st") == image);
    EXPECT_EQ(folderEntries(work.path()), (std::set<std::string>{"bank.lib", "disk.st"}));
  }
}

TEST(ArrangeHardening, RefusalsSayWhatIsTrue) {
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::string words;
  } cases[] = {
      {"a file that is not on the disk", {"copy", "floppy-7.msa/NOPE.LIB", "1", "x.lib"},
       "floppy-7.msa/NOPE.LIB: there is no such file in \"floppy-7.msa\"\n"},
      {"a disk image as the target", {"copy", "leads.lib", "1", "floppy-7.msa"},
       "\"floppy-7.msa\" is a disk image, and Sonafex never writes into a disk image or an archive. Name a library "
       "outside it.\n"},
      {"a restore of a library moved away", {"restore", "gone.lib"},
       "Cannot restore \"{dir}/gone.lib\". There is no file by that name; its backup \"{dir}/gone.lib.bak\" is as "
       "it was: copy it to that name to have the library back.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Scratch work;
    fs::copy_file(SONAFEX_EXAMPLES_DIR "/collection/disks/floppy-7.msa", work / "floppy-7.msa");
    writeFile(work / "leads.lib", kA);
    writeFile(work / "gone.lib.bak", kB);
    const std::set<std::string> before = folderEntries(work.path());
    const ChildResult run = runSonafexList(ChildSetup(c.args, work.path()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, placed(c.words, work.path()));
    EXPECT_EQ(folderEntries(work.path()), before);
  }
}

}  // namespace
}  // namespace sonafex::fault
