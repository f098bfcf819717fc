// Disk images and archives read like folders, through sonafex-list and the
// collection model. The images and archives are made by the real tools
// (hmsa, mtools, zip, 7z, tar, jlha); a test whose tool is missing skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Charset.h"
#include "CollectionModel.h"
#include "ContainerWalk.h"
#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// The shell's own "command -v" decides, so a tool counts as present when the PATH that
// std::system's shell sees finds it. The name goes into the command unquoted, so it has to stay a
// single plain word, as the tool names in this file are.
bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// GTEST_SKIP returns from the function it stands in, so this belongs in a test's own body; in a
// helper it would end the helper and let the test run on. The parameterized tests spell the same
// loop out because their tools come in a vector, not as a list of literals.
#define REQUIRE_TOOLS(...)                                                                  \
  for (const char* tool : {__VA_ARGS__})                                                    \
    if (!haveTool(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup-debian.sh installs it)";

// Runs a shell command in folder; the tools' chatter is kept out of the log.
void shell(const fs::path& folder, const std::string& command) {
  // The parentheses make one group of the whole command, so the redirection covers each tool in an
  // && chain and the status is the group's. Without them only the last tool would be silenced. The
  // single quotes keep a folder with blanks in its path in one piece.
  const std::string line = "cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1";
  // A failed tool ends the test here with an exception that names the command, before the test can
  // compare the output of a half-made archive.
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Five records of 256 bytes and 100 bytes more, 1380 in all. The numbers in braces are categories,
// counted from 1 in kNames: Deep Bass is in Bass, Sub Bass in Bass and Pad, Pluck in Keys. The
// tests rely on these lists, on the record order and on the 100 odd bytes, so a change here shifts
// their expected rows and offsets.
const std::string kBass = libraryRecord("Deep Bass ", {1}, 'b') + libraryRecord("Sub Bass  ", {1, 2}, 'c') +
                          libraryRecord("Pluck     ", {3}, 'd') + libraryRecord("Fretless  ", {1}, 'f') +
                          libraryRecord("Acid Bass ", {1}, 'a') + std::string(100, 'q');  // a part-record after
// Two records, and with kBass's five and the one in kKeys they make the eight rows that a disk
// from makeDisk gives. Tests that count rows depend on that sum.
const std::string kPads = libraryRecord("Warm Pad  ", {2}, 'p') + libraryRecord("Glass     ", {2, 3}, 'g');
const std::string kKeys = libraryRecord("E.Piano   ", {3}, 'e');
const std::string kNames = crlfLines({"Bass", "Pad", "Keys"});

// A blank double-sided Atari disk with BASS.LIB (two clusters), a folder
// SOUNDS with PADS.LIB and KEYS.LIB, and a text file no walk takes.
void makeDisk(const fs::path& folder, const std::string& name) {
  // The libraries are written as loose files first because mcopy copies from the file system.
  // PADS.LIB goes into SOUNDS before KEYS.LIB, so a listing with KEYS.LIB first shows that the
  // walk sorts and does not follow the folder's own order.
  writeFile(folder / "bass.lib", kBass);
  writeFile(folder / "pads.lib", kPads);
  writeFile(folder / "keys.lib", kKeys);
  writeFile(folder / "readme.txt", "not a library\n");
  shell(folder, "hmsa '" + name + "' DS && mmd -i '" + name + "' ::/SOUNDS && mcopy -i '" + name +
                    "' bass.lib ::/BASS.LIB && mcopy -i '" + name + "' pads.lib ::/SOUNDS/PADS.LIB && mcopy -i '" +
                    name + "' keys.lib ::/SOUNDS/KEYS.LIB && mcopy -i '" + name + "' readme.txt ::/README.TXT");
  // The loose copies have to go: tests that list the whole folder would otherwise find bass.lib
  // and the others beside the image and count their rows too.
  for (const char* file : {"bass.lib", "pads.lib", "keys.lib", "readme.txt"}) fs::remove(folder / file);
}

// The csv catalogue's rows without the library column.
std::vector<std::string> rowsButLibrary(const std::string& csv) {
  // The header row is kept, so comparing two results compares the column titles as well. On a line
  // without a comma find gives npos, and npos + 1 wraps to 0, so the line is kept whole. The cut
  // is at the first comma, which suits library paths that hold none.
  std::vector<std::string> rows;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line.substr(line.find(',') + 1));
  return rows;
}

std::vector<std::string> libraryColumn(const std::string& csv) {
  // Gives the libraries in the order the catalogue lists them, leaving out the header row. Only
  // neighbouring repeats are merged: rows of A, A, B give A, B, but A, B, A gives all three, so a
  // library whose rows are split up shows as a difference.
  std::vector<std::string> libraries;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const std::string library = line.substr(0, line.find(','));
    if (libraries.empty() || libraries.back() != library) libraries.push_back(library);
  }
  return libraries;
}

RunResult list(const fs::path& folder, std::vector<std::string> args) {
  // The names file goes right after the action, so {"catalog", "z.zip"} becomes catalog --names
  // <folder>/d20sem.hru z.zip. args needs at least the action, or begin() + 1 is past the end, and
  // the test has to write d20sem.hru first. Commands that are run without --names call runProgram
  // directly.
  args.insert(args.begin() + 1, {"--names", (folder / "d20sem.hru").string()});
  return runProgram(SONAFEX_LIST_PATH, args, folder);
}

// ---- names inside an archive reach no terminal raw

// True when text is well-formed UTF-8 with no control byte but the line ends
// a format writes.
bool showsSafely(const std::string& text, bool crlf) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and compare as less than 0x20, so
    // UTF-8 text would be taken for control bytes. The cast prevents that.
    const auto byte = static_cast<unsigned char>(text[i]);
    // A carriage return passes only in crlf mode and only right before a line feed. "a\r\n" is
    // accepted with crlf and refused without it, and a lone "\r", which moves a terminal's cursor
    // back over the line, is refused in both.
    const bool lineEnd = byte == '\n' || (crlf && byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if ((byte < 0x20 || byte == 0x7F) && !lineEnd) return false;
  }
  // The loop looks at control bytes only; malformed sequences such as a lone 0xE9 are caught here,
  // by the decoder giving no value.
  return decodeUtf8(text).has_value();
}

// A zip, made by zip from files of these names, whose entries carry a
// terminal's escapes (a new title, a cleared screen, red text), a line end,
// and bytes that are not UTF-8: every format and every message shows them
// with the stand-ins the windows show for such bytes.
TEST(HostileNames, EntryNamesAreShownWithStandInsInEveryFormatAndMessage) {
  // Four entries are packed: three real libraries that have to be listed and one .st that is too
  // short to be a disk and has to be reported. So both the output and the message path have to
  // show a name with control bytes in it.
  REQUIRE_TOOLS("zip");
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  fs::create_directory(folder / "src");
  writeFile(folder / "src" / "evil\x1b]0;PWNED\x07\x1b[2J\x1b[31m.lib", kPads);
  writeFile(folder / "src" / "two\nlines.lib", kKeys);
  writeFile(folder / "src" / "caf\xe9\xff.lib", kKeys);
  writeFile(folder / "src" / "bad\x1b[2J.st", std::string(1000, 'x'));  // no disk: a message names it
  shell(folder.path(), "cd src && zip -q ../z.zip *");

  const std::string sep(1, kInsideSeparator);
  // A control byte is shown as the character at U+2400 plus its value: 0x1B becomes U+241B, 0x07
  // U+2407 and 0x0A U+240A. The bytes 0xE9 and 0xFF, which are no UTF-8 here, appear as U+00E9 and
  // U+00FF, the characters of the same number.
  const std::vector<std::string> shown = {
      "z.zip" + sep + "caf\u00E9\u00FF.lib",
      "z.zip" + sep + "evil\u241B]0;PWNED\u2407\u241B[2J\u241B[31m.lib",
      "z.zip" + sep + "two\u240Alines.lib",
  };
  const std::string badShown = "z.zip" + sep + "bad\u241B[2J.st";
  for (const char* format : {"text", "csv", "json"}) {
    SCOPED_TRACE(format);
    const RunResult run = list(folder.path(), {"catalog", "--format", format, "z.zip"});
    // The status is 1 because of bad.st alone; the three libraries are still printed, as the
    // searches below require.
    EXPECT_EQ(run.status, 1);
    // Only the csv format ends its lines with CR LF, so only there may a carriage return appear.
    // Messages on standard error end in a plain line feed in every format.
    EXPECT_TRUE(showsSafely(run.out, std::string(format) == "csv")) << run.out;
    EXPECT_TRUE(showsSafely(run.err, false)) << run.err;
    for (const std::string& name : shown) EXPECT_NE(run.out.find(name), std::string::npos) << name << "\n" << run.out;
    // rfind with position 0 can match only at the start, so this asks that the message begin with
    // the entry's shown name and a colon.
    EXPECT_EQ(run.err.rfind(badShown + ": ", 0), 0u) << run.err;
  }
  // For these actions only the bytes of the output matter, so neither the status nor the wording
  // is checked.
  for (const char* action : {"twins", "check", "usage"}) {
    const RunResult run = list(folder.path(), {action, "z.zip"});
    EXPECT_TRUE(showsSafely(run.out, false)) << action << ": " << run.out;
    EXPECT_TRUE(showsSafely(run.err, false)) << action << ": " << run.err;
  }
  // The name a row shows finds its entry again.
  const RunResult copied = list(folder.path(), {"build", "-o", "copied.lib", shown[2]});
  EXPECT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(readFile(folder / "copied.lib"), kKeys);
}

// ---- the catalogue of a container equals that of its libraries copied out

struct Packing {
  // Shown in test names after the instantiation's name function has replaced its punctuation, and
  // printed as it is when a test fails.
  const char* name;
  std::vector<const char*> tools;
  std::string container;  // made in the folder from disk.st
  std::string pack;       // shell: makes container from the folder src/
  // What is copied out has to sort as the container does. Where the disk lies in an archive, its
  // files go to out/d and the folder to out/more, since "d" comes before "more" just as "disk.st"
  // does; another name could put the same rows in another order.
  std::string unpack;     // shell: copies the libraries out into out/
  // In sorted order, whatever order the pack command names things in. The zip row packs more
  // before disk.st, yet its list starts with the disk's libraries.
  std::vector<std::string> libraries;  // as the catalogue names them
};

// GoogleTest prints a parameter through this operator when a test fails; without it the message
// would show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const Packing& packing) {
  return out << packing.name;
}

// Holds no state: it only ties the Packing parameter to the test, which makes its own scratch
// folder each time.
class CopiedOut : public ::testing::TestWithParam<Packing> {};

// Some expected paths in this file are built with this and others are written with a literal '/',
// so the literal ones hold only while kInsideSeparator is '/'.
const std::string kSep(1, kInsideSeparator);

// One scratch folder per packing: src/ holds the disk and a loose folder, pack makes the container
// from it, and unpack lets the real tools copy the libraries to out/. The catalogue of the
// container then has to match that of out/, so the tools serve as the reference for how a
// container is read.
TEST_P(CopiedOut, CatalogueEqualsTheLibrariesCopiedOutByTheTools) {
  const Packing& packing = GetParam();
  for (const char* tool : packing.tools)
    if (!haveTool(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup-debian.sh installs it)";
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  fs::create_directories(folder / "src/more");
  fs::create_directories(folder / "out");
  makeDisk(folder / "src", "disk.st");
  // Three records, kKeys before kPads, in a library that lies outside the disk. Packings that take
  // the folder along therefore have 8 + 3 = 11 rows.
  writeFile(folder / "src/more/EXTRA.LIB", kKeys + kPads);
  shell(folder.path(), packing.pack);
  shell(folder.path(), packing.unpack);
  const RunResult inside = list(folder.path(), {"catalog", "--format", "csv", packing.container});
  const RunResult outside = list(folder.path(), {"catalog", "--format", "csv", "out"});
  // Both runs have to succeed before their rows are compared; two failed runs with empty outputs
  // would otherwise count as equal.
  ASSERT_EQ(inside.status, 0) << inside.err;
  ASSERT_EQ(outside.status, 0) << outside.err;
  // The library column is left out because its paths differ, for example set.zip/disk.st/BASS.LIB
  // against out/d/BASS.LIB. The other columns and the order of the rows have to agree; the paths
  // are checked on their own below.
  EXPECT_EQ(rowsButLibrary(inside.out), rowsButLibrary(outside.out));
  std::vector<std::string> expected;
  for (const std::string& library : packing.libraries) expected.push_back(library);
  EXPECT_EQ(libraryColumn(inside.out), expected);

  // Met in a folder, the container is read as when it is named.
  const std::string name = fs::path(packing.container).filename().string();
  // Only the container is copied here, without src/ or out/, so every row of this run comes from
  // meeting it in a folder.
  fs::create_directory(folder / "walked");
  fs::copy_file(folder / packing.container, folder / "walked" / name);
  const RunResult walked = list(folder.path(), {"catalog", "--format", "csv", "walked"});
  ASSERT_EQ(walked.status, 0) << walked.err;
  EXPECT_EQ(rowsButLibrary(walked.out), rowsButLibrary(inside.out));
  // The container's path is swapped for its place under walked. For the container src/disk.st, the
  // library src/disk.st/BASS.LIB loses its first 11 characters and becomes
  // walked/disk.st/BASS.LIB.
  std::vector<std::string> walkedNames;
  for (const std::string& library : packing.libraries)
    walkedNames.push_back("walked" + kSep + name + library.substr(packing.container.size()));
  EXPECT_EQ(libraryColumn(walked.out), walkedNames);
}

// In mcopy -s copies folders with their contents, which brings out SOUNDS, and -n overwrites
// without asking, so no prompt can hold up the test.
const std::string kSt = "mcopy -s -n -i src/disk.st ::/BASS.LIB ::/SOUNDS out/";

// The disk and the folder in a tar compressed as container's name says
// (flag: tar's option for it), unpacked again by tar.
Packing compressedTar(const char* name, const char* tool, const std::string& container, const std::string& flag) {
  // With flag "j" and container "set.tar.bz2" the pack command is "tar cjf set.tar.bz2 -C src more
  // disk.st". The compressor is listed as a needed tool because tar runs it as a separate program.
  // Unpacking uses the same flag, so a container's name plays no part in how tar itself reads it.
  return Packing{name,
                 {"hmsa", "mcopy", "tar", tool},
                 container,
                 "tar c" + flag + "f " + container + " -C src more disk.st",
                 "mkdir x && tar x" + flag + "f " + container +
                     " -C x && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && cp -r x/more "
                     "out/more",
                 {container + "/disk.st/BASS.LIB", container + "/disk.st/SOUNDS/KEYS.LIB",
                  container + "/disk.st/SOUNDS/PADS.LIB", container + "/more/EXTRA.LIB"}};
}

// For a bare disk image there is nothing to pack, so that command is "true". The msa row judges
// hmsa by a non-empty output file, not by its status, and turns a copy of the .msa back into
// again.st, so the reference is hmsa's own reading of that same .msa. SET.TBZ2 and SET.LZH are in
// capitals, so the kind of container has to be told from its ending in either case.
INSTANTIATE_TEST_SUITE_P(
    Containers, CopiedOut,
    ::testing::Values(
        Packing{"st", {"hmsa", "mcopy"}, "src/disk.st", "true", kSt,
                {"src/disk.st/BASS.LIB", "src/disk.st/SOUNDS/KEYS.LIB", "src/disk.st/SOUNDS/PADS.LIB"}},
        Packing{"msa",
                {"hmsa", "mcopy"},
                "disk.msa",
                "cp src/disk.st . && hmsa disk.st; test -s disk.msa && rm disk.st && cp disk.msa src/again.msa && "
                "cd src && hmsa again.msa; test -s again.st",
                "mcopy -s -n -i src/again.st ::/BASS.LIB ::/SOUNDS out/",
                {"disk.msa/BASS.LIB", "disk.msa/SOUNDS/KEYS.LIB", "disk.msa/SOUNDS/PADS.LIB"}},
        Packing{"zip of a disk and a folder",
                {"hmsa", "mcopy", "zip", "unzip"},
                "set.zip",
                "cd src && zip -qr ../set.zip more disk.st",
                "unzip -q set.zip -d x && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && "
                "cp -r x/more out/more",
                {"set.zip/disk.st/BASS.LIB", "set.zip/disk.st/SOUNDS/KEYS.LIB", "set.zip/disk.st/SOUNDS/PADS.LIB",
                 "set.zip/more/EXTRA.LIB"}},
        Packing{"7z", {"hmsa", "mcopy", "7z"}, "set.7z", "cd src && 7z a -bd ../set.7z more disk.st",
                "7z x -bd -ox set.7z && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && cp -r x/more out/more",
                {"set.7z/disk.st/BASS.LIB", "set.7z/disk.st/SOUNDS/KEYS.LIB", "set.7z/disk.st/SOUNDS/PADS.LIB",
                 "set.7z/more/EXTRA.LIB"}},
        Packing{"tar", {"hmsa", "mcopy", "tar"}, "set.tar", "tar cf set.tar -C src disk.st more",
                "mkdir x && tar xf set.tar -C x && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && "
                "cp -r x/more out/more",
                {"set.tar/disk.st/BASS.LIB", "set.tar/disk.st/SOUNDS/KEYS.LIB", "set.tar/disk.st/SOUNDS/PADS.LIB",
                 "set.tar/more/EXTRA.LIB"}},
        Packing{"tar.gz", {"hmsa", "mcopy", "tar"}, "set.tar.gz", "tar czf set.tar.gz -C src more disk.st",
                "mkdir x && tar xzf set.tar.gz -C x && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && "
                "cp -r x/more out/more",
                {"set.tar.gz/disk.st/BASS.LIB", "set.tar.gz/disk.st/SOUNDS/KEYS.LIB",
                 "set.tar.gz/disk.st/SOUNDS/PADS.LIB", "set.tar.gz/more/EXTRA.LIB"}},
        compressedTar("tar.bz2", "bzip2", "set.tar.bz2", "j"),
        compressedTar("tbz2", "bzip2", "SET.TBZ2", "j"),
        compressedTar("tar.xz", "xz", "set.tar.xz", "J"),
        compressedTar("txz", "xz", "set.txz", "J"),
        Packing{"lzh", {"hmsa", "mcopy", "jlha"}, "SET.LZH", "cd src && jlha a ../SET.LZH disk.st more/EXTRA.LIB",
                "mkdir x && cd x && jlha x ../SET.LZH && mkdir -p ../out/d && mcopy -s -n -i disk.st ::/BASS.LIB ::/SOUNDS ../out/d/ && "
                "cp -r more ../out/more",
                {"SET.LZH/disk.st/BASS.LIB", "SET.LZH/disk.st/SOUNDS/KEYS.LIB", "SET.LZH/disk.st/SOUNDS/PADS.LIB",
                 "SET.LZH/more/EXTRA.LIB"}}),
    [](const ::testing::TestParamInfo<Packing>& info) {
      // A GoogleTest name may hold only letters, digits and underscores, so "tar.gz" becomes
      // "tar_gz" and "zip of a disk and a folder" gets underscores for its blanks. Two packings
      // whose names differ only in such characters would collide.
      std::string name;
      for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// ---- bad input: one message naming the container, the rest still listed

unsigned little16(const std::string& bytes, std::size_t at) {
  // The low byte comes first: 0x00 0x02 gives 0x0200, that is 512. Without the casts a byte from
  // 0x80 up could be sign-extended and set all the higher bits. Both at and at + 1 have to lie
  // inside bytes.
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

// Where the parts of the hmsa disk lie, read from its parameter block.
struct Layout {
  // The first three are byte offsets from the start of the image; cluster is a size in bytes.
  std::size_t fat, root, data, cluster;
  // The parts follow each other: reserved sectors, the copies of the FAT, the root folder, then
  // the data. With 512-byte sectors, 1 reserved sector, 2 FATs of 5 sectors and 112 root entries,
  // fat is 512, root is 512 + 2 * 5 * 512 = 5632 and data is 5632 + 112 * 32 = 9216. The block has
  // to be sound, since a sector size of 0 would divide by zero, so makers that damage the block do
  // not build a Layout from it.
  explicit Layout(const std::string& disk) {
    const std::size_t sector = little16(disk, 11);
    fat = little16(disk, 14) * sector;
    root = fat + static_cast<unsigned char>(disk[16]) * little16(disk, 22) * sector;
    // Root entries take 32 bytes each, rounded up to whole sectors: 100 entries are 3200 bytes,
    // and (3200 + 511) / 512 * 512 gives 3584, seven sectors.
    data = root + (little16(disk, 17) * 32 + sector - 1) / sector * sector;
    cluster = static_cast<unsigned char>(disk[13]) * sector;
  }
  // FAT numbers its data clusters from 2, so cluster 2 lies at data and cluster 3 one cluster size
  // further. A number below 2 would wrap around, as the arithmetic is unsigned.
  std::size_t clusterAt(unsigned number) const { return data + (number - 2) * cluster; }
};

// The offset of the entry with this 11-byte name in the folder at offset.
std::size_t entryOf(const std::string& disk, std::size_t folder, const std::string& name) {
  // Names are stored as eight characters and three more, padded with blanks and without the dot,
  // so BASS.LIB is looked up as "BASS    LIB". The loop has no end of its own: the entry is
  // expected to exist, and if it does not, compare throws once at is beyond the end of the image.
  for (std::size_t at = folder;; at += 32)
    if (disk.compare(at, 11, name) == 0) return at;
}

// FAT12 packs two 12-bit entries into three bytes, so the entry for a cluster starts at byte
// cluster * 3 / 2 and shares a byte with its neighbour. For cluster 4 that is byte 6 and the entry
// is the low 12 bits of the pair; for cluster 5 it is byte 7 and the high 12 bits. value has to
// fit in 12 bits. Only the first copy of the table is changed, so the expected messages rest on
// the reader following that one.
void setFat(std::string& disk, const Layout& layout, unsigned cluster, unsigned value) {
  const std::size_t at = layout.fat + cluster * 3 / 2;
  unsigned pair = little16(disk, at);
  // The mask keeps the four bits that belong to the neighbouring cluster; writing the pair without
  // them would break a second chain and bring messages the test does not expect.
  pair = cluster % 2 == 0 ? (pair & 0xF000) | value : (pair & 0x000F) | value << 4;
  disk[at] = static_cast<char>(pair & 0xFF);
  disk[at + 1] = static_cast<char>(pair >> 8);
}

struct BadInput {
  // Used unchanged as the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Every row lists hmsa and mcopy, even where its bad file needs neither, because the test makes
  // good.st with them first.
  std::vector<const char*> tools;
  // Makes the bad file in the folder beside good.st (whose bytes it gets) and
  // gives the start of the line expected on standard error.
  std::function<std::string(const fs::path& folder, std::string disk)> make;
};

std::ostream& operator<<(std::ostream& out, const BadInput& bad) {
  return out << bad.name;
}

class BadContainer : public ::testing::TestWithParam<BadInput> {};

// The folder holds good.st and the one bad file, which make builds from its own copy of the good
// bytes. Listing "." then has to fail with status 1, name nothing but the bad file on standard
// error, and still print the good disk in full.
TEST_P(BadContainer, IsNamedWithItsProblemAndTheRestIsListed) {
  const BadInput& bad = GetParam();
  for (const char* tool : bad.tools)
    if (!haveTool(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup-debian.sh installs it)";
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  makeDisk(folder.path(), "good.st");
  const std::string expected = bad.make(folder.path(), readFile(folder / "good.st"));
  const RunResult run = list(folder.path(), {"catalog", "--format", "csv", "."});
  EXPECT_EQ(run.status, 1);
  // Every line names the bad container; one says what the table expects.
  std::istringstream lines(run.err);
  bool met = false;
  for (std::string line; std::getline(lines, line);) {
    // A line that names good.st or anything else fails here, so damage may not spill over into
    // messages about the sound disk. deep.zip is the file of the nesting case, the one not called
    // bad.
    EXPECT_TRUE(line.starts_with("./bad.") || line.starts_with("./deep.zip/")) << line;
    // getline takes the line feed off, so it is put back before the comparison. An expected text
    // that ends in "\n" therefore has to be the whole line, while one without it, such as
    // "./bad.msa: track ", only has to start the line.
    met = met || (line + '\n').starts_with(expected);
  }
  EXPECT_TRUE(met) << run.err;
  // Each csv row starts with its library's path, so the number of times "./good.st/" occurs is the
  // number of rows: 5 from BASS.LIB, 2 from PADS.LIB and 1 from KEYS.LIB.
  std::size_t goodRows = 0;
  for (std::size_t at = run.out.find("./good.st/"); at != std::string::npos; at = run.out.find("./good.st/", at + 1))
    ++goodRows;
  EXPECT_EQ(goodRows, 8u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, BadContainer,
    ::testing::Values(
        BadInput{"parameter_block_of_zeros", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   // Clears the parameter block from byte 11 up to byte 35. Several fields are
                   // then wrong at once, and the message is expected to name the sector size.
                   std::fill(disk.begin() + 11, disk.begin() + 36, '\0');
                   writeFile(folder / "bad.st", disk);
                   return std::string("./bad.st: the boot sector's parameter block makes no sense (0 bytes per sector)");
                 }},
        BadInput{"nonsense_parameter_block", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   // Byte 13 is the number of sectors per cluster, which FAT requires to be a
                   // power of two, so 3 is refused although it is not zero.
                   disk[13] = 3;
                   writeFile(folder / "bad.st", disk);
                   return std::string(
                       "./bad.st: the boot sector's parameter block makes no sense (3 sectors per cluster)");
                 }},
        BadInput{"chain_that_loops", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   const Layout layout(disk);
                   // Bytes 26 and 27 of a folder entry hold the file's first cluster, which is
                   // also the number of that cluster's entry in the FAT.
                   const unsigned first = little16(disk, entryOf(disk, layout.root, "BASS    LIB") + 26);
                   // The first cluster now names itself as the next one, the shortest possible
                   // loop. A reader that only followed the links would never come to an end.
                   setFat(disk, layout, first, first);
                   writeFile(folder / "bad.st", disk);
                   return "./bad.st/BASS.LIB: its cluster chain loops back from cluster " + std::to_string(first) +
                          " to cluster " + std::to_string(first) + "\n";
                 }},
        BadInput{"chain_that_leaves_the_disk", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   const Layout layout(disk);
                   const unsigned first = little16(disk, entryOf(disk, layout.root, "BASS    LIB") + 26);
                   // 0xFF0 is 4080, the number in the message. It is no end mark, as those start
                   // at 0xFF8, and it is far beyond the last cluster of a floppy.
                   setFat(disk, layout, first, 0xFF0);
                   writeFile(folder / "bad.st", disk);
                   return "./bad.st/BASS.LIB: its cluster chain leaves the disk after cluster " +
                          std::to_string(first) + " (next 4080)\n";
                 }},
        BadInput{"file_longer_than_its_chain", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   const Layout layout(disk);
                   const unsigned first = little16(disk, entryOf(disk, layout.root, "BASS    LIB") + 26);
                   // 0xFFF ends the chain after one cluster, while the folder entry still gives
                   // the full 1380 bytes. The case needs clusters smaller than kBass, which is why
                   // that library has to span two.
                   setFat(disk, layout, first, 0xFFF);
                   writeFile(folder / "bad.st", disk);
                   return "./bad.st/BASS.LIB: the file says it holds " + std::to_string(kBass.size()) +
                          " bytes, but its cluster chain ends after " + std::to_string(layout.cluster) + "\n";
                 }},
        BadInput{"folder_that_contains_itself", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   const Layout layout(disk);
                   // A folder's entry is padded to 11 characters like a file's, here with five
                   // blanks after SOUNDS.
                   const std::size_t sounds = entryOf(disk, layout.root, "SOUNDS     ");
                   const unsigned cluster = little16(disk, sounds + 26);
                   const std::size_t pads = entryOf(disk, layout.clusterAt(cluster), "PADS    LIB");
                   // Attribute 0x10 marks an entry as a folder. Together with the start cluster
                   // set below, PADS.LIB turns into a folder whose contents are those of SOUNDS
                   // itself, so a walk without a check would go down for ever.
                   disk[pads + 11] = 0x10;
                   disk[pads + 26] = static_cast<char>(cluster & 0xFF);
                   disk[pads + 27] = static_cast<char>(cluster >> 8);
                   writeFile(folder / "bad.st", disk);
                   return std::string("./bad.st/SOUNDS/PADS.LIB: the folder contains itself");
                 }},
        BadInput{"truncated_image", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   const Layout layout(disk);
                   const unsigned first = little16(disk, entryOf(disk, layout.root, "BASS    LIB") + 26);
                   // The cut falls at the end of the file's first cluster. The boot sector, FAT
                   // and root folder stay whole, so the entry and its chain read well and only the
                   // file's later data is gone. The size in the message is the one after this cut.
                   disk.resize(layout.clusterAt(first) + layout.cluster);
                   writeFile(folder / "bad.st", disk);
                   return "./bad.st/BASS.LIB: the image ends at byte " + std::to_string(disk.size()) +
                          ", inside the file's clusters (a truncated image)\n";
                 }},
        BadInput{"msa_track_past_the_file", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string disk) {
                   writeFile(folder / "bad.st", disk);
                   // The .st is removed so that bad.msa is the only bad file in the folder; the
                   // status of hmsa is passed over and the output file checked in its place.
                   shell(folder, "hmsa bad.st; test -s bad.msa && rm bad.st");
                   std::string msa = readFile(folder / "bad.msa");
                   // Which track the middle of the file falls in depends on how well the tracks
                   // before it packed, so the expected text stops after the word "track".
                   msa.resize(msa.size() / 2);
                   writeFile(folder / "bad.msa", msa);
                   return std::string("./bad.msa: track ");
                 }},
        BadInput{"msa_track_past_its_length", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string) {
                   // One track of nine sectors, coded as a run one byte too long.
                   writeFile(folder / "bad.msa", Bytes({0x0E, 0x0F, 0, 9, 0, 0, 0, 0, 0, 0, 0, 4, 0xE5, 0, 0x12, 0x01}));
                   // A track of nine 512-byte sectors holds 4608 bytes, so one byte more has to be
                   // refused at the track's end and not written past it.
                   return std::string("./bad.msa: track 0 unpacks to more than a track\n");
                 }},
        BadInput{"damaged_archive", {"hmsa", "mcopy", "zip"},
                 [](const fs::path& folder, std::string disk) {
                   writeFile(folder / "copy.st", disk);
                   shell(folder, "zip -q bad.zip copy.st && rm copy.st");
                   std::string zip = readFile(folder / "bad.zip");
                   // Half the file still starts with a local header but has lost the central
                   // directory at its end. The message has to call it damaged, unlike the file of
                   // zeros further down, which is said to be no zip archive at all.
                   zip.resize(zip.size() / 2);
                   writeFile(folder / "bad.zip", zip);
                   return std::string("./bad.zip: the archive is damaged");
                 }},
        BadInput{"encrypted_entry", {"hmsa", "mcopy", "zip"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "S.LIB", kKeys);
                   shell(folder, "zip -q -P secret bad.zip S.LIB && rm S.LIB");
                   return std::string(
                       "./bad.zip/S.LIB: the entry is encrypted, and Sonafex reads no encrypted entries\n");
                 }},
        BadInput{"entry_that_claims_too_much", {"hmsa", "mcopy", "zip"},
                 [](const fs::path& folder, std::string) {
                   // 17 << 20 is 17,825,792 bytes against a limit of 16 MB. Zeros deflate to very
                   // little, so the zip itself is small and it is the size stated for the entry
                   // that has to be refused.
                   writeFile(folder / "BIG.LIB", std::string(17u << 20, '\0'));
                   shell(folder, "zip -q bad.zip BIG.LIB && rm BIG.LIB");
                   return "./bad.zip/BIG.LIB: the entry says it holds " + std::to_string(17u << 20) +
                          " bytes, more than the 16 MB Sonafex reads from an archive\n";
                 }},
        // Named as an archive, but no archive of that kind: one line, never an empty listing.
        BadInput{"zeros_named_zip", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string) {
                   // Blocks of zeros are how a tar archive ends, so a lenient reader could take
                   // this file for an empty tar and list nothing without a word. The tests with
                   // zeros under other endings guard against the same silence.
                   writeFile(folder / "bad.zip", std::string(10240, '\0'));
                   return std::string("./bad.zip: it is not a zip archive (it has no end of central directory record)\n");
                 }},
        BadInput{"zip_shorter_than_its_end_record", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string) {
                   // These four bytes are only the signature of the end record, which is at least
                   // 22 bytes long. A reader that found the signature and went on to the fields
                   // would read past the end of the file.
                   writeFile(folder / "bad.zip", "PK\x05\x06");
                   return std::string("./bad.zip: it is not a zip archive (it has no end of central directory record)\n");
                 }},
        BadInput{"two_entries_on_one_local_header", {"hmsa", "mcopy", "zip"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "A.LIB", kKeys);
                   writeFile(folder / "B.LIB", kKeys);
                   shell(folder, "zip -q bad.zip A.LIB B.LIB && rm A.LIB B.LIB");
                   std::string zip = readFile(folder / "bad.zip");
                   // B.LIB's central record points to A.LIB's local header, at 0.
                   const std::size_t second = zip.find("PK\x01\x02", zip.find("PK\x01\x02") + 4);
                   // In a central record the offset of the local header is the four bytes at 42.
                   // The search for the second record starts 4 bytes after the first one, past its
                   // signature, so that it does not find the same record again.
                   std::fill_n(zip.begin() + static_cast<std::ptrdiff_t>(second + 42), 4, '\0');
                   writeFile(folder / "bad.zip", zip);
                   return std::string("./bad.zip/A.LIB: the entry's bytes are another entry's too, as in a zip bomb, "
                                      "and Sonafex does not read them\n");
                 }},
        BadInput{"tar_named_zip", {"hmsa", "mcopy", "tar"},
                 [](const fs::path& folder, std::string) {
                   // A sound archive of another kind is still refused: the name says zip, so the
                   // contents have to be a zip. The rows below do the same for the compressed tars
                   // and for a zip named as a tar.
                   writeFile(folder / "S.LIB", kKeys);
                   shell(folder, "tar cf bad.zip S.LIB && rm S.LIB");
                   return std::string("./bad.zip: it is not a zip archive (it has no end of central directory record)\n");
                 }},
        BadInput{"zeros_named_tar_gz", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "bad.tar.gz", std::string(10240, '\0'));
                   return std::string("./bad.tar.gz: it is not a gzip-compressed tar archive\n");
                 }},
        BadInput{"gzip_tar_named_tar_bz2", {"hmsa", "mcopy", "tar"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "S.LIB", kKeys);
                   shell(folder, "tar czf bad.tar.bz2 S.LIB && rm S.LIB");
                   return std::string("./bad.tar.bz2: it is not a bzip2-compressed tar archive\n");
                 }},
        BadInput{"plain_tar_named_txz", {"hmsa", "mcopy", "tar"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "S.LIB", kKeys);
                   shell(folder, "tar cf bad.txz S.LIB && rm S.LIB");
                   return std::string("./bad.txz: it is not an xz-compressed tar archive\n");
                 }},
        BadInput{"zip_named_tar", {"hmsa", "mcopy", "zip"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "S.LIB", kKeys);
                   shell(folder, "zip -q bad.zip S.LIB && mv bad.zip bad.tar && rm S.LIB");
                   return std::string("./bad.tar: it is not a tar archive\n");
                 }},
        BadInput{"zeros_named_7z", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "bad.7z", std::string(10240, '\0'));
                   return std::string("./bad.7z: it is not a 7z archive\n");
                 }},
        BadInput{"zeros_named_lzh", {"hmsa", "mcopy"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "bad.lzh", std::string(10240, '\0'));
                   return std::string("./bad.lzh: it is not an LHA archive\n");
                 }},
        BadInput{"entry_with_damaged_data", {"hmsa", "mcopy", "zip"},
                 [](const fs::path& folder, std::string) {
                   writeFile(folder / "A.LIB", kBass);
                   writeFile(folder / "B.LIB", kPads);
                   shell(folder, "zip -q -9 bad.zip A.LIB B.LIB && rm A.LIB B.LIB");
                   std::string zip = readFile(folder / "bad.zip");
                   // A.LIB's deflated bytes, past its local header, name and extra field.
                   const std::size_t data = 30 + little16(zip, 26) + little16(zip, 28);
                   // Flips all the bits of 20 bytes inside the packed data. The headers and sizes
                   // stay right, so the archive opens and lists normally and the fault shows only
                   // when this entry is unpacked.
                   for (std::size_t at = data + 4; at < data + 24; ++at) zip[at] = static_cast<char>(~zip[at]);
                   writeFile(folder / "bad.zip", zip);
                   return std::string("./bad.zip/A.LIB: the entry cannot be unpacked");
                 }},
        BadInput{"nesting_past_three_levels", {"hmsa", "mcopy", "zip"},
                 [](const fs::path& folder, std::string disk) {
                   writeFile(folder / "inner.st", disk);
                   // The -m option moves each file into the archive, which leaves only deep.zip
                   // beside good.st. deep.zip, l2.zip and l3.zip are the three levels allowed, and
                   // inner.st would be the fourth.
                   shell(folder, "zip -qm l3.zip inner.st && zip -qm l2.zip l3.zip && zip -qm deep.zip l2.zip");
                   return std::string(
                       "./deep.zip/l2.zip/l3.zip/inner.st: nested deeper than 3 disk images and archives; Sonafex "
                       "does not open it\n");
                 }}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Many disk images are read on several threads at once: the catalogue of a
// folder of them, damaged ones and loose libraries among them, is each one's
// own catalogue joined in walk order, every failure right after the rows
// before it.
TEST(DiskFolder, ManyImagesComeOutInWalkOrderWithFailuresInPlace) {
  REQUIRE_TOOLS("hmsa", "mcopy");
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  makeDisk(folder.path(), "model.st");
  const std::string disk = readFile(folder / "model.st");
  // The model disk is not in walkOrder, so it has to be gone before the folder is listed.
  fs::remove(folder / "model.st");
  std::vector<std::string> walkOrder;
  // Two-digit numbers make the names sort as the numbers do, and each number gives one file, so
  // walkOrder is the sorted order whatever the endings. The first matching branch wins: 10, 17,
  // 24, 31 and 38 are loose libraries, 16 and 27 cut-off disks, and 30 is the false .msa. The rest
  // are sound images, .msa for even numbers and .st for odd ones.
  for (int i = 10; i < 40; ++i) {
    const std::string stem = "d" + std::to_string(i);
    if (i % 7 == 3) {
      walkOrder.push_back(stem + ".lib");
      writeFile(folder / walkOrder.back(), libraryRecord("Loose" + std::to_string(i), {i % 4}));
    } else if (i % 11 == 5) {
      walkOrder.push_back(stem + ".st");
      writeFile(folder / walkOrder.back(), disk.substr(0, 3000));  // ends inside its FAT
    } else if (i % 13 == 4) {
      walkOrder.push_back(stem + ".msa");
      writeFile(folder / walkOrder.back(), "not an msa image");
    } else if (i % 2 == 0) {
      walkOrder.push_back(stem + ".msa");
      writeFile(folder / (stem + ".st"), disk);
      // Removing the .st once the .msa exists keeps it to one file per number; left behind, it
      // would be listed as a disk of its own that walkOrder does not know.
      shell(folder.path(), "hmsa " + stem + ".st; test -s " + stem + ".msa && rm " + stem + ".st");
    } else {
      walkOrder.push_back(stem + ".st");
      writeFile(folder / walkOrder.back(), disk);
    }
  }

  for (const std::string format : {"text", "csv", "json"}) {
    // Standard output and standard error in one stream, as on a terminal.
    const auto catalogue = [&](const std::string& path) {
      return runProgram("/bin/sh",
                        {"-c", "exec \"$0\" catalog --names d20sem.hru --format \"$1\" \"$2\" 2>&1",
                         SONAFEX_LIST_PATH, format, path},
                        folder.path());
    };
    const RunResult whole = catalogue(".");
    EXPECT_EQ(whole.status, 1);
    // The "./" makes each file's own catalogue name its libraries as the walk of "." does, so that
    // the texts can be equal.
    const auto fromHere = [&](const std::string& path) { return catalogue("./" + path); };
    EXPECT_TRUE(whole.out == joinedCatalogues(walkOrder, format, fromHere)) << format << ": the folder's catalogue is not its files' joined\n"
                                                << whole.out;
  }
}

// A named pipe under an archive's name is refused in the words used for any
// file that is not a regular file, before anything waits for a writer.
TEST(ContainerFile, ANamedPipeIsRefusedWithoutWaiting) {
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here does, so a program that opened one of these would hang the test. The order of creation
  // differs from the sorted order expected below.
  for (const char* name : {"f.tar", "f.zip", "f.7z", "f.lzh", "f.tar.gz"}) shell(folder.path(), std::string("mkfifo ") + name);
  const RunResult run = list(folder.path(), {"catalog", "."});
  EXPECT_EQ(run.status, 1);
  std::string expected;
  // In sorted order, with f.tar before f.tar.gz because it is the beginning of it. These messages
  // carry the path under the scratch folder, although the program was given ".".
  for (const char* name : {"f.7z", "f.lzh", "f.tar", "f.tar.gz", "f.zip"})
    expected += "Cannot open file \"" + (folder / name).string() + "\". It is not a regular file.\n";
  EXPECT_EQ(run.err, expected);
}

// ---- entries in any order and under any name

// Packs entries (name in the archive, bytes) in the order given, the names
// exactly as given, with Python's zipfile or tarfile: "zip", "zip-stream"
// (written to a pipe, so each entry's sizes come after its data), "tar"
// (pax headers: UTF-8 names) or "tar.gz" (GNU headers: the names' bytes).
void pythonPack(const fs::path& folder, const std::string& archive, const std::string& how,
                const std::vector<std::pair<std::string, std::string>>& entries) {
  // The script is put together as text: a list of (name, source file) pairs, then a fixed part
  // that packs them as how says. Warnings are turned off because zipfile warns about a name
  // written twice, which EntryNames does on purpose.
  std::string script = "import io, sys, tarfile, zipfile, warnings\nwarnings.simplefilter('ignore')\nentries = [\n";
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // The bytes are kept in files called entry0, entry1 and so on, and the wanted names go only
    // into the archive. That is how names such as "../X.LIB", "/ABS.LIB" or the same name twice
    // can be packed at all.
    const std::string source = "entry" + std::to_string(index);
    writeFile(folder / source, entries[index].second);
    // Each name goes into the script as hex digits, two per byte, so no quote, backslash or
    // non-ASCII byte can upset the Python source: the bytes C3 A9 are written as c3a9.
    // surrogateescape carries bytes that are not UTF-8 through the decoding.
    std::string hex;
    for (const unsigned char c : entries[index].first) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    script += "  (bytes.fromhex('" + hex + "').decode('utf-8', 'surrogateescape'), '" + source + "'),\n";
  }
  script += R"(]
how = sys.argv[2]
if how.startswith('zip'):
    out = sys.stdout.buffer if how == 'zip-stream' else open(sys.argv[1], 'wb')
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        for name, path in entries:
            z.writestr(name, open(path, 'rb').read())
else:
    mode, form = {'tar': ('w', tarfile.PAX_FORMAT), 'tar.gz': ('w:gz', tarfile.GNU_FORMAT)}[how]
    with tarfile.open(sys.argv[1], mode, format=form) as t:
        for name, path in entries:
            data = open(path, 'rb').read()
            info = tarfile.TarInfo(name)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
)";
  writeFile(folder / "pack.py", script);
  // For "zip-stream" the script writes to standard output and cat puts it into the file. zipfile
  // cannot seek back in a pipe to fill in an entry's header, which is why the sizes have to follow
  // the data.
  shell(folder, "python3 pack.py '" + archive + "' " + how + (how == "zip-stream" ? " | cat > '" + archive + "'" : ""));
  // Nothing but the archive and the test's own files may stay behind, as a test that lists or
  // reads the folder should not meet the sources.
  for (std::size_t index = 0; index < entries.size(); ++index) fs::remove(folder / ("entry" + std::to_string(index)));
  fs::remove(folder / "pack.py");
}

// Three records that begin like kKeys but are longer, so reading one library where the other
// belongs changes the rows.
const std::string kMore = kKeys + kPads;

struct Packer {
  // Used unchanged as the test's name, so only letters, digits and underscores are allowed.
  const char* name;
  std::vector<const char*> tools;
  // The path as seen from the scratch folder. The pack command runs one level down, in src, and so
  // writes to "../" followed by this name.
  std::string archive;
  std::string pack;  // shell, in a folder holding c.lib, A.LIB, sub/b.lib and B.LIB
};

std::ostream& operator<<(std::ostream& out, const Packer& packer) {
  return out << packer.name;
}

class OutOfOrder : public ::testing::TestWithParam<Packer> {};

// Every tool, told to pack the libraries out of order, gets them listed in
// sorted order, each once and whole.
TEST_P(OutOfOrder, EntriesAreListedInSortedOrder) {
  const Packer& packer = GetParam();
  for (const char* tool : packer.tools)
    if (!haveTool(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup-debian.sh installs it)";
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  fs::create_directories(folder / "src/sub");
  writeFile(folder / "src/c.lib", kKeys);
  writeFile(folder / "src/A.LIB", kBass);
  writeFile(folder / "src/sub/b.lib", kPads);
  writeFile(folder / "src/B.LIB", kMore);
  shell(folder / "src", packer.pack);
  const RunResult inside = list(folder.path(), {"catalog", "--format", "csv", packer.archive});
  const RunResult files = list(folder.path(), {"catalog", "--format", "csv", "src"});
  ASSERT_EQ(inside.status, 0) << inside.err;
  // Checked apart from the status because a warning would not have to change it.
  EXPECT_EQ(inside.err, "");
  EXPECT_EQ(rowsButLibrary(inside.out), rowsButLibrary(files.out));
  // The expected paths are the sorted names under the archive, with the '/' in sub/b.lib given as
  // kSep.
  std::vector<std::string> expected;
  for (const char* library : {"A.LIB", "B.LIB", "c.lib", "sub/b.lib"})
    expected.push_back(packer.archive + kSep + (std::string(library) == "sub/b.lib" ? "sub" + kSep + "b.lib" : library));
  EXPECT_EQ(libraryColumn(inside.out), expected);
}

// The updated zip first replaces c.lib, then deletes B.LIB and adds it again, so entries have been
// moved or rewritten since the archive was made. The piped zip uses Python's default of storing
// without compression, so an entry's data has no end mark of its own while its sizes come only
// after it.
INSTANTIATE_TEST_SUITE_P(
    Containers, OutOfOrder,
    ::testing::Values(
        Packer{"zip", {"zip"}, "set.zip", "zip -q ../set.zip c.lib A.LIB sub/b.lib B.LIB"},
        Packer{"zip_updated_in_place", {"zip"}, "set.zip",
               "zip -q ../set.zip c.lib B.LIB sub/b.lib A.LIB && zip -q ../set.zip c.lib && zip -qd ../set.zip B.LIB && "
               "zip -q ../set.zip B.LIB"},
        Packer{"zip_written_to_a_pipe", {"python3"}, "set.zip",
               "python3 -c \"import sys, zipfile\nwith zipfile.ZipFile(sys.stdout.buffer, 'w') as z:\n"
               "    for n in ['c.lib', 'A.LIB', 'sub/b.lib', 'B.LIB']: z.write(n)\" | cat > ../set.zip"},
        Packer{"tar", {"tar"}, "set.tar", "tar cf ../set.tar c.lib A.LIB sub/b.lib B.LIB"},
        Packer{"tar_gz", {"tar"}, "set.tar.gz", "tar czf ../set.tar.gz c.lib A.LIB sub/b.lib B.LIB"},
        Packer{"lzh", {"jlha"}, "SET.LZH", "jlha aq ../SET.LZH c.lib A.LIB sub/b.lib B.LIB"},
        Packer{"7z", {"7z"}, "set.7z", "7z a -bd ../set.7z c.lib A.LIB sub/b.lib B.LIB"}),
    [](const ::testing::TestParamInfo<Packer>& info) { return std::string(info.param.name); });

// A compressed tar is read straight through, twice at most: entries that
// cannot all be held back until their turn keep the archive's own order.
TEST(OutOfOrderArchive, ACompressedTarTooFarOutOfOrderKeepsItsOwnOrder) {
  REQUIRE_TOOLS("tar");
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  // Five whole records of kBass are added at a time, 1280 bytes, without its 100 odd bytes. 5 <<
  // 20 is 5,242,880, reached after exactly 4096 rounds. Z.LIB is packed first and A.LIB has to
  // come before it when sorted, so a reader would have to hold all of Z.LIB back.
  std::string big;
  while (big.size() < (5u << 20)) big += kBass.substr(0, 5 * 256);
  writeFile(folder / "Z.LIB", big);
  writeFile(folder / "A.LIB", kKeys);
  shell(folder.path(), "tar czf big.tar.gz Z.LIB A.LIB && tar cf big.tar Z.LIB A.LIB");
  const RunResult gz = list(folder.path(), {"catalog", "--format", "csv", "big.tar.gz"});
  EXPECT_EQ(gz.status, 0) << gz.err;
  // Keeping the archive's order is no failure: the status is 0 and both libraries are listed, only
  // not sorted.
  EXPECT_EQ(libraryColumn(gz.out), (std::vector<std::string>{"big.tar.gz" + kSep + "Z.LIB", "big.tar.gz" + kSep + "A.LIB"}));
  // An uncompressed tar is read where each entry lies, so it is sorted whatever the sizes.
  const RunResult tar = list(folder.path(), {"catalog", "--format", "csv", "big.tar"});
  EXPECT_EQ(tar.status, 0) << tar.err;
  EXPECT_EQ(libraryColumn(tar.out), (std::vector<std::string>{"big.tar" + kSep + "A.LIB", "big.tar" + kSep + "Z.LIB"}));
}

// More than 65,535 entries: the zip64 end record holds the count and the directory's place.
TEST(OutOfOrderArchive, AZipOfSeventyThousandLibrariesIsListedWhole) {
  REQUIRE_TOOLS("python3");
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  writeFile(folder / "one.lib", kKeys);
  // The entries are written from 69999 down to 0, so the archive's order is the reverse of the
  // sorted one. The five-digit numbers make the order of the names the order of the numbers, which
  // the checks on the first and last library use.
  shell(folder.path(),
        "python3 -c \"import zipfile\nwith zipfile.ZipFile('many.zip', 'w') as z:\n"
        "    data = open('one.lib', 'rb').read()\n    for i in reversed(range(70000)): z.writestr('L%05d.LIB' % i, data)\"");
  const RunResult run = list(folder.path(), {"catalog", "--format", "csv", "many.zip"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> libraries = libraryColumn(run.out);
  // An ASSERT, because front and back below may not be called on an empty vector.
  ASSERT_EQ(libraries.size(), 70000u);
  EXPECT_EQ(libraries.front(), "many.zip" + kSep + "L00000.LIB");
  EXPECT_EQ(libraries.back(), "many.zip" + kSep + "L69999.LIB");
  EXPECT_TRUE(std::is_sorted(libraries.begin(), libraries.end()));
}

class EntryNames : public ::testing::TestWithParam<std::string> {};

// Names past ASCII are listed as stored; a name that leads out of the archive
// and a name held twice are each said on standard error, and no two entries
// are ever shown under one name.
TEST_P(EntryNames, EveryEntryIsListedOnceOrNamedOnStandardError) {
  REQUIRE_TOOLS("python3");
  const std::string how = GetParam();
  // "zip-stream" is a way of packing and no file ending, so it shares set.zip with "zip"; for
  // "tar" and "tar.gz" the way of packing is the ending too.
  const std::string archive = "set." + std::string(how == "zip-stream" ? "zip" : how);
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  // X.LIB and ../X.LIB hold different libraries, and so do the two D.LIB, so reading the wrong one
  // shows in the rows. The literals are split after an escape because a hex escape takes in all
  // the hex digits that follow: "\x9Cben" would swallow the b and the e.
  pythonPack(folder.path(), archive, how,
             {{"caf\xC3\xA9.lib", kKeys},
              {"\xC3\x9C" "ben/stra\xC3\x9F" "e.lib", kPads},
              {"../X.LIB", kKeys},
              {"X.LIB", kBass},
              {"/ABS.LIB", kKeys},
              {"D.LIB", kKeys},
              {"plain.lib", kKeys},
              {"D.LIB", kMore}});
  const RunResult run = list(folder.path(), {"catalog", "--format", "csv", archive});
  EXPECT_EQ(run.status, 1);
  const std::string sep = kSep;
  // Sorted by bytes: capitals come before small letters, so X.LIB stands before caf\xC3\xA9.lib,
  // and the name that starts with 0xC3 comes last. The two names that lead out are missing, and
  // D.LIB appears once.
  EXPECT_EQ(libraryColumn(run.out),
            (std::vector<std::string>{archive + sep + "D.LIB", archive + sep + "X.LIB", archive + sep + "caf\xC3\xA9.lib",
                                      archive + sep + "plain.lib",
                                      archive + sep + "\xC3\x9C" "ben" + sep + "stra\xC3\x9F" "e.lib"}));
  // The names left out are quoted after the archive's own name, since they have no place inside
  // it, while D.LIB is named by its path like any library. The whole text is compared, so the
  // order of the lines is fixed too.
  EXPECT_EQ(run.err, archive + ": the entry \"../X.LIB\" has a path that leads out of the archive, and Sonafex leaves it out\n" +
                         archive + ": the entry \"/ABS.LIB\" has a path that leads out of the archive, and Sonafex leaves it out\n" +
                         archive + sep + "D.LIB: the archive holds 2 entries of this name, and Sonafex reads only the last of them\n");
  // The rows are those of the entries read: X.LIB's own, D.LIB's last.
  const RunResult one = list(folder.path(), {"catalog", "--format", "csv", archive + sep + "D.LIB"});
  writeFile(folder / "D.LIB", kMore);
  const RunResult expected = list(folder.path(), {"catalog", "--format", "csv", "D.LIB"});
  EXPECT_EQ(rowsButLibrary(one.out), rowsButLibrary(expected.out));
  // A copy out takes the entry the catalogue showed under that name.
  writeFile(folder / "t.lib", kKeys);
  const RunResult copied = runProgram(SONAFEX_LIST_PATH, {"copy", archive + sep + "X.LIB", "1-5", "t.lib"}, folder.path());
  EXPECT_EQ(copied.status, 0) << copied.err;
  // Patches 1 to 5 are added after the one record already in t.lib. They come from the X.LIB that
  // holds kBass, not from ../X.LIB, and the 100 bytes after the fifth record are not taken along.
  EXPECT_EQ(readFile(folder / "t.lib"), kKeys + kBass.substr(0, 5 * 256));
}

// 7z keeps its names in UTF-16 and jlha writes Latin-1 bytes: libarchive has
// to convert both, whatever the locale sonafex-list runs in.
TEST(EntryNamesByTheTools, NamesPastAsciiFrom7zAndLhaAreListed) {
  REQUIRE_TOOLS("7z", "jlha");
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  fs::create_directories(folder / "src" / "\xC3\x9C" "ben");
  writeFile(folder / "src" / "caf\xC3\xA9.lib", kKeys);
  writeFile(folder / "src" / "\xC3\x9C" "ben" / "stra\xC3\x9F" "e.lib", kPads);
  writeFile(folder / "src" / "plain.lib", kBass);
  // The tools need a UTF-8 locale to read these file names. The exports last only for this shell,
  // so sonafex-list runs afterwards in whatever locale the test itself has.
  shell(folder / "src", "export LANG=C.UTF-8 LC_ALL=C.UTF-8 && 7z a -bd ../names.7z . && "
                        "jlha aq ../names.lzh caf\xC3\xA9.lib \xC3\x9C" "ben/stra\xC3\x9F" "e.lib plain.lib");
  const RunResult files = list(folder.path(), {"catalog", "--format", "csv", "src"});
  for (const std::string archive : {"names.7z", "names.lzh"}) {
    const RunResult run = list(folder.path(), {"catalog", "--format", "csv", archive});
    EXPECT_EQ(run.status, 0) << archive << ": " << run.err;
    EXPECT_EQ(libraryColumn(run.out),
              (std::vector<std::string>{archive + kSep + "caf\xC3\xA9.lib", archive + kSep + "plain.lib",
                                        archive + kSep + "\xC3\x9C" "ben" + kSep + "stra\xC3\x9F" "e.lib"}));
    EXPECT_EQ(rowsButLibrary(run.out), rowsButLibrary(files.out));
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, EntryNames, ::testing::Values("zip", "zip-stream", "tar", "tar.gz"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // "zip-stream" becomes "zip_stream", as the hyphen is not allowed in a
                           // GoogleTest name.
                           std::string name;
                           for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// ---- a folder of disks, as a new user has it

// bank1.st; bank2.msa, which keeps Deep Bass's sound as "Bass Copy"; and
// old-disks.zip holding two more .msa images.
struct Disks {
  ScratchFolder folder;
  // The archive's bytes as first made; the tests compare with them at the end to show that nothing
  // wrote into it.
  std::string zipBefore;
  // Runs hmsa, mtools and zip, and throws if one fails, so a test has to check for these tools
  // before it creates a Disks. The .st forms of bank2, disk3 and disk4 and the loose COPY.LIB are
  // removed again, so that every library lies inside a container.
  Disks() {
    writeFile(folder / "d20sem.hru", kNames);
    makeDisk(folder.path(), "bank1.st");
    // The same fill 'b' as Deep Bass under another name, which is what makes the two twins.
    writeFile(folder / "COPY.LIB", libraryRecord("Bass Copy ", {1}, 'b'));
    shell(folder.path(),
          "hmsa bank2.st DS && mcopy -i bank2.st COPY.LIB ::/COPY.LIB && rm COPY.LIB && "
          "(hmsa bank2.st; test -s bank2.msa) && rm bank2.st && mkdir old && cp bank1.st old/disk3.st && "
          "cp bank1.st old/disk4.st && cd old && (hmsa disk3.st; hmsa disk4.st; test -s disk4.msa) && "
          "zip -q ../old-disks.zip disk3.msa disk4.msa && cd .. && rm -r old");
    zipBefore = readFile(folder / "old-disks.zip");
  }
};

TEST(DiskFolder, CatalogueTwinsAndBuildReachIntoEveryDisk) {
  REQUIRE_TOOLS("hmsa", "mcopy", "zip");
  Disks disks;
  const RunResult catalog = list(disks.folder.path(), {"catalog", "--format", "csv", "."});
  ASSERT_EQ(catalog.status, 0) << catalog.err;
  const std::vector<std::string> expected = {
      "./bank1.st/BASS.LIB",  "./bank1.st/SOUNDS/KEYS.LIB", "./bank1.st/SOUNDS/PADS.LIB",
      "./bank2.msa/COPY.LIB", "./old-disks.zip/disk3.msa/BASS.LIB", "./old-disks.zip/disk3.msa/SOUNDS/KEYS.LIB",
      "./old-disks.zip/disk3.msa/SOUNDS/PADS.LIB", "./old-disks.zip/disk4.msa/BASS.LIB",
      "./old-disks.zip/disk4.msa/SOUNDS/KEYS.LIB", "./old-disks.zip/disk4.msa/SOUNDS/PADS.LIB"};
  EXPECT_EQ(libraryColumn(catalog.out), expected);

  const RunResult twins = list(disks.folder.path(), {"twins", "--format", "csv", "."});
  ASSERT_EQ(twins.status, 0) << twins.err;
  // The three rows begin with the same 1, so they belong to one group: the sound is found again on
  // another disk under another name and on a disk inside the zip.
  EXPECT_NE(twins.out.find("1,./bank1.st/BASS.LIB,1,Deep Bass ,"), std::string::npos) << twins.out;
  EXPECT_NE(twins.out.find("1,./bank2.msa/COPY.LIB,1,Bass Copy ,"), std::string::npos) << twins.out;
  EXPECT_NE(twins.out.find("1,./old-disks.zip/disk4.msa/BASS.LIB,1,Deep Bass ,"), std::string::npos) << twins.out;

  // A path inside a container names that one library.
  const RunResult one = list(disks.folder.path(), {"catalog", "--format", "csv", "bank1.st" + kSep + "BASS.LIB"});
  EXPECT_EQ(one.status, 0) << one.err;
  // The path is shown as it was given, without the "./" that rows from a walk of "." have.
  EXPECT_EQ(libraryColumn(one.out), std::vector<std::string>{"bank1.st" + kSep + "BASS.LIB"});
  const RunResult none = list(disks.folder.path(), {"catalog", "bank1.st" + kSep + "NONE.LIB"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "bank1.st" + kSep + "NONE.LIB: there is no such file inside \"bank1.st\"\n");

  // The bass sounds leave the disks as a real library, each record whole.
  const RunResult build = list(disks.folder.path(), {"build", "-o", "best.lib", "--category", "Bass", "--unique", "."});
  ASSERT_EQ(build.status, 0) << build.err;
  // Category Bass takes records 1, 2, 4 and 5 of kBass and leaves out Pluck, which is in Keys.
  // That gives bytes 0 to 511 and 768 to 1279. --unique keeps one of each sound, so the copies on
  // disk3 and disk4 and the renamed Bass Copy add nothing.
  EXPECT_EQ(readFile(disks.folder / "best.lib"), kBass.substr(0, 2 * 256) + kBass.substr(3 * 256, 2 * 256));
  EXPECT_EQ(readFile(disks.folder / "old-disks.zip"), disks.zipBefore);
}

TEST(DiskFolder, EditsInsideAContainerAreRefusedWithWhereAndWhatToDo) {
  REQUIRE_TOOLS("hmsa", "mcopy", "zip");
  Disks disks;
  writeFile(disks.folder / "mine.lib", kKeys);
  const std::string bank1 = readFile(disks.folder / "bank1.st");
  struct Case {
    // The second argument labels a failed check below, so each case needs at least two.
    std::vector<std::string> args;
    std::string said;
  };
  const std::string pads = "bank1.st" + kSep + "SOUNDS" + kSep + "PADS.LIB";
  const std::string inZip = "old-disks.zip" + kSep + "disk3.msa" + kSep + "BASS.LIB";
  // Libraries on a disk image are written (tests/containers/DiskCommandTest.cpp); nothing is written into an
  // archive, and a disk image is no library.
  const std::string archive = ", and Sonafex does not write into archives. Copy the disk image or library out of "
                              "the archive first, then change it there.\n";
  // Two kinds of target are refused, each with its own words: a library on a disk inside the zip,
  // and bank2.msa named as if it were a library itself. In the copy case it is the destination
  // that is refused; its source, mine.lib, is an ordinary file.
  for (const Case& edit : std::vector<Case>{
           {{"set-category", inZip, "1", "1", "Pad"}, "\"" + inZip + "\" lies inside the archive \"old-disks.zip\"" + archive},
           {{"rename", "--hex", "41", "bank2.msa", "1"}, "\"bank2.msa\" is a disk image, and Sonafex never writes into a disk image or an archive. Name a library "
            "outside it.\n"},
           {{"copy", "mine.lib", "1", "bank2.msa"}, "\"bank2.msa\" is a disk image, and Sonafex never writes into a disk image or an archive. Name a library "
            "outside it.\n"},
           {{"delete", inZip, "1"}, "\"" + inZip + "\" lies inside the archive \"old-disks.zip\"" + archive},
           {{"restore", inZip}, "\"" + inZip + "\" lies inside the archive \"old-disks.zip\"" + archive},
       }) {
    const RunResult run = runProgram(SONAFEX_LIST_PATH, edit.args, disks.folder.path());
    EXPECT_EQ(run.status, 1) << edit.args[1];
    EXPECT_EQ(run.err, edit.said);
  }
  EXPECT_EQ(readFile(disks.folder / "bank1.st"), bank1);
  EXPECT_EQ(readFile(disks.folder / "old-disks.zip"), disks.zipBefore);
  EXPECT_EQ(readFile(disks.folder / "mine.lib"), kKeys);
  // A refused command may not leave a backup behind either, as that would mean it had already
  // begun to write.
  EXPECT_FALSE(fs::exists(disks.folder / "mine.lib.bak"));

  // A copy out of a disk is how its patches leave it.
  const RunResult copied = runProgram(SONAFEX_LIST_PATH, {"copy", pads, "2,1", "mine.lib", "--at", "1"},
                                      disks.folder.path());
  EXPECT_EQ(copied.status, 0) << copied.err;
  // The order "2,1" is kept, so the second record of kPads comes first, and --at 1 puts both
  // before the record that was already in the library.
  EXPECT_EQ(readFile(disks.folder / "mine.lib"), kPads.substr(256, 256) + kPads.substr(0, 256) + kKeys);
  EXPECT_EQ(readFile(disks.folder / "bank1.st"), bank1);
  // mine.lib has to go before the scan below, because its patches would be added to the count.
  fs::remove(disks.folder / "mine.lib");
  fs::remove(disks.folder / "mine.lib.bak");

  // The model holds the same rows: those in the archive read-only, with the
  // same words (tests/containers/DiskModelTest.cpp edits those on the disks).
  CollectionModel model;
  model.scan({disks.folder.path().string()});
  ASSERT_EQ(model.failures().size(), 0u);
  // bank1.st, disk3.msa and disk4.msa hold 8 patches each and bank2.msa holds 1, so 3 * 8 + 1 =
  // 25.
  ASSERT_EQ(model.patchCount(), 3 * 8u + 1u);
  const std::string bank1Pads = "bank1.st" + kSep + "SOUNDS" + kSep + "PADS.LIB";
  // The count serves as "not found", being one more than the last index. The loop lowers it to the
  // first patch of PADS.LIB on bank1.st, and the ASSERT after it stops the test if there was none.
  std::size_t padsPatch = model.patchCount();
  for (std::size_t index = 0; index < model.patchCount(); ++index) {
    const LibraryInfo& library = model.library(model.patch(index).library);
    // In this loop inZip is a bool that hides the path of the same name above. For a library on a
    // disk in the zip, container is the zip and not the disk image, and that is what makes it
    // read-only.
    const bool inZip = library.container == (disks.folder / "old-disks.zip").string();
    EXPECT_EQ(model.readOnly(model.patch(index).library), inZip) << library.path;
    if (inZip) {
      // The model's text is the command line's message without the line feed at its end, so the
      // last character of archive is cut off.
      EXPECT_EQ(model.editRefusal(index), "\"" + library.path + "\" lies inside the archive \"" + library.container +
                                              "\"" + archive.substr(0, archive.size() - 1));
    }
    // The Library column shows the path relative to the scanned folder, so it is compared with
    // bank1Pads, while library.path is used in the refusal.
    if (model.cellText(index, Column::Library) == bank1Pads) padsPatch = std::min(padsPatch, index);
  }
  ASSERT_LT(padsPatch, model.patchCount());

  // Copying patches out works from the disk as from any library.
  model.writeLibrary((disks.folder / "copied.lib").string(),
                     {static_cast<std::uint32_t>(padsPatch), static_cast<std::uint32_t>(padsPatch + 1)}, false);
  // PADS.LIB holds two patches next to each other in the model, so writing padsPatch and the one
  // after it gives back the whole library.
  EXPECT_EQ(readFile(disks.folder / "copied.lib"), kPads);
}

}  // namespace
}  // namespace sonafex::testing
