// twins and build through sonafex-list, on a small planted collection: the
// same sound under three names in two libraries, one in a folder below.
#include <gtest/gtest.h>

#include <string>

#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

// Categories count from 1 in this list: the records below marked {1} are found under Bass and
// those marked {2} under Pad.
const std::string kNames = crlfLines({"Bass", "Pad"});

// libraryRecord fills the sound with one byte; twins share that byte.
const std::string kA1 = libraryRecord("Fat Bass  ", {1}, 'a');
// The only record with this sound, so it must be missing from the twins listing, yet stay in a
// build with --unique.
const std::string kA2 = libraryRecord("Lone Pad  ", {2}, 'b');
const std::string kA3 = libraryRecord("Sub Bass  ", {1, 2}, 'c');
// Name and category both differ from kA1, so only the sound can make the two twins.
const std::string kB1 = libraryRecord("Bass Copy ", {2}, 'a');  // kA1's sound
const std::string kB2 = libraryRecord("Sub Again ", {}, 'c');   // kA3's sound
const std::string kC1 = libraryRecord("Fat Again ", {1}, 'a');  // kA1's sound once more

// A path the folder walk made: joined with the system's separator.
std::string walked(std::string path) {
#ifdef _WIN32
  // Only paths the walk put together change their separator. One typed on the command line is
  // expected back as typed, like set/b.lib in the CSV listing.
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

void plant(const ScratchFolder& folder) {
  writeFile(folder / "d20sem.hru", kNames);
  std::filesystem::create_directories(folder / "set/deep");
  writeFile(folder / "set/a.lib", kA1 + kA2 + kA3);
  // The 100 trailing bytes are less than a record. No listing or built library below may contain
  // anything of them.
  writeFile(folder / "set/b.lib", kB1 + kB2 + std::string(100, 'z'));
  // The capital ending and the deeper folder check that the walk goes down and finds libraries
  // whatever the case of their ending.
  writeFile(folder / "set/deep/c.LIB", kC1);
}

TEST(Twins, GroupsInWalkOrderInEachFormat) {
  ScratchFolder folder;
  plant(folder);
  const RunResult text = runProgram(SONAFEX_LIST_PATH, {"twins", "set"}, folder.path());
  EXPECT_EQ(text.status, 0) << text.err;
  // Groups are numbered by where their sound first turns up: sound 'a' in patch 1 of a.lib, then
  // 'c' in patch 3. Patch numbers count within each library, and Lone Pad, having no twin, is not
  // listed.
  EXPECT_EQ(text.out,
            "Group  Patch  Name        Library\n"
            "    1      1  Fat Bass    " +
                walked("set/a.lib") + "\n" + "    1      1  Bass Copy   " + walked("set/b.lib") + "\n" +
                "    1      1  Fat Again   " + walked("set/deep/c.LIB") + "\n" + "    2      3  Sub Bass    " +
                walked("set/a.lib") + "\n" + "    2      2  Sub Again   " + walked("set/b.lib") + "\n");
  // set/b.lib is named by itself and again through its folder. It must be read once, under the
  // path typed first, which puts Bass Copy at the head of group 1.
  const RunResult csv = runProgram(SONAFEX_LIST_PATH, {"twins", "--format", "csv", "set/b.lib", "set"}, folder.path());
  EXPECT_EQ(csv.status, 0) << csv.err;
  // The names keep their trailing blanks, unlike a trimmed text, and the hex column gives the same
  // ten bytes: "Bass Copy " ends in 7920, the y and the blank.
  EXPECT_EQ(csv.out,
            "group,library,patch,name,name_hex\r\n"
            "1,set/b.lib,1,Bass Copy ,4261737320436F707920\r\n"
            "1," +
                walked("set/a.lib") + ",1,Fat Bass  ,46617420426173732020\r\n" + "1," + walked("set/deep/c.LIB") +
                ",1,Fat Again ,46617420416761696E20\r\n" + "2,set/b.lib,2,Sub Again ,53756220416761696E20\r\n" + "2," +
                walked("set/a.lib") + ",3,Sub Bass  ,53756220426173732020\r\n");
  const RunResult json = runProgram(SONAFEX_LIST_PATH, {"twins", "--format", "json", "set/deep"}, folder.path());
  EXPECT_EQ(json.status, 0);
  // A lone library with one patch has no twins. That is a success with no output at all, not even
  // an empty list.
  EXPECT_EQ(json.out, "");
}

TEST(Twins, AFileThatCannotBeReadIsExitOneAndTheRestIsListed) {
  ScratchFolder folder;
  plant(folder);
  const RunResult run = runProgram(SONAFEX_LIST_PATH, {"twins", "gone.lib", "set/a.lib", "set/b.lib"}, folder.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("gone.lib"), std::string::npos) << run.err;
  // Bass Copy is in set/b.lib, named after the missing file, so the reading must have gone on past
  // the failure.
  EXPECT_NE(run.out.find("Bass Copy"), std::string::npos) << run.out;
}

TEST(Build, CopiesWhatFindListsByteForByte) {
  // The expected libraries are whole records joined in walk order. Categories and name texts match
  // without regard to case: "AGAIN" finds Sub Again and Fat Again. The last row shows that the
  // filter comes before --unique: kB1 has the sound of kA1, but kA1 is not in Pad, so kB1 is the
  // first of its sound there and is kept.
  const struct {
    const char* label;
    std::vector<std::string> options;
    std::string library;
  } cases[] = {
      {"every patch", {}, kA1 + kA2 + kA3 + kB1 + kB2 + kC1},
      {"a category", {"--category", "bass"}, kA1 + kA3 + kC1},
      {"a name text", {"--name", "AGAIN"}, kB2 + kC1},
      {"the first of each sound", {"--unique"}, kA1 + kA2 + kA3},
      {"unique within a category", {"--category", "Pad", "--unique"}, kA2 + kA3 + kB1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    plant(folder);
    // The new library goes into the very folder that is read, so the build must not take in its
    // own output.
    std::vector<std::string> args = {"build", "-o", "set/best.lib"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("set");
    const RunResult run = runProgram(SONAFEX_LIST_PATH, args, folder.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(folder / "set/best.lib"), c.library);
  }
}

TEST(Build, RefusesAnExistingFileAndWritesNothingWhenNothingMatched) {
  ScratchFolder folder;
  plant(folder);
  writeFile(folder / "taken.lib", "mine");
  const RunResult taken = runProgram(SONAFEX_LIST_PATH, {"build", "-o", "taken.lib", "set"}, folder.path());
  EXPECT_EQ(taken.status, 1);
  EXPECT_EQ(readFile(folder / "taken.lib"), "mine");
  // Here the output is also one of the inputs. Writing to it would destroy patches still to be
  // copied, so it must be refused and left whole.
  const RunResult inputItself = runProgram(SONAFEX_LIST_PATH, {"build", "-o", "set/a.lib", "set"}, folder.path());
  EXPECT_EQ(inputItself.status, 1);
  EXPECT_EQ(readFile(folder / "set/a.lib"), kA1 + kA2 + kA3);
  const RunResult none =
      runProgram(SONAFEX_LIST_PATH, {"build", "-o", "none.lib", "--name", "zzz", "set"}, folder.path());
  EXPECT_EQ(none.status, 1);
  // When nothing matches, no empty library may be left behind.
  EXPECT_FALSE(std::filesystem::exists(folder / "none.lib"));
  const RunResult noOutput = runProgram(SONAFEX_LIST_PATH, {"build", "set"}, folder.path());
  // A missing -o is a mistake in the command line and gives 2, while a build that was refused or
  // found nothing gives 1.
  EXPECT_EQ(noOutput.status, 2);
}

// ---- build from paths that cannot all be read

struct NamedPaths {
  const char* name;
  std::vector<std::string> paths;  // after "build -o out.lib"
  std::string err;                 // standard error, whole; "{dir}/" the folder
  std::string written;             // out.lib's bytes; empty when none may be written
};

// GoogleTest finds this by the type's namespace and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const NamedPaths& row, std::ostream* out) {
  *out << row.name;
}

class BuildFrom : public ::testing::TestWithParam<NamedPaths> {};

TEST_P(BuildFrom, ReadsEveryPathNamedOrWritesNothing) {
  const NamedPaths& row = GetParam();
  ScratchFolder folder;
  plant(folder);
  // This file must exist for the row with the unquoted blank, whose message suggests it by name.
  // It lies outside set, so the row that builds from the folder does not get kA2 twice.
  writeFile(folder / "my pads.lib", kA2);
  // Exactly 14 bytes, the number the messages below give.
  writeFile(folder / "set/broken.st", "no disk at all");
  std::vector<std::string> args = {"build", "-o", "out.lib"};
  args.insert(args.end(), row.paths.begin(), row.paths.end());
  const RunResult run = runProgram(SONAFEX_LIST_PATH, args, folder.path());
  // The exit status is 1 even in the row where out.lib is written, because part of the folder
  // could not be read.
  EXPECT_EQ(run.status, 1);
  std::string expected = row.err;
  // The rows are made before the scratch folder exists, so its path is filled in here. The 6 is
  // the length of "{dir}/", and joining with "" gives the path the closing separator that this
  // takes away.
  for (std::size_t at; (at = expected.find("{dir}/")) != std::string::npos;)
    expected.replace(at, 6, (std::filesystem::canonical(folder.path()) / "").string());
#ifdef _WIN32
  // Windows words the failures of its own; the last line is Sonafex's.
  const auto lastLine = [](const std::string& text) { return text.substr(text.rfind('\n', text.size() - 2) + 1); };
  // The search for the line break starts before the final one: in "a\nb\n" it finds the break
  // after a and leaves "b\n". A text of one line is kept whole.
  EXPECT_EQ(lastLine(run.err), lastLine(expected));
#else
  EXPECT_EQ(run.err, expected);
#endif
  if (row.written.empty()) {
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.lib"));
  } else {
    EXPECT_EQ(readFile(folder / "out.lib"), row.written);
  }
}

// Each row's name becomes the last part of the test's name, so it has to be unique and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Build, BuildFrom,
    ::testing::Values(
        NamedPaths{"AMissingLibrary",
                   {"set/a.lib", "gone.lib"},
                   "Cannot open file \"{dir}/gone.lib\". No such file or directory.\n"
                   "sonafex-list: \"gone.lib\" could not be read; \"out.lib\" was not written\n",
                   ""},
        NamedPaths{"ANameWithABlankLeftUnquoted",
                   {"set/a.lib", "my", "pads.lib"},
                   "Cannot open file \"{dir}/my\". No such file or directory.\n"
                   "Cannot open file \"{dir}/pads.lib\". No such file or directory.\n"
                   "sonafex-list: \"my\" and \"pads.lib\" could not be read; \"out.lib\" was not written (to name "
                   "\"my pads.lib\", put it in quotes)\n",
                   ""},
        NamedPaths{"ADamagedDiskImage",
                   {"set/broken.st", "set/a.lib"},
                   "set/broken.st: the image is 14 bytes, too short for a boot sector\n"
                   "sonafex-list: \"set/broken.st\" could not be read; \"out.lib\" was not written\n",
                   ""},
        // A folder stands for what can be read in it: the rest is built.
        NamedPaths{"ADamagedDiskImageInAFolder",
                   {"set"},
                   walked("set/broken.st") + ": the image is 14 bytes, too short for a boot sector\n",
                   kA1 + kA2 + kA3 + kB1 + kB2 + kC1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonafex::testing
