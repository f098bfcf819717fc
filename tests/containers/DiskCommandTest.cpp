// sonafex-list's disk actions, run as a user runs them, the disks judged by
// fsck.fat, mtools and hmsa.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DiskTools.h"
#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

RunResult list(const fs::path& folder, const std::vector<std::string>& args) {
  return runProgram(SONAFEX_LIST_PATH, args, folder);
}

// ---- format

struct Formatting {
  const char* name;
  std::vector<std::string> args;  // after "format"
  std::string file;
  std::size_t size;
  std::string label;  // as mdir shows it
};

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
  EXPECT_EQ(run.out, "");
  std::string disk = readFile(folder / row.file);
  if (row.file.ends_with(".msa") || row.file.ends_with(".MSA")) {
    EXPECT_LT(disk.size(), 4096u);
    shellIn(folder.path(), "hmsa '" + row.file + "'; test -s '" + row.file.substr(0, row.file.size() - 4) + ".st'");
    disk = readFile(folder / (row.file.substr(0, row.file.size() - 4) + ".st"));
  }
  EXPECT_EQ(disk.size(), row.size);
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  const std::string listing = mdirOf(folder.path(), disk, "");
  EXPECT_NE(listing.find(row.label.empty() ? "has no label" : "is " + row.label), std::string::npos) << listing;
  EXPECT_NE(listing.find("No files"), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(
    Disk, Format,
    ::testing::Values(Formatting{"st_of_720_by_default", {"gig.st"}, "gig.st", 737280, ""},
                      Formatting{"msa_of_360_with_a_label", {"--size", "360", "--label", "pads", "p.msa"}, "p.msa",
                                 368640, "PADS"},
                      Formatting{"st_of_800", {"--size=800", "big.ST"}, "big.ST", 819200, ""},
                      Formatting{"msa_of_1440", {"hd.MSA", "--size", "1440", "--label", "HIGH_DENS"}, "hd.MSA",
                                 1474560, "HIGH_DENS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Format, EachDiskGetsASerialOfItsOwn) {
  ScratchFolder folder;
  ASSERT_EQ(list(folder.path(), {"format", "a.st"}).status, 0);
  ASSERT_EQ(list(folder.path(), {"format", "b.st"}).status, 0);
  const std::string a = readFile(folder / "a.st");
  const std::string b = readFile(folder / "b.st");
  EXPECT_NE(a.substr(8, 3), b.substr(8, 3));
  EXPECT_EQ(a.substr(0, 8) + a.substr(11), b.substr(0, 8) + b.substr(11));
}

struct FormatRefusal {
  const char* name;
  std::vector<std::string> args;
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
  writeFile(folder / "kept.st", "not a disk, but someone's file");
  std::vector<std::string> args{"format"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  const RunResult run = list(folder.path(), args);
  EXPECT_EQ(run.status, row.status);
  std::string expected = row.err;
  if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, fs::canonical(folder.path()).string());
  EXPECT_EQ(run.err.substr(0, run.err.find('\n')), expected);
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
                      "other marks."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonafex::testing
