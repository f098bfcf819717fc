// sonafex-list's disk actions, run as a user runs them, the disks judged by
// fsck.fat, mtools and hmsa.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DiskTools.h"
#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// Runs the program with the folder as its working directory, so the tests can pass bare names such
// as "gig.st" and then look for the results under that same folder.
RunResult list(const fs::path& folder, const std::vector<std::string>& args) {
  return runProgram(SONAFEX_LIST_PATH, args, folder);
}

// ---- format

struct Formatting {
  // Becomes part of the test's name through the generator at the table's end, so it must be unique
  // in the table and hold only letters, digits and underscores.
  const char* name;
  std::vector<std::string> args;  // after "format"
  std::string file;
  std::size_t size;
  std::string label;  // as mdir shows it
};

// GoogleTest prints a failing row through this operator; without it the parameter would be shown
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const Formatting& row) {
  return out << row.name;
}

class Format : public ::testing::TestWithParam<Formatting> {};

TEST_P(Format, MakesACleanBlankDisk) {
  REQUIRE_DISK_TOOLS("hmsa", "fsck.fat", "mdir");
  const Formatting& row = GetParam();
  ScratchFolder folder;
  std::vector<std::string> args{"format"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const RunResult run = list(folder.path(), args);
  ASSERT_EQ(run.status, 0) << run.err;
  // The size is stated in units of 1024 bytes: 737280 / 1024 gives the 720 in the message, and
  // 1474560 / 1024 gives 1440.
  EXPECT_EQ(run.out, "Made a blank " + std::to_string(row.size / 1024) + " KB disk: " + row.file + ".\n");
  std::string disk = readFile(folder / row.file);
  // Both spellings are tested because the table also asks for "hd.MSA". An .msa is packed, so its
  // own size says nothing of the disk's; it is unpacked first, and the checks after this block
  // then serve both kinds.
  if (row.file.ends_with(".msa") || row.file.ends_with(".MSA")) {
    // A blank disk is nearly all long runs of one byte, which the format's run-length packing
    // shrinks to a few bytes a track. A file of 4096 bytes or more would mean that the tracks were
    // stored unpacked.
    EXPECT_LT(disk.size(), 4096u);
    // The ";" makes the exit status of the line that of "test -s", so success means that a
    // non-empty .st came out, whatever hmsa itself returned. Taking 4 characters off the name
    // removes ".msa", and hmsa writes its result under the same stem.
    shellIn(folder.path(), "hmsa '" + row.file + "'; test -s '" + row.file.substr(0, row.file.size() - 4) + ".st'");
    disk = readFile(folder / (row.file.substr(0, row.file.size() - 4) + ".st"));
  }
  EXPECT_EQ(disk.size(), row.size);
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  const std::string listing = mdirOf(folder.path(), disk, "");
  // mdir words the two cases differently, "has no label" or "is PADS", so an empty label in the
  // row selects the first wording rather than matching just any text.
  EXPECT_NE(listing.find(row.label.empty() ? "has no label" : "is " + row.label), std::string::npos) << listing;
  EXPECT_NE(listing.find("No files"), std::string::npos) << listing;
}

// The rows also vary how the command line is written: "--size 360" and "--size=800", the file
// before or after the options, and a label typed as "pads" that must come back as "PADS". Sizes
// are 1024 times the number given, so 360 becomes 368640.
INSTANTIATE_TEST_SUITE_P(
    Disk, Format,
    ::testing::Values(Formatting{"st_of_720_by_default", {"gig.st"}, "gig.st", 737280, ""},
                      Formatting{"msa_of_360_with_a_label", {"--size", "360", "--label", "pads", "p.msa"}, "p.msa",
                                 368640, "PADS"},
                      Formatting{"st_of_800", {"--size=800", "big.ST"}, "big.ST", 819200, ""},
                      Formatting{"msa_of_1440", {"hd.MSA", "--size", "1440", "--label", "HIGH_DENS"}, "hd.MSA",
                                 1474560, "HIGH_DENS"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two runs with equal arguments must differ in the serial and nowhere else, so any other varying
// byte in a blank disk, such as a time stamp, would fail here.
TEST(Format, EachDiskGetsASerialOfItsOwn) {
  ScratchFolder folder;
  ASSERT_EQ(list(folder.path(), {"format", "a.st"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"format", "b.st"}).status, 0);
  const std::string a = readFile(folder / "a.st");
  const std::string b = readFile(folder / "b.st");
  // Bytes 8 to 10 of the boot sector hold the serial. The next check joins bytes 0 to 7 with
  // everything from 11 on, so the two checks together cover the whole image.
  EXPECT_NE(a.substr(8, 3), b.substr(8, 3));
  EXPECT_EQ(a.substr(0, 8) + a.substr(11), b.substr(0, 8) + b.substr(11));
}

TEST(Format, ADiskMadeIsKeptWhenItsLineCannotBeShown) {
  ScratchFolder folder;
  // Writes to /dev/full fail with "No space left on device". Since standard output goes there, the
  // message found in run.out must have come through standard error.
  const ToolRun run = tool(folder.path(), "'" SONAFEX_LIST_PATH "' format gig.st >/dev/full");
  EXPECT_EQ(run.status, 1);
  // The run counts as failed with status 1, yet the message has to say that the disk exists;
  // otherwise a user would try again and be refused because the file is there already.
  EXPECT_EQ(run.out,
            "sonafex-list: cannot write to standard output: No space left on device; \"gig.st\" was made "
            "all the same\n");
  EXPECT_EQ(readFile(folder / "gig.st").size(), 737280u);
}

struct FormatRefusal {
  const char* name;
  std::vector<std::string> args;
  // In the table, 2 goes with a command line that is wrong in itself (a bad size, a bad ending,
  // two files), and 1 with a well-formed request that cannot be saved.
  int status;
  std::string err;  // its first line
};

std::ostream& operator<<(std::ostream& out, const FormatRefusal& row) {
  return out << row.name;
}

class FormatRefused : public ::testing::TestWithParam<FormatRefusal> {};

TEST_P(FormatRefused, LeavesTheFolderAsItWas) {
  const FormatRefusal& row = GetParam();
  ScratchFolder folder;
  // The content is no disk at all, yet the rows that name a path below kept.st expect it to be
  // called a disk image. That refusal therefore goes by the name's ending, not by what the file
  // holds.
  writeFile(folder / "kept.st", "not a disk, but someone's file");
  std::vector<std::string> args{"format"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const RunResult run = list(folder.path(), args);
  EXPECT_EQ(run.status, row.status);
  std::string expected = row.err;
  // "@/" is the folder; a label's allowed marks hold a bare "@".
  const std::string dir = fs::canonical(folder.path()).string();
  // Just the "@" is replaced and the slash stays. The search goes on behind the inserted path, so
  // a folder whose own path held "@/" could not be expanded again without end. The path is the
  // canonical one because the messages show it with links resolved.
  for (auto at = expected.find("@/"); at != std::string::npos; at = expected.find("@/", at + dir.size()))
    expected.replace(at, 1, dir);
  // Text after the first line is left unchecked. If there is no newline, find gives npos and
  // substr returns the whole text.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), expected);
  // The full listing is compared, so a half-made image or a leftover temporary file fails the test
  // just as a finished disk would.
  EXPECT_EQ(folderEntries(folder.path()), (std::set<std::string>{"kept.st"}));
  EXPECT_EQ(readFile(folder / "kept.st"), "not a disk, but someone's file");
}

INSTANTIATE_TEST_SUITE_P(
    Disk, FormatRefused,
    ::testing::Values(
        FormatRefusal{"existing_file", {"kept.st"}, 1, "Cannot save \"@/kept.st\". The file exists already."},
        FormatRefusal{"size_no_disk_has", {"--size", "1200", "new.st"}, 2,
                      "sonafex-list: --size takes 360, 720, 800 or 1440, not '1200'"},
        FormatRefusal{"not_an_image_name", {"new.img"}, 2,
                      "sonafex-list: 'new.img' must end in .st or .msa, which say how the disk is stored"},
        FormatRefusal{"two_files", {"a.st", "b.st"}, 2, "sonafex-list: 'format' takes one FILE.st or FILE.msa"},
        FormatRefusal{"label_with_a_blank", {"--label", "MY GIG", "new.st"}, 1,
                      "Cannot save \"@/new.st\". \"MY GIG\" cannot be the label of an Atari disk: a label is 1 to 11 "
                      "letters or digits, and may also hold _ - ! # $ % & ' ( ) @ ^ ` { } ~, but no blanks, dots or "
                      "other marks."},
        FormatRefusal{"inside_a_disk_image", {"kept.st/X.st"}, 1,
                      "Cannot save \"@/kept.st/X.st\". \"@/kept.st\" is a disk image, and a new disk image cannot be "
                      "made inside another disk image. Nothing was written."},
        FormatRefusal{"in_a_folder_of_a_disk_image", {"kept.st/SOUNDS/X.msa"}, 1,
                      "Cannot save \"@/kept.st/SOUNDS/X.msa\". \"@/kept.st\" is a disk image, and a new disk image "
                      "cannot be made inside another disk image. Nothing was written."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- build onto a disk

const std::string kNames = crlfLines({"Bass", "Pad", "Lead"});

// A folder of loose libraries: five bass sounds among others.
void makeLibraries(const fs::path& folder) {
  // A category's number is its place in this list, counted from 1: Bass is 1, Pad 2 and Lead 3.
  // The records made below carry these numbers, and --category finds them by name.
  writeFile(folder / "d20sem.hru", kNames);
  fs::create_directories(folder / "libs");
  std::string bank;
  // Even k gives category 1 and odd k category 3, so bank.lib has five Bass sounds (0, 2, 4, 6, 8)
  // and four Lead sounds (1, 3, 5, 7).
  for (int k = 0; k < 9; ++k)
    bank += libraryRecord("Sound " + std::to_string(k), {k % 2 == 0 ? 1 : 3}, static_cast<char>('a' + k));
  // The four bytes of "tail" leave the file 4 bytes longer than its nine records of 256. They must
  // not turn up as a patch, and a restore must bring them back with the rest.
  writeFile(folder / "libs/bank.lib", bank + "tail");
  // Deep is in two categories, so it counts for both: a Bass build finds 5 + 1 = 6 patches, and a
  // Pad build finds Deep and Airy, 2 patches. The tests below rely on these counts.
  writeFile(folder / "libs/more.lib", libraryRecord("Deep", {1, 2}, 'd') + libraryRecord("Airy", {2}, 'e'));
}

// The time and date of each entry on the disk that named files hold, taken
// from another disk: two runs a second apart stamp their files apart.
std::string withStampsOf(std::string disk, const std::string& stamps) {
  // The layout is read from the first disk and used for both, so the two images must have the same
  // geometry.
  const DiskLayout layout(disk);
  // A FAT folder entry is 32 bytes, with the time at offset 22 and the date at 24, hence 4 bytes
  // from 22. The loop covers the root folder alone; entries inside subfolders keep their own
  // stamps.
  for (std::size_t at = layout.root; at < layout.root + layout.rootEntries * 32; at += 32)
    disk.replace(at + 22, 4, stamps, at + 22, 4);
  return disk;
}

TEST(BuildOnDisk, PutsANewLibraryOnTheDiskAsTheLooseOneAndKeepsTheOriginal) {
  REQUIRE_DISK_TOOLS("hmsa", "fsck.fat", "mdir", "mtype");
  ScratchFolder folder;
  makeLibraries(folder.path());
  for (const char* image : {"gig.st", "gig.msa"}) ASSERT_EQ(list(folder.path(), {"format", image}).status, 0);
  // The same serial for both, so the .msa must decode to the .st.
  const std::string blank = readFile(folder / "gig.st");
  // Two format runs would give two serials, and the images could never compare equal. The .msa is
  // therefore packed by hmsa from a copy of the .st, and the copy's name keeps hmsa's output apart
  // from the gig.msa being replaced.
  shellIn(folder.path(), "rm gig.msa && cp gig.st copy.st && hmsa copy.st; test -s copy.msa && mv copy.msa gig.msa");
  // The same build onto a loose file is the yardstick: the library read back from the disk must
  // match it byte for byte.
  const RunResult loose = list(folder.path(), {"build", "-o", "loose.lib", "--category", "Bass", "libs"});
  ASSERT_EQ(loose.status, 0) << loose.err;
  for (const char* image : {"gig.st", "gig.msa"}) {
    const RunResult run = list(folder.path(), {"build", "-o", std::string(image) + "/gig.lib", "--category", "Bass", "libs"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The path is typed as "gig.lib" but reported as "GIG.LIB", the form the disk stores. The 6
    // patches are the five Bass sounds of bank.lib and Deep from more.lib.
    EXPECT_EQ(run.out, "Wrote 6 patches to " + std::string(image) + "/GIG.LIB\n");
  }
  const std::string disk = readFile(folder / "gig.st");
  EXPECT_EQ(mtypeOf(folder.path(), disk, "GIG.LIB"), readFile(folder / "loose.lib"));
  // 6 patches of 256 bytes make 1536. The search text includes mdir's column spacing, so name,
  // ending and size are checked as one entry.
  EXPECT_NE(mdirOf(folder.path(), disk, "").find("GIG      LIB      1536"), std::string::npos);
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  // The backup must equal the image as it was before the build. Comparing inside EXPECT_TRUE keeps
  // a failure from printing two whole disks.
  EXPECT_TRUE(readFile(folder / "gig.st.bak") == blank);
  // hmsa would unpack gig.msa to a gig.st beside it, where the disk under test already is, so the
  // work is done in a folder of its own.
  shellIn(folder.path(), "mkdir m && cp gig.msa m/ && cd m && hmsa gig.msa; test -s gig.st");
  EXPECT_TRUE(withStampsOf(readFile(folder / "m/gig.st"), disk) == disk);

  // A second library: the backup keeps the first original; an .msa's is the .msa.
  const RunResult again = list(folder.path(), {"build", "-o", "gig.st/MORE.LIB", "--category", "Pad", "libs"});
  ASSERT_EQ(again.status, 0) << again.err;
  // This is still the blank disk and not the one with GIG.LIB on it: a later save leaves an
  // existing backup alone, so the oldest state stays within reach.
  EXPECT_TRUE(readFile(folder / "gig.st.bak") == blank);
  EXPECT_EQ(mtypeOf(folder.path(), readFile(folder / "gig.st"), "GIG.LIB"), readFile(folder / "loose.lib"));
  EXPECT_FSCK_CLEAN(folder.path(), readFile(folder / "gig.st"));
  EXPECT_TRUE(fs::exists(folder / "gig.msa.bak"));
}

TEST(BuildOnDisk, ReportsTheNameAsTheDiskStoresIt) {
  REQUIRE_DISK_TOOLS("mmd", "mdir");
  ScratchFolder folder;
  makeLibraries(folder.path());
  ASSERT_EQ(list(folder.path(), {"format", "gig.st"}).status, 0);
  // The folder is made with mmd, so that the second and third cases have an existing folder to be
  // found in.
  shellIn(folder.path(), "mmd -i gig.st ::/SOUNDS");
  // Typed names, and what the disk holds afterwards.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"gig.st/new.lib", "gig.st/NEW.LIB"},
      {"gig.st/sounds/Pads_1.Lib", "gig.st/SOUNDS/PADS_1.LIB"},
      {"./gig.st/SOUNDS/x.lib", "./gig.st/SOUNDS/X.LIB"},
  };
  // The part that names the image is echoed as typed, "./" included, while the part inside the
  // disk is echoed in stored form: "gig.st/sounds/Pads_1.Lib" becomes "gig.st/SOUNDS/PADS_1.LIB".
  // All cases build onto one disk, so their stored names must differ.
  for (const auto& [typed, stored] : cases) {
    const RunResult run = list(folder.path(), {"build", "-o", typed, "--category", "Pad", "libs"});
    ASSERT_EQ(run.status, 0) << typed << ": " << run.err;
    EXPECT_EQ(run.out, "Wrote 2 patches to " + stored + "\n");
  }
  EXPECT_NE(mdirOf(folder.path(), readFile(folder / "gig.st"), "SOUNDS").find("PADS_1   LIB"), std::string::npos);
}

struct BuildRefusal {
  const char* name;
  std::string target;
  // An empty function, written {} in the table, leaves the disk as it was built.
  std::function<void(const fs::path&)> prepare;  // changes gig.st before the run
  std::string err;                              // "@" is the folder
};

std::ostream& operator<<(std::ostream& out, const BuildRefusal& row) {
  return out << row.name;
}

class BuildOnDiskRefused : public ::testing::TestWithParam<BuildRefusal> {};

TEST_P(BuildOnDiskRefused, SaysWhyAndWritesNothing) {
  REQUIRE_DISK_TOOLS("zip");
  const BuildRefusal& row = GetParam();
  ScratchFolder folder;
  makeLibraries(folder.path());
  ASSERT_EQ(list(folder.path(), {"format", "gig.st"}).status, 0);
  // The disk starts out with one library so that a name can be taken. Its four Lead patches fill 4
  // * 256 = 1024 bytes, exactly one cluster.
  ASSERT_EQ(list(folder.path(), {"build", "-o", "gig.st/OLD.LIB", "--category", "Lead", "libs"}).status, 0);
  // An existing backup would hide one made by the refused run, as the listing would look the same.
  // With it removed, a backup made too early shows up as a new entry.
  fs::remove(folder / "gig.st.bak");
  if (row.prepare) row.prepare(folder.path());
  // The archive is packed after prepare has run, and the snapshots below are taken after both.
  // What the test itself changed is thus not mistaken for something the refused run wrote.
  shellIn(folder.path(), "zip -q disks.zip gig.st");
  const std::string before = readFile(folder / "gig.st");
  const auto entries = folderEntries(folder.path());
  const RunResult run = list(folder.path(), {"build", "-o", row.target, "--category", "Bass", "libs"});
  EXPECT_EQ(run.status, 1);
  std::string expected = row.err;
  // Replacing the first "@" alone is deliberate: the message about Atari names lists "@" among the
  // allowed marks, and that one must stay. The archive message has no "@" and passes through as it
  // is.
  if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, fs::canonical(folder.path()).string());
  // Unlike the format refusals, the whole of standard error is compared, so an extra line is a
  // failure too.
  EXPECT_EQ(run.err, expected + "\n");
  EXPECT_TRUE(readFile(folder / "gig.st") == before);
  EXPECT_EQ(folderEntries(folder.path()), entries);
}

INSTANTIATE_TEST_SUITE_P(
    Disk, BuildOnDiskRefused,
    ::testing::Values(
        BuildRefusal{"name_taken", "gig.st/old.lib", {}, "Cannot save \"@/gig.st/old.lib\". The disk holds \"OLD.LIB\" already."},
        BuildRefusal{"no_atari_name", "gig.st/Gig Set.lib", {},
                     "Cannot save \"@/gig.st/Gig Set.lib\". \"Gig Set.lib\" cannot be a name on an Atari disk: a disk "
                     "name is 1 to 8 letters or digits, then a dot and 1 to 3 more, as in BANK1.LIB; it may also hold _ "
                     "- ! # $ % & ' ( ) @ ^ ` { } ~, but no blanks, no second dot and no other marks or letters."},
        BuildRefusal{"no_library_ending",
                     "gig.st/GIG3",
                     {},
                     "Cannot save \"@/gig.st/GIG3\". The Atari's file selector shows a library only when its name "
                     "ends in .LIB, so it would never show \"GIG3\"; name it \"GIG3.LIB\"."},
        BuildRefusal{"another_ending",
                     "gig.st/gig.bnk",
                     {},
                     "Cannot save \"@/gig.st/gig.bnk\". The Atari's file selector shows a library only when its name "
                     "ends in .LIB, so it would never show \"gig.bnk\"; name it \"GIG.LIB\"."},
        BuildRefusal{"no_such_disk_image",
                     "nodisk.st/GIG.LIB",
                     {},
                     "Cannot save \"@/nodisk.st/GIG.LIB\". There is no disk image \"nodisk.st\"; 'sonafex-list "
                     "format nodisk.st' makes a blank one."},
        BuildRefusal{"no_such_disk_image_named_with_a_blank",
                     "my gig.msa/SOUNDS/GIG.LIB",
                     {},
                     "Cannot save \"@/my gig.msa/SOUNDS/GIG.LIB\". There is no disk image \"my gig.msa\"; "
                     "'sonafex-list format \"my gig.msa\"' makes a blank one."},
        BuildRefusal{"no_such_folder", "gig.st/SOUNDS/GIG.LIB", {},
                     "Cannot save \"@/gig.st/SOUNDS/GIG.LIB\". The disk has no folder \"SOUNDS\" for \"SOUNDS/GIG.LIB\"."},
        BuildRefusal{"damaged_disk", "gig.st/GIG.LIB",
                     [](const fs::path& folder) {
                       std::string disk = readFile(folder / "gig.st");
                       // This changes cluster 300 in the second FAT copy only (copies count from 0
                       // here, from 1 in the message). FAT12 packs two entries into 3 bytes, so
                       // entry 300 starts at 300 * 3 / 2 = 450, the byte the message names.
                       DiskLayout(disk).setNext(disk, 300, 0xFFF, 1);
                       writeFile(folder / "gig.st", disk);
                     },
                     "Cannot save \"@/gig.st/GIG.LIB\". The disk image \"gig.st\" is damaged: its FAT copies differ "
                     "(copy 2 differs from the first at byte 450 of the FAT). Nothing was written."},
        BuildRefusal{"full_disk", "gig.st/GIG.LIB",
                     [](const fs::path& folder) {
                       // Every free cluster but one marked bad.
                       std::string disk = readFile(folder / "gig.st");
                       const DiskLayout layout(disk);
                       bool spared = false;
                       // FAT clusters are numbered from 2, so the last one is clusters + 1. For
                       // the first free cluster std::exchange returns false and sets the flag,
                       // which spares it; later free ones get the bad mark 0xFF7. Both FAT copies
                       // are changed alike, or the disk would be refused as damaged instead of
                       // full.
                       for (unsigned cluster = 2; cluster < layout.clusters + 2; ++cluster)
                         if (layout.next(disk, cluster) == 0 && std::exchange(spared, true))
                           for (std::size_t copy = 0; copy < 2; ++copy) layout.setNext(disk, cluster, 0xFF7, copy);
                       // One free cluster leaves 1024 bytes. The Bass library of 6 * 256 = 1536
                       // bytes needs two clusters, which is where the 2048 in the message comes
                       // from.
                       writeFile(folder / "gig.st", disk);
                     },
                     "Cannot save \"@/gig.st/GIG.LIB\". The disk image \"gig.st\" is too full: it has 1024 bytes "
                     "free, and the change needs 2048. Nothing was written."},
        BuildRefusal{"in_an_archive", "disks.zip/gig.st/GIG.LIB", {},
                     "\"disks.zip/gig.st/GIG.LIB\" lies inside the archive \"disks.zip\", and Sonafex does not write "
                     "into archives. Copy the disk image or library out of the archive first, then change it there."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- edits of a library on a disk

TEST(EditOnDisk, RenameAndCategoryGiveTheBytesOfTheSameEditsOnALooseLibrary) {
  REQUIRE_DISK_TOOLS("hmsa", "fsck.fat", "mtype");
  ScratchFolder folder;
  makeLibraries(folder.path());
  ASSERT_EQ(list(folder.path(), {"format", "gig.st"}).status, 0);
  shellIn(folder.path(), "cp gig.st copy.st && hmsa copy.st; test -s copy.msa && mv copy.msa gig.msa && rm copy.st");
  // The three libraries start from the same build, so any difference at the end comes from how the
  // edits were saved.
  for (const std::string library : {"loose.lib", "gig.st/GIG.LIB", "gig.msa/GIG.LIB"})
    ASSERT_EQ(list(folder.path(), {"build", "-o", library, "--category", "Bass", "libs"}).status, 0) << library;
  // Taken between build and edits: the image as it was before the renames, for the byte comparison
  // at the end.
  const std::string built = readFile(folder / "gig.st");
  for (const std::string library : {"loose.lib", "gig.st/GIG.LIB", "gig.msa/GIG.LIB"}) {
    // Two kinds of edit run one after the other on each library, so the second has to read back
    // what the first one saved.
    for (const std::vector<std::string>& edit :
         {std::vector<std::string>{"rename", library, "1", "Opener"},
          std::vector<std::string>{"set-category", "--names", "d20sem.hru", library, "3", "2", "Pad"}}) {
      const RunResult run = list(folder.path(), edit);
      EXPECT_EQ(run.status, 0) << library << ": " << run.err;
    }
  }
  const std::string disk = readFile(folder / "gig.st");
  EXPECT_EQ(mtypeOf(folder.path(), disk, "GIG.LIB"), readFile(folder / "loose.lib"));
  // A record begins with its name in 10 bytes padded with blanks. This check guards against the
  // loose and the disk library agreeing merely because neither was edited.
  EXPECT_EQ(readFile(folder / "loose.lib").substr(0, 10), "Opener    ");
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  // The image's own bytes: only the library's cluster and entry changed.
  const DiskLayout layout(disk);
  const std::size_t entry = entryAt(disk, layout.root, "GIG     LIB");
  // The old image gets just the bytes that may change from the new one: the entry's time and date,
  // and clusters 2 and 3. The library's 1536 bytes lie in those two because it was the first file
  // on a blank disk. Equality then proves that the FATs, the rest of the entry and all other
  // clusters stayed put; the mtype check above vouches for the library's own bytes.
  std::string expected = built;
  expected.replace(entry + 22, 4, disk, entry + 22, 4);
  expected.replace(layout.clusterAt(2), 2 * layout.cluster, disk, layout.clusterAt(2), 2 * layout.cluster);
  EXPECT_EQ(disk, expected);
  shellIn(folder.path(), "mkdir m && cp gig.msa m/ && cd m && hmsa gig.msa; test -s gig.st");
  EXPECT_TRUE(withStampsOf(readFile(folder / "m/gig.st"), disk) == disk);
}

// Bytes after an .msa's last track are no part of its disk, but they are the
// file's: each save codes the disk again and keeps them after it, once.
TEST(EditOnDisk, AnMsaKeepsTheBytesAfterItsLastTrack) {
  REQUIRE_DISK_TOOLS("hmsa", "mtype");
  ScratchFolder folder;
  makeLibraries(folder.path());
  ASSERT_EQ(list(folder.path(), {"format", "gig.msa"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"build", "-o", "gig.msa/GIG.LIB", "--category", "Bass", "libs"}).status, 0);
  // The length is given because the text ends in two NUL bytes: built from the bare literal, the
  // string would stop at the first and hold 34 bytes, not 36.
  const std::string trailer = std::string("\x0E\x0F\xE5 a note left after the tracks\r\n\0\0", 36);
  writeFile(folder / "gig.msa", readFile(folder / "gig.msa") + trailer);
  // Two saves are needed to show the rule: the first must keep the trailer, and the second must
  // neither drop it nor add another copy.
  for (const std::vector<std::string>& edit :
       {std::vector<std::string>{"rename", "gig.msa/GIG.LIB", "1", "Opener"},
        std::vector<std::string>{"set-category", "--names", "d20sem.hru", "gig.msa/GIG.LIB", "2", "1", "Pad"}}) {
    const RunResult run = list(folder.path(), edit);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const std::string msa = readFile(folder / "gig.msa");
  // The sizes are unsigned, so with a file shorter than the trailer the subtraction below would
  // wrap round to a huge number.
  ASSERT_GT(msa.size(), trailer.size());
  EXPECT_TRUE(msa.substr(msa.size() - trailer.size()) == trailer);
  // find returns the first place where the trailer occurs. If that is the very end of the file,
  // there is no second copy earlier on.
  EXPECT_EQ(msa.find(trailer), msa.size() - trailer.size());
  shellIn(folder.path(), "mkdir m && cp gig.msa m/ && cd m && hmsa gig.msa; test -s gig.st");
  const std::string library = mtypeOf(folder.path(), readFile(folder / "m/gig.st"), "GIG.LIB");
  EXPECT_EQ(library.substr(0, 10), "Opener    ");
  // 256 skips the first record, and 248 is the byte in the second that "2 1 Pad" sets: patch 2,
  // first category. The value is 2 because Pad is the second name in d20sem.hru.
  EXPECT_EQ(library[256 + 248], 2);
}

TEST(EditOnDisk, RestorePutsBackOneFileOrTheWholeImage) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy", "fsck.fat", "mtype");
  ScratchFolder folder;
  makeLibraries(folder.path());
  // This image is made by hmsa and filled by mtools, so the edits and restores here work on a disk
  // the program did not format. One library lies in a folder and one in the root, so restoring one
  // file can be told apart from restoring everything.
  shellIn(folder.path(), "hmsa set.st DS; test -s set.st && mmd -i set.st ::/BANKS && "
                         "mcopy -i set.st libs/bank.lib ::/BANKS/BANK.LIB && mcopy -i set.st libs/more.lib ::/MORE.LIB");
  const std::string original = readFile(folder / "set.st");
  ASSERT_EQ(list(folder.path(), {"rename", "set.st/BANKS/BANK.LIB", "2", "Changed"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"rename", "set.st/MORE.LIB", "1", "Kept"}).status, 0);
  // Two renames were saved, yet the backup is the image from before the first. The restores below
  // depend on it holding both libraries unedited.
  EXPECT_TRUE(readFile(folder / "set.st.bak") == original);
  const std::string renamed = readFile(folder / "set.st");
  // A restore only reads the backup: one marked read-only serves as well.
  fs::permissions(folder / "set.st.bak", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  const RunResult one = list(folder.path(), {"restore", "set.st/BANKS/BANK.LIB"});
  ASSERT_EQ(one.status, 0) << one.err;
  std::string disk = readFile(folder / "set.st");
  // The comparison covers the whole file, including the four bytes after its last record.
  EXPECT_EQ(mtypeOf(folder.path(), disk, "BANKS/BANK.LIB"), readFile(folder / "libs/bank.lib"));
  // MORE.LIB keeps its new name: restoring one file takes only that file from the backup, though
  // the backup holds an older MORE.LIB as well.
  EXPECT_EQ(mtypeOf(folder.path(), disk, "MORE.LIB").substr(0, 10), "Kept      ");
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  // What it replaced is kept whole, so a mistaken restore can be undone.
  EXPECT_TRUE(readFile(folder / "set.st.1.bak") == renamed);

  // A file that holds the backup's bytes already replaces nothing worth a backup.
  ASSERT_EQ(list(folder.path(), {"restore", "set.st/BANKS/BANK.LIB"}).status, 0);
  EXPECT_FALSE(fs::exists(folder / "set.st.2.bak"));

  // The state just before the whole image is restored; the next numbered backup must hold exactly
  // this.
  const std::string restoredOne = readFile(folder / "set.st");
  const RunResult whole = list(folder.path(), {"restore", "set.st"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(readFile(folder / "set.st") == original);
  EXPECT_TRUE(readFile(folder / "set.st.bak") == original);
  // The number 2 was still free because the repeated restore above changed nothing and so made no
  // backup. The first backup, checked one line earlier, is read and not used up.
  EXPECT_TRUE(readFile(folder / "set.st.2.bak") == restoredOne);
}

// ---- arranging on a disk

// Runs the steps with LIB standing for the library, on a loose library and on
// GIG.LIB of a fresh .st and .msa (one serial for both).
void runOnEach(const fs::path& folder, const std::vector<std::vector<std::string>>& steps) {
  ASSERT_EQ(list(folder, {"format", "gig.st"}).status, 0);
  // Keeps the untouched blank disk, serial included, so a caller can compare it with the backup
  // afterwards.
  shellIn(folder, "cp gig.st blank.st");
  shellIn(folder, "cp gig.st copy.st && hmsa copy.st; test -s copy.msa && mv copy.msa gig.msa && rm copy.st");
  for (const std::string library : {"loose.lib", "gig.st/GIG.LIB", "gig.msa/GIG.LIB"}) {
    // Each step is copied, since the words are replaced in place and the next library needs the
    // original "LIB" again. The match is on whole words, so "libs" and "libs/more.lib" stay as
    // they are.
    for (std::vector<std::string> step : steps) {
      for (std::string& word : step)
        if (word == "LIB") word = library;
      const RunResult run = list(folder, step);
      ASSERT_EQ(run.status, 0) << library << ": " << step[0] << ": " << run.err;
    }
  }
}

TEST(ArrangeOnDisk, TheStepsOfANewUserGiveTheBytesOfTheLooseLibrary) {
  REQUIRE_DISK_TOOLS("hmsa", "fsck.fat", "mtype", "mdir");
  ScratchFolder folder;
  makeLibraries(folder.path());
  runOnEach(folder.path(), {{"build", "-o", "LIB", "--category", "Bass", "libs"},
                            {"move", "LIB", "3", "LIB", "--at", "1"},
                            {"rename", "LIB", "1", "Opener"},
                            {"copy", "libs/more.lib", "2,1", "LIB", "--at", "2"},
                            {"copy", "LIB", "1", "LIB", "--over", "4"},
                            {"delete", "LIB", "2,6"},
                            {"move", "LIB", "1-2", "LIB"}});
  const std::string loose = readFile(folder / "loose.lib");
  // The build gives 6 patches, the copy of two makes 8, --over replaces one and keeps 8, and the
  // delete takes two away. The moves within the library change only the order, so 6 remain.
  ASSERT_EQ(loose.size(), 6 * 256u);
  const std::string disk = readFile(folder / "gig.st");
  EXPECT_EQ(mtypeOf(folder.path(), disk, "GIG.LIB"), loose);
  EXPECT_NE(mdirOf(folder.path(), disk, "").find("GIG      LIB      1536"), std::string::npos);
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  shellIn(folder.path(), "mkdir m && cp gig.msa m/ && cd m && hmsa gig.msa; test -s gig.st");
  EXPECT_TRUE(withStampsOf(readFile(folder / "m/gig.st"), disk) == disk);
  // The backup holds the blank disk the first change found.
  EXPECT_TRUE(readFile(folder / "gig.st.bak") == readFile(folder / "blank.st"));
}

TEST(ArrangeOnDisk, MovesOntoOffAndBetweenDisksKeepEveryPatch) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "fsck.fat", "mtype");
  ScratchFolder folder;
  makeLibraries(folder.path());
  // The same libraries loose and on disks: a.st holds A.LIB and SOUNDS/C.LIB, b.msa holds B.LIB.
  ASSERT_EQ(list(folder.path(), {"format", "a.st"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"format", "b.msa"}).status, 0);
  shellIn(folder.path(), "mmd -i a.st ::/SOUNDS");
  const std::vector<std::pair<std::string, std::string>> pairs{
      {"a.lib", "a.st/A.LIB"}, {"c.lib", "a.st/SOUNDS/C.LIB"}, {"b.lib", "b.msa/B.LIB"}};
  // The first letter picks the category and agrees within each pair: "c.lib" and
  // "a.st/SOUNDS/C.LIB" both get Bass, "b.lib" and "b.msa/B.LIB" both get Pad. A and C thus start
  // with 6 patches each and B with 2.
  for (const auto& [loose, onDisk] : pairs)
    for (const std::string& library : {loose, onDisk})
      ASSERT_EQ(list(folder.path(), {"build", "-o", library, "--category", library[0] == 'b' ? "Pad" : "Bass", "libs"})
                    .status,
                0);
  // The backup from the first build onto a.st. The moves write that image several times more, and
  // the last check of the test wants this backup unchanged.
  const std::string aBackup = readFile(folder / "a.st.bak");
  const std::vector<std::vector<std::string>> moves{
      {"move", "@A", "1", "@A", "--at", "3"},
      {"move", "@A", "1-2", "@C", "--at", "1"},  // two libraries on one disk, one write
      {"move", "@C", "3", "@B"},                 // between two disks
      {"move", "@B", "1", "loose.lib"},          // off a disk
      {"move", "loose.lib", "1", "@A", "--at", "1"},  // onto a disk
      {"copy", "@B", "1", "@C", "--over", "1"},
  };
  // Two equal single-patch libraries, one for each round: the disk round changes loose.lib and the
  // loose round kept.lib. Sharing one file would start the second round from the first one's
  // result.
  writeFile(folder / "loose.lib", libraryRecord("Loose", {2}, 'l'));
  writeFile(folder / "kept.lib", libraryRecord("Loose", {2}, 'l'));
  // The moves run once on the disks and once on loose files, and the results must match. By count,
  // A goes 6, 4, 5, C goes 6, 8, 7, B goes 2, 3, 2, and the extra library goes 1, 2, 1.
  for (const bool disks : {true, false}) {
    for (std::vector<std::string> step : moves) {
      for (std::string& word : step) {
        if (!word.starts_with("@")) continue;
        // The indexes follow the order of pairs, which is A, C, B.
        const auto& pair = pairs[word == "@A" ? 0 : word == "@C" ? 1 : 2];
        word = disks ? pair.second : pair.first;
      }
      if (!disks)
        for (std::string& word : step)
          if (word == "loose.lib") word = "kept.lib";
      const RunResult run = list(folder.path(), step);
      ASSERT_EQ(run.status, 0) << step[1] << " " << step[3] << ": " << run.err;
    }
  }
  const std::string a = readFile(folder / "a.st");
  // Compared as truth values: a failure would print whole disks.
  EXPECT_TRUE(mtypeOf(folder.path(), a, "A.LIB") == readFile(folder / "a.lib"));
  EXPECT_TRUE(mtypeOf(folder.path(), a, "SOUNDS/C.LIB") == readFile(folder / "c.lib"));
  EXPECT_TRUE(readFile(folder / "loose.lib") == readFile(folder / "kept.lib"));
  EXPECT_FSCK_CLEAN(folder.path(), a);
  shellIn(folder.path(), "mkdir m && cp b.msa m/ && cd m && hmsa b.msa; test -s b.st");
  const std::string b = readFile(folder / "m/b.st");
  EXPECT_TRUE(mtypeOf(folder.path(), b, "B.LIB") == readFile(folder / "b.lib"));
  EXPECT_FSCK_CLEAN(folder.path(), b);
  EXPECT_TRUE(readFile(folder / "a.st.bak") == aBackup);
}

TEST(ArrangeOnDisk, AnImageUnderTwoNamesIsSavedAsALibraryUnderTwoNamesIs) {
  REQUIRE_DISK_TOOLS("fsck.fat", "mtype");
  ScratchFolder folder;
  makeLibraries(folder.path());
  ASSERT_EQ(list(folder.path(), {"format", "a.st"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"build", "-o", "a.st/X.LIB", "--category", "Bass", "libs"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"build", "-o", "a.st/Y.LIB", "--category", "Pad", "libs"}).status, 0);
  // Without this the backup from the first build would be kept, and the rename below would make
  // none of its own to examine.
  fs::remove(folder / "a.st.bak");
  const std::string original = readFile(folder / "a.st");
  const std::string x = mtypeOf(folder.path(), original, "X.LIB");
  const std::string y = mtypeOf(folder.path(), original, "Y.LIB");

  // An edit: the name saved gets the new bytes, the other keeps the old,
  // and the backup is a copy of its own, which no write through the other
  // name can change.
  fs::create_hard_link(folder / "a.st", folder / "b.st");
  const RunResult renamed = list(folder.path(), {"rename", "b.st/X.LIB", "1", "Renamed"});
  ASSERT_EQ(renamed.status, 0) << renamed.err;
  EXPECT_EQ(mtypeOf(folder.path(), readFile(folder / "b.st"), "X.LIB").substr(0, 10), "Renamed   ");
  // The two names shared one file until the save. The old bytes under a.st show that the save put
  // a new file in place of b.st instead of writing into the shared one.
  EXPECT_TRUE(readFile(folder / "a.st") == original);
  EXPECT_TRUE(readFile(folder / "b.st.bak") == original);
  EXPECT_EQ(fs::hard_link_count(folder / "a.st"), 1u);
  // A count of 1 means that the backup is a real copy; a backup made as another link would share
  // its bytes with a.st.
  EXPECT_EQ(fs::hard_link_count(folder / "b.st.bak"), 1u);

  // A move between two libraries of the image, named through both names:
  // one image, one write, under the receiving side's name.
  fs::remove(folder / "b.st");
  // The rename has split the two names, so b.st is linked anew to the unedited image, and its
  // backup is removed so that the move makes a fresh one.
  fs::remove(folder / "b.st.bak");
  fs::create_hard_link(folder / "a.st", folder / "b.st");
  const RunResult moved = list(folder.path(), {"move", "a.st/X.LIB", "1", "b.st/Y.LIB", "--at", "1"});
  ASSERT_EQ(moved.status, 0) << moved.err;
  const std::string disk = readFile(folder / "b.st");
  // X loses its first 256 bytes, one patch, and Y gains the same bytes in front. Both changes are
  // read from b.st, although X was named through a.st.
  EXPECT_EQ(mtypeOf(folder.path(), disk, "X.LIB"), x.substr(256));
  EXPECT_EQ(mtypeOf(folder.path(), disk, "Y.LIB"), x.substr(0, 256) + y);
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  // The source was given as a.st, yet that name keeps the old image: the single write goes to the
  // receiving name and takes the removal from X with it.
  EXPECT_TRUE(readFile(folder / "a.st") == original);
  EXPECT_TRUE(readFile(folder / "b.st.bak") == original);
}

struct EditRefusal {
  const char* name;
  std::vector<std::string> args;
  std::string err;          // "@" is the folder
  // The default lets rows that need no preparation leave the field out.
  std::string before = {};  // shell, run in the folder first
};

std::ostream& operator<<(std::ostream& out, const EditRefusal& row) {
  return out << row.name;
}

class EditOnDiskRefused : public ::testing::TestWithParam<EditRefusal> {};

TEST_P(EditOnDiskRefused, SaysWhyAndWritesNothing) {
  REQUIRE_DISK_TOOLS("zip");
  const EditRefusal& row = GetParam();
  ScratchFolder folder;
  makeLibraries(folder.path());
  ASSERT_EQ(list(folder.path(), {"format", "gig.st"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"build", "-o", "gig.st/GIG.LIB", "--category", "Bass", "libs"}).status, 0);
  // mattrib is asked for only in rows that run a command first, so the others do not depend on it.
  if (!row.before.empty()) {
    REQUIRE_DISK_TOOLS("mattrib");
    shellIn(folder.path(), row.before);
  }
  shellIn(folder.path(), "zip -q disks.zip gig.st");
  const std::string before = readFile(folder / "gig.st");
  const auto entries = folderEntries(folder.path());
  const RunResult run = list(folder.path(), row.args);
  EXPECT_EQ(run.status, 1);
  std::string expected = row.err;
  const std::string dir = fs::canonical(folder.path()).string();
  // Here every "@" stands for the folder, and the restore row has two, so all are replaced. Going
  // on behind the inserted path keeps an "@" within that path from being expanded again.
  for (auto at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + dir.size()))
    expected.replace(at, 1, dir);
  EXPECT_EQ(run.err, expected + "\n");
  EXPECT_TRUE(readFile(folder / "gig.st") == before);
  EXPECT_EQ(folderEntries(folder.path()), entries);
}

// A Bass build holds 6 patches, so 7 is the first number past the end. The restore row works
// because the build's backup is the blank disk from before it, which has no GIG.LIB.
INSTANTIATE_TEST_SUITE_P(
    Disk, EditOnDiskRefused,
    ::testing::Values(
        EditRefusal{"patch_past_the_end", {"rename", "gig.st/GIG.LIB", "7", "X"},
                    "Cannot save \"@/gig.st/GIG.LIB\". It has no patch 7; it holds 6 patches."},
        EditRefusal{"no_such_library", {"rename", "gig.st/PADS.LIB", "1", "X"},
                    "Cannot save \"@/gig.st/PADS.LIB\". The disk image \"gig.st\" holds no file \"PADS.LIB\"."},
        EditRefusal{"in_an_archive", {"rename", "disks.zip/gig.st/GIG.LIB", "1", "X"},
                    "\"disks.zip/gig.st/GIG.LIB\" lies inside the archive \"disks.zip\", and Sonafex does not write "
                    "into archives. Copy the disk image or library out of the archive first, then change it there."},
        EditRefusal{"restore_of_a_file_the_backup_lacks", {"restore", "gig.st/GIG.LIB"},
                    "Cannot restore \"@/gig.st/GIG.LIB\". The backup \"@/gig.st.bak\" holds no file \"GIG.LIB\"."},
        EditRefusal{"delete_in_an_archive", {"delete", "disks.zip/gig.st/GIG.LIB", "1"},
                    "\"disks.zip/gig.st/GIG.LIB\" lies inside the archive \"disks.zip\", and Sonafex does not write "
                    "into archives. Copy the disk image or library out of the archive first, then change it there."},
        // Without the backup of the build, a backup made now would show.
        EditRefusal{"file_marked_read_only", {"rename", "gig.st/gig.lib", "1", "X"},
                    "Cannot save \"@/gig.st/gig.lib\". The disk marks \"GIG.LIB\" read-only; clear the mark on the "
                    "Atari (or with mattrib -r) first.",
                    "rm gig.st.bak && mattrib -i gig.st +r ::/GIG.LIB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArrangeOnDisk, AMoveOntoAFullDiskLeavesBothLibraries) {
  ScratchFolder folder;
  makeLibraries(folder.path());
  ASSERT_EQ(list(folder.path(), {"format", "gig.st"}).status, 0);
  // GIG.LIB takes every cluster of the disk: 711 of 1024 bytes.
  writeFile(folder / "big.lib", std::string(711 * 1024, 'b'));
  // No --category is given, so the whole file is taken over: 711 * 1024 / 256 = 2844 patches,
  // which leave no cluster free and no slack in the last one. A single further patch therefore
  // needs a new cluster, the 1024 bytes of the message.
  ASSERT_EQ(list(folder.path(), {"build", "-o", "gig.st/GIG.LIB", "big.lib"}).status, 0);
  const std::string disk = readFile(folder / "gig.st");
  const std::string bank = readFile(folder / "libs/bank.lib");
  const RunResult run = list(folder.path(), {"move", "libs/bank.lib", "1", "gig.st/GIG.LIB", "--at", "1"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Cannot save \"" + fs::canonical(folder.path()).string() +
                         "/gig.st/GIG.LIB\". The disk image \"gig.st\" is too full: it has 0 bytes free, and the "
                         "change needs 1024. Nothing was written.\n");
  EXPECT_TRUE(readFile(folder / "gig.st") == disk);
  // A move also removes the patch from its source. When the target cannot take it, the source must
  // be neither changed nor backed up, or the patch would be lost.
  EXPECT_EQ(readFile(folder / "libs/bank.lib"), bank);
  EXPECT_FALSE(fs::exists(folder / "libs/bank.lib.bak"));
}

TEST(ArrangeOnDisk, AMoveWithinAFullDiskNeedsOnlyTheRoomOfTheWholeChange) {
  REQUIRE_DISK_TOOLS("mtype", "fsck.fat");
  ScratchFolder folder;
  ASSERT_EQ(list(folder.path(), {"format", "gig.st"}).status, 0);
  // A.LIB's four patches take one cluster of 1024 bytes, B.LIB's three
  // another; FILL.LIB takes the other 709 of the disk's 711.
  std::string a;
  // Four records of 256 bytes fill A.LIB's cluster exactly, while B.LIB's three use 768 of its
  // 1024 bytes. These sizes decide the cluster counts below.
  for (int k = 0; k < 4; ++k) a += libraryRecord("A" + std::to_string(k), {1}, static_cast<char>('a' + k));
  const std::string b = libraryRecord("B0", {2}, 'x') + libraryRecord("B1", {2}, 'y') + libraryRecord("B2", {2}, 'z');
  writeFile(folder / "a.lib", a);
  writeFile(folder / "b.lib", b);
  writeFile(folder / "fill.lib", std::string(709 * 1024, 'f'));
  for (const auto& [loose, onDisk] : {std::pair{"a.lib", "gig.st/A.LIB"}, std::pair{"b.lib", "gig.st/B.LIB"},
                                      std::pair{"fill.lib", "gig.st/FILL.LIB"}})
    ASSERT_EQ(list(folder.path(), {"build", "-o", onDisk, loose}).status, 0);
  // Removed so that the move makes a backup of the full disk, not of the blank one the first build
  // saved.
  fs::remove(folder / "gig.st.bak");
  const std::string full = readFile(folder / "gig.st");

  // B.LIB grows by a cluster only as A.LIB gives one up: one write, no net need.
  const RunResult moved = list(folder.path(), {"move", "gig.st/A.LIB", "1-4", "gig.st/B.LIB", "--at", "2"});
  // B.LIB grows to 7 * 256 = 1792 bytes and so from one cluster to two, while A.LIB shrinks to
  // none. Saving B.LIB first and A.LIB afterwards would fail with 0 bytes free; as one change it
  // fits.
  ASSERT_EQ(moved.status, 0) << moved.err;
  std::string disk = readFile(folder / "gig.st");
  EXPECT_EQ(mtypeOf(folder.path(), disk, "A.LIB"), "");
  // "--at 2" puts the four patches behind B0, so the old library is split after its first 256
  // bytes.
  EXPECT_TRUE(mtypeOf(folder.path(), disk, "B.LIB") == b.substr(0, 256) + a + b.substr(256));
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  EXPECT_TRUE(readFile(folder / "gig.st.bak") == full);

  // A change that does need room is judged by all it needs.
  const RunResult copied = list(folder.path(), {"copy", "gig.st/B.LIB", "1-7", "gig.st/B.LIB"});
  // Copying all seven makes 14 patches, 3584 bytes or four clusters. B.LIB has two already, so the
  // change needs two more, 2048 bytes, with nothing given up in return.
  EXPECT_EQ(copied.status, 1);
  EXPECT_EQ(copied.err, "Cannot save \"" + fs::canonical(folder.path()).string() +
                            "/gig.st/B.LIB\". The disk image \"gig.st\" is too full: it has 0 bytes free, and the "
                            "change needs 2048. Nothing was written.\n");
  EXPECT_TRUE(readFile(folder / "gig.st") == disk);
}

TEST(ArrangeOnDisk, EachNameFindsTheFileTheDiskStoresUnderIt) {
  REQUIRE_DISK_TOOLS("mtype");
  ScratchFolder folder;
  ASSERT_EQ(list(folder.path(), {"format", "d.st"}).status, 0);
  const std::string upper = libraryRecord("Upper 1", {1}, 'u') + libraryRecord("Upper 2", {1}, 'v');
  const std::string lower = libraryRecord("Lower 1", {2}, 'l');
  writeFile(folder / "upper.lib", upper);
  writeFile(folder / "lower.lib", lower);
  ASSERT_EQ(list(folder.path(), {"build", "-o", "d.st/A.LIB", "upper.lib"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"build", "-o", "d.st/B.LIB", "lower.lib"}).status, 0);
  // A PC tool can store a name in small letters beside the same name in capitals.
  std::string disk = readFile(folder / "d.st");
  // A folder entry starts with the name as 8 + 3 characters, padded with blanks and without a dot.
  // Overwriting these 11 bytes turns B.LIB into a.lib and leaves its clusters and size as they
  // were.
  disk.replace(entryAt(disk, DiskLayout(disk).root, "B       LIB"), 11, "a       lib");
  writeFile(folder / "d.st", disk);

  // Each step works on the result of the one before. After the second, A.LIB holds Upper 2 and
  // Lower 1, so the third step's patch 2 is Lower 1, and a.lib ends as Upper 1, Lower 1, Lower 1.
  // The paths also vary in "./", "//" and a closing slash, none of which may change which file is
  // found.
  const struct {
    std::vector<std::string> args;
    std::string a;      // A.LIB after it
    std::string lower;  // a.lib after it
  } steps[] = {
      {{"copy", "d.st/a.lib", "1", "d.st/A.LIB"}, upper + lower, lower},
      {{"move", "./d.st/./A.LIB", "1", "d.st//a.lib", "--at", "1"}, upper.substr(256) + lower,
       upper.substr(0, 256) + lower},
      {{"copy", "d.st/A.LIB/", "2", "./d.st/a.lib"}, upper.substr(256) + lower,
       upper.substr(0, 256) + lower + lower},
  };
  for (const auto& step : steps) {
    // Adds the source and target to any failure inside the loop, as the checks are the same for
    // each step.
    SCOPED_TRACE(step.args[1] + " " + step.args[3]);
    const RunResult run = list(folder.path(), step.args);
    ASSERT_EQ(run.status, 0) << run.err;
    disk = readFile(folder / "d.st");
    // mtype finds a name in any letters; the disk's own entries tell the two apart.
    const DiskLayout layout(disk);
    for (const auto& [entry, bytes] : {std::pair{"A       LIB", step.a}, std::pair{"a       lib", step.lower}}) {
      const std::size_t at = entryAt(disk, layout.root, entry);
      std::string held;
      // Offset 26 of the entry holds the file's first cluster. From there the chain is followed
      // through the FAT and the clusters are joined in order.
      for (const unsigned cluster : layout.chain(disk, diskLittle16(disk, at + 26)))
        held += disk.substr(layout.clusterAt(cluster), layout.cluster);
      // The size is 32 bits, low half at offset 28 and high half at 30. Cutting to it drops the
      // unused end of the last cluster: three patches are 768 bytes, but their cluster gives 1024.
      held.resize(diskLittle16(disk, at + 28) | diskLittle16(disk, at + 30) << 16);
      EXPECT_TRUE(held == bytes) << entry;
    }
  }
}

}  // namespace
}  // namespace sonafex::testing
