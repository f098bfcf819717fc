// Hard-disk images and memory cards, read and changed partition by partition.
// The layouts a user meets are made by parted, mkfs.fat and mtools; the
// tables parted does not write (ICD entries, XGM chains, broken chains) are
// put together here from partitions those tools formatted. Each catalogue is
// judged against the same libraries loose, each change against the same
// commands on loose copies, mtype and fsck.fat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CollectionModel.h"
#include "ContainerWalk.h"
#include "DiskTools.h"
#include "NewDiskLibrary.h"
#include "ImageSave.h"
#include "InPlaceWrite.h"
#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;
const std::string kNames = crlfLines({"Bass", "Pad", "Lead"});

RunResult list(const fs::path& folder, const std::vector<std::string>& args) {
  return runProgram(SONAFEX_LIST_PATH, args, folder);
}

// mtools checks a disk's geometry, which a partition inside an image has none of.
void tools(const fs::path& folder, const std::string& command) {
  shellIn(folder, "export MTOOLS_SKIP_CHECK=1; " + command);
}

std::string mtools(const std::string& image, std::uint64_t offset) {
  return "-i '" + image + "@@" + std::to_string(offset) + "'";
}

// The libraries a drive holds, told apart by its letter: SOUNDS/BANK.LIB of
// three patches and TOP.LIB of one with bytes after it.
std::string bankOf(const std::string& letter) {
  std::string bank;
  for (int k = 0; k < 3; ++k)
    bank += libraryRecord(letter + " Bank " + std::to_string(k), {k + 1, 3}, static_cast<char>('a' + k));
  return bank;
}

std::string topOf(const std::string& letter) {
  return libraryRecord(letter + " Top", {2}, 't') + "tail";
}

// Puts the two libraries on the file system at offset of image with mtools,
// and the same bytes loose under loose/LETTER/ (loose/ for a disk with no table).
void fillDrive(const fs::path& folder, const std::string& image, std::uint64_t offset, const std::string& letter) {
  const fs::path loose = letter.empty() ? folder / "loose" : folder / "loose" / letter;
  fs::create_directories(loose / "SOUNDS");
  writeFile(loose / "SOUNDS/BANK.LIB", bankOf(letter.empty() ? "Bare" : letter));
  writeFile(loose / "TOP.LIB", topOf(letter.empty() ? "Bare" : letter));
  const std::string on = mtools(image, offset);
  const std::string from = fs::relative(loose, folder).string();
  tools(folder, "mmd " + on + " ::/SOUNDS && mcopy " + on + " '" + from + "/SOUNDS/BANK.LIB' ::/SOUNDS/BANK.LIB && mcopy " +
                    on + " '" + from + "/TOP.LIB' ::/TOP.LIB");
}

// The csv catalogue's rows, the library column's leading from written as to,
// in order: the same libraries loose and on a disk give the same rows once
// their paths agree.
std::vector<std::string> catalogueRows(const std::string& csv, const std::string& from, const std::string& to) {
  std::vector<std::string> rows;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(from, 0) == 0) line = to + line.substr(from.size());
    rows.push_back(line);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The image's catalogue equals the loose copies' catalogue, and its messages
// begin as expected says, IMAGE standing for the image's name.
void expectCatalogueOfLooseCopies(const fs::path& folder, const std::string& image,
                                  const std::vector<std::string>& expected) {
  writeFile(folder / "d20sem.hru", kNames);
  const RunResult loose = list(folder, {"catalog", "--format", "csv", "loose"});
  ASSERT_EQ(loose.status, 0) << loose.err;
  const RunResult inside = list(folder, {"catalog", "--format", "csv", image});
  EXPECT_EQ(inside.status, expected.empty() ? 0 : 1) << inside.err;
  EXPECT_EQ(catalogueRows(inside.out, "", ""), catalogueRows(loose.out, "loose", image));
  const std::vector<std::string> messages = linesOf(inside.err);
  ASSERT_EQ(messages.size(), expected.size()) << inside.err;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    std::string start = expected[k];
    if (const auto at = start.find("IMAGE"); at != std::string::npos) start.replace(at, 5, image);
    EXPECT_EQ(messages[k].substr(0, start.size()), start) << inside.err;
  }
}

// ---- layouts made by the real tools

struct Layout {
  const char* name;
  std::string image;
  std::string make;  // shell: makes IMAGE with its table and file systems
  std::vector<std::pair<std::string, std::uint64_t>> drives;  // letter (none: no table), offset
  std::vector<std::string> messages;  // how each line on standard error begins
};

std::ostream& operator<<(std::ostream& out, const Layout& layout) {
  return out << layout.name;
}

class HardDiskLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(HardDiskLayout, CatalogueListsEveryLibraryOfEveryDriveWithTheBytesMtoolsPutThere) {
  REQUIRE_DISK_TOOLS("parted", "mkfs.fat", "mcopy", "mmd");
  const Layout& layout = GetParam();
  ScratchFolder folder;
  std::string make = layout.make;
  for (auto at = make.find("IMAGE"); at != std::string::npos; at = make.find("IMAGE", at))
    make.replace(at, 5, layout.image);
  // parted asks udev to look at the new table, which a plain file has none of.
  tools(folder.path(), make);
  for (const auto& [letter, offset] : layout.drives) fillDrive(folder.path(), layout.image, offset, letter);
  if (layout.image.ends_with(".vhd"))  // the footer a fixed-size virtual disk ends with
    writeFile(folder / layout.image, readFile(folder / layout.image) + "conectix" + std::string(504, '\0'));
  expectCatalogueOfLooseCopies(folder.path(), layout.image, layout.messages);
}

// 1 MiB is sector 2048; mkfs.fat's --offset counts 512-byte sectors unless -S
// says otherwise, and a partition is formatted to its size in KB.
const std::string kAtariTwo =
    "truncate -s 60M IMAGE && parted -s IMAGE mklabel atari mkpart primary fat16 1MiB 31MiB "
    "mkpart primary fat16 31MiB 100% >/dev/null 2>&1; ";

INSTANTIATE_TEST_SUITE_P(
    HardDisk, HardDiskLayout,
    ::testing::Values(
        Layout{"atari_label_with_8192_byte_sectors_on_its_big_drive", "card.img",
               "truncate -s 300M IMAGE && parted -s IMAGE mklabel atari mkpart primary fat16 1MiB 31MiB "
               "mkpart primary fat16 31MiB 100% >/dev/null 2>&1; "
               "mkfs.fat -A --offset 2048 IMAGE 30720 && mkfs.fat -A -S 8192 --offset 3968 IMAGE 275456 && "
               "truncate -s 300M IMAGE",
               {{"C", 1 * kMiB}, {"D", 31 * kMiB}},
               {}},
        Layout{"msdos_label", "card.img",
               "truncate -s 60M IMAGE && parted -s IMAGE mklabel msdos mkpart primary fat16 1MiB 31MiB "
               "mkpart primary fat16 31MiB 100% >/dev/null 2>&1; "
               "mkfs.fat -A --offset 2048 IMAGE 30720 && mkfs.fat --offset 63488 IMAGE 29696 && truncate -s 60M IMAGE",
               {{"C", 1 * kMiB}, {"D", 31 * kMiB}},
               {}},
        Layout{"msdos_label_with_logical_drives_in_an_extended_one", "card.hd",
               "truncate -s 64M IMAGE && parted -s IMAGE mklabel msdos mkpart primary fat16 1MiB 20MiB "
               "mkpart extended 20MiB 100% mkpart logical fat16 21MiB 40MiB mkpart logical fat16 41MiB 100% "
               ">/dev/null 2>&1; "
               "mkfs.fat -A --offset 2048 IMAGE 19456 && mkfs.fat -A --offset 43008 IMAGE 19456 && "
               "mkfs.fat -A --offset 83968 IMAGE 23552 && truncate -s 64M IMAGE",
               {{"C", 1 * kMiB}, {"D", 21 * kMiB}, {"E", 41 * kMiB}},
               {}},
        Layout{"no_table_at_all", "card.acsi", "mkfs.fat -A -C IMAGE 16384 >/dev/null", {{"", 0}}, {}},
        Layout{"msdos_label_with_a_linux_partition_between", "card.ide",
               "truncate -s 60M IMAGE && parted -s IMAGE mklabel msdos mkpart primary fat16 1MiB 20MiB "
               "mkpart primary ext2 20MiB 40MiB mkpart primary fat16 40MiB 100% >/dev/null 2>&1; "
               "mkfs.fat -A --offset 2048 IMAGE 19456 && mkfs.fat -A --offset 81920 IMAGE 20480 && "
               "truncate -s 60M IMAGE",
               {{"C", 1 * kMiB}, {"D", 40 * kMiB}},
               {"IMAGE: partition 2 (type 0x83) holds no FAT12 or FAT16 file system, and Sonafex passes it over"}},
        Layout{"atari_label_with_a_raw_partition_between", "card.scsi",
               "truncate -s 60M IMAGE && parted -s IMAGE mklabel atari mkpart primary fat16 1MiB 20MiB "
               "mkpart primary 20MiB 40MiB mkpart primary fat16 40MiB 100% >/dev/null 2>&1; "
               "mkfs.fat -A --offset 2048 IMAGE 19456 && mkfs.fat -A --offset 81920 IMAGE 20480 && "
               "truncate -s 60M IMAGE",
               {{"C", 1 * kMiB}, {"D", 40 * kMiB}},
               {"IMAGE: partition 2 (RAW) holds no FAT12 or FAT16 file system, and Sonafex passes it over"}},
        Layout{"atari_label_with_a_drive_never_formatted", "card.img",
               kAtariTwo + "mkfs.fat -A --offset 2048 IMAGE 30720 && truncate -s 60M IMAGE",
               {{"C", 1 * kMiB}},
               {"IMAGE/D: the partition holds no FAT file system that Sonafex reads, and Sonafex passes it over: "}},
        Layout{"vhd_with_its_footer", "card.vhd",
               kAtariTwo + "mkfs.fat -A --offset 2048 IMAGE 30720 && mkfs.fat -A --offset 63488 IMAGE 29696 && "
                           "truncate -s 60M IMAGE",
               {{"C", 1 * kMiB}, {"D", 31 * kMiB}},
               {}},
        Layout{"drive_formatted_as_on_a_pc", "card.img",
               kAtariTwo + "mkfs.fat --offset 2048 IMAGE 30720 && mkfs.fat -A --offset 63488 IMAGE 29696 && "
                           "truncate -s 60M IMAGE",
               {{"C", 1 * kMiB}, {"D", 31 * kMiB}},
               {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tables put together by hand

constexpr std::uint32_t kPartitionSectors = 2048;  // 1 MB, formatted by mkfs.fat -A

// An image whose root sectors are written here, byte by byte, holding
// partitions that mkfs.fat formatted and mtools filled.
class HandMadeDisk {
 public:
  HandMadeDisk(const fs::path& folder, std::uint64_t sectors) : folder_(folder), bytes_(sectors * 512, '\0') {}

  // A partition at sector holding the libraries of drive letter.
  void partition(std::uint64_t sector, const std::string& letter) {
    fs::remove(folder_ / "part.img");
    tools(folder_, "mkfs.fat -A -C part.img " + std::to_string(kPartitionSectors / 2) + " >/dev/null");
    fillDrive(folder_, "part.img", 0, letter);
    const std::string formatted = readFile(folder_ / "part.img");
    bytes_.replace(sector * 512, std::min(formatted.size(), bytes_.size() - sector * 512), formatted, 0,
                   std::min(formatted.size(), bytes_.size() - sector * 512));
    fs::remove(folder_ / "part.img");
  }

  // An Atari entry (flag, id, start and count high byte first) at byte at of sector.
  void atari(std::uint64_t sector, std::size_t at, const char* id, std::uint32_t start,
             std::uint32_t count = kPartitionSectors) {
    std::string entry = std::string(1, '\x01') + id + big32(start) + big32(count);
    bytes_.replace(sector * 512 + at, entry.size(), entry);
  }

  // A DOS entry (index 0 to 3; type, start and count low byte first) of the
  // table at sector, which is marked as one.
  void dos(std::uint64_t sector, int index, unsigned type, std::uint32_t start,
           std::uint32_t count = kPartitionSectors) {
    const std::string entry = std::string(4, '\0') + static_cast<char>(type) + std::string(3, '\0') + little32(start) +
                              little32(count);
    bytes_.replace(sector * 512 + 0x1BE + index * 16, entry.size(), entry);
    bytes_.replace(sector * 512 + 510, 2, "\x55\xAA");
  }

  void truncate(std::uint64_t sectors) { bytes_.resize(sectors * 512); }
  void save(const std::string& name) const { writeFile(folder_ / name, bytes_); }

 private:
  static std::string big32(std::uint32_t value) {
    return Bytes({static_cast<int>(value >> 24), static_cast<int>(value >> 16 & 0xFF),
                  static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value & 0xFF)});
  }
  static std::string little32(std::uint32_t value) {
    return Bytes({static_cast<int>(value & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 24)});
  }

  fs::path folder_;
  std::string bytes_;
};

struct HandMade {
  const char* name;
  std::uint64_t sectors;
  std::function<void(HandMadeDisk&)> build;
  std::vector<std::string> messages;
};

std::ostream& operator<<(std::ostream& out, const HandMade& row) {
  return out << row.name;
}

class HandMadeTable : public ::testing::TestWithParam<HandMade> {};

TEST_P(HandMadeTable, CatalogueListsTheDrivesTosGivesLettersAndNamesWhatIsPassedOver) {
  REQUIRE_DISK_TOOLS("mkfs.fat", "mcopy", "mmd");
  const HandMade& row = GetParam();
  ScratchFolder folder;
  fs::create_directory(folder / "loose");
  HandMadeDisk disk(folder.path(), row.sectors);
  row.build(disk);
  disk.save("card.img");
  expectCatalogueOfLooseCopies(folder.path(), "card.img", row.messages);
}

// Partitions lie one after another from sector 2, 2048 sectors each, with a
// sector between them where an extended root sector or table needs one.
constexpr std::uint32_t at(int k) {
  return 2 + static_cast<std::uint32_t>(k) * (kPartitionSectors + 1);
}

// The root sector: C in entry 0, an XGM entry leading to extended root
// sectors before D, E and F, and G in entry 2 when the disk has room for it.
// Each extended sector holds its partition in the sector after it, and the
// link to the next one counted from the first; last says where the third
// one's link leads, if anywhere.
void xgmChain(HandMadeDisk& disk, bool withG, std::optional<std::uint32_t> last) {
  const std::uint32_t first = at(1) - 1;
  disk.partition(at(0), "C");
  disk.atari(0, 0x1C6, "GEM", at(0));
  disk.atari(0, 0x1C6 + 12, "XGM", first, 3 * (kPartitionSectors + 1));
  for (int k = 1; k <= 3; ++k) {
    disk.partition(at(k), std::string(1, static_cast<char>('C' + k)));
    const std::uint32_t extended = at(k) - 1;
    disk.atari(extended, 0x1C6, "GEM", 1);
    if (k < 3) disk.atari(extended, 0x1C6 + 12, "XGM", at(k + 1) - 1 - first);
  }
  if (last) disk.atari(at(3) - 1, 0x1C6 + 12, "XGM", *last);
  if (withG) {
    disk.partition(at(4), "G");
    disk.atari(0, 0x1C6 + 24, "GEM", at(4));
  }
}

INSTANTIATE_TEST_SUITE_P(
    HardDisk, HandMadeTable,
    ::testing::Values(
        HandMade{"icd_entries_lettered_after_the_four_primary_ones", at(4),
                 [](HandMadeDisk& disk) {
                   disk.partition(at(0), "C");
                   disk.partition(at(1), "D");
                   disk.partition(at(2), "E");
                   disk.partition(at(3), "F");
                   disk.atari(0, 0x156, "BGM", at(2));
                   disk.atari(0, 0x156 + 12, "GEM", at(3));
                   disk.atari(0, 0x1C6, "GEM", at(0));
                   disk.atari(0, 0x1C6 + 12, "GEM", at(1));
                 },
                 {}},
        HandMade{"xgm_chain_of_three_expanded_in_place", at(5),
                 [](HandMadeDisk& disk) { xgmChain(disk, true, std::nullopt); },
                 {}},
        HandMade{"xgm_chain_that_loops_back_to_its_first", at(5),
                 [](HandMadeDisk& disk) { xgmChain(disk, true, 0); },
                 {"IMAGE: its chain of extended root sectors loops back to sector 2050"}},
        HandMade{"xgm_link_past_the_end", at(4),
                 [](HandMadeDisk& disk) { xgmChain(disk, false, 1u << 30); },
                 {"IMAGE: an extended root sector lies past the image's end, at sector 1073743874"}},
        HandMade{"extended_dos_chain_that_loops", at(3),
                 [](HandMadeDisk& disk) {
                   disk.partition(at(0), "C");
                   disk.partition(at(1), "D");
                   disk.partition(at(2), "E");
                   disk.dos(0, 0, 0x06, at(0));
                   disk.dos(0, 1, 0x05, at(1) - 1, 2 * (kPartitionSectors + 1));
                   disk.dos(at(1) - 1, 0, 0x06, 1);
                   disk.dos(at(1) - 1, 1, 0x05, at(2) - at(1));
                   disk.dos(at(2) - 1, 0, 0x04, 1);
                   disk.dos(at(2) - 1, 1, 0x0F, 0);  // back to the first
                 },
                 {"IMAGE: its chain of extended partition tables loops or never ends"}},
        HandMade{"logical_dos_partition_past_the_end", at(2),
                 [](HandMadeDisk& disk) {
                   disk.partition(at(0), "C");
                   disk.partition(at(1), "D");
                   disk.dos(0, 0, 0x0E, at(0));
                   disk.dos(0, 1, 0x05, at(1) - 1, 2 * (kPartitionSectors + 1));
                   disk.dos(at(1) - 1, 0, 0x06, 1);
                   disk.dos(at(1) - 1, 1, 0x05, at(2) - at(1));
                   disk.dos(at(2) - 1, 0, 0x06, 1);  // the disk ends where this partition would start
                 },
                 {"IMAGE: the partition of the extended table at sector 4099 starts past the image's end"}},
        // A card copied only in part: its first drive is whole, and the drive
        // the table puts past the end is named with the letter TOS gives it.
        HandMade{"atari_drive_past_the_end", at(1),
                 [](HandMadeDisk& disk) {
                   disk.partition(at(0), "C");
                   disk.atari(0, 0x1C6, "GEM", at(0));
                   disk.atari(0, 0x1D2, "GEM", at(1));
                 },
                 {"IMAGE/D: the partition starts at byte 1050112, past the image's end at byte 1050112 (a cut-off "
                  "image), and Sonafex passes it over"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A first sector that is no table and no file system: that file is named in one
// line, and the others given with it are listed all the same.
struct NotADisk {
  const char* name;
  std::string bytes;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const NotADisk& row) {
  return out << row.name;
}

class NotAHardDisk : public ::testing::TestWithParam<NotADisk> {};

TEST_P(NotAHardDisk, IsOneLineAndTheRestIsListed) {
  const NotADisk& row = GetParam();
  ScratchFolder folder;
  writeFile(folder / "junk.img", row.bytes);
  writeFile(folder / "ok.lib", bankOf("Ok"));
  writeFile(folder / "d20sem.hru", kNames);
  const RunResult alone = list(folder.path(), {"catalog", "--format", "csv", "ok.lib"});
  const RunResult run = list(folder.path(), {"catalog", "--format", "csv", "junk.img", "ok.lib"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, alone.out);
  EXPECT_EQ(run.err, "junk.img: not an Atari hard-disk image: " + row.message + "\n");
}

std::string noise(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  // Past a short file's end there is no first sector to mark.
  if (bytes.size() >= 512) {
    bytes[0x1C6] = 0;  // bit 0 of an Atari entry's flag clear: no entry in use
    bytes[511] = 0;    // no DOS mark
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    HardDisk, NotAHardDisk,
    ::testing::Values(NotADisk{"garbage", noise(64 * 1024),
                               "its first sector holds no Atari root sector, no DOS partition table and no FAT boot "
                               "sector"},
                      NotADisk{"shorter_than_a_sector", noise(100),
                               "it is 100 bytes, too short for a first sector"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- changes on a card

struct Drive {
  std::string letter;
  std::uint64_t offset, size;
};

// A 48 MB card of three drives, C and D changed below and E left alone, with
// BANK.LIB and an empty SOUNDS on C, SOUNDS/PADS.LIB on D and TOP.LIB on E.
const std::vector<Drive> kCard{{"C", 1 * kMiB, 19 * kMiB}, {"D", 20 * kMiB, 20 * kMiB}, {"E", 40 * kMiB, 8 * kMiB}};

std::string bankOf(int count, char fill) {
  std::string bank;
  for (int k = 0; k < count; ++k)
    bank += libraryRecord(std::string(1, fill) + " Sound " + std::to_string(k), {k % 3 + 1}, static_cast<char>(fill + k));
  return bank;
}

void makeCard(const fs::path& folder, const std::string& label, int megabytes = 48) {
  const std::string size = std::to_string(megabytes) + "M";
  tools(folder, "truncate -s " + size + " card.img && parted -s card.img mklabel " + label +
                    " mkpart primary fat16 1MiB 20MiB mkpart primary fat16 20MiB 40MiB mkpart primary fat16 40MiB "
                    "100% >/dev/null 2>&1; mkfs.fat -A --offset 2048 card.img 19456 >/dev/null && "
                    "mkfs.fat -A --offset 40960 card.img 20480 >/dev/null && "
                    "mkfs.fat -A --offset 81920 card.img 8192 >/dev/null && truncate -s " + size + " card.img");
  fs::create_directories(folder / "loose");
  fs::create_directories(folder / "src");
  writeFile(folder / "d20sem.hru", kNames);
  writeFile(folder / "loose/BANK.LIB", bankOf(5, 'b'));
  writeFile(folder / "loose/PADS.LIB", bankOf(3, 'p') + "tail");
  writeFile(folder / "loose/TOP.LIB", bankOf(2, 't'));
  writeFile(folder / "src/more.lib", bankOf(9, 'm'));
  tools(folder, "mcopy " + mtools("card.img", kCard[0].offset) + " loose/BANK.LIB ::/BANK.LIB && mmd " +
                    mtools("card.img", kCard[0].offset) + " ::/SOUNDS && mmd " + mtools("card.img", kCard[1].offset) +
                    " ::/SOUNDS && mcopy " + mtools("card.img", kCard[1].offset) +
                    " loose/PADS.LIB ::/SOUNDS/PADS.LIB && mcopy " + mtools("card.img", kCard[2].offset) +
                    " loose/TOP.LIB ::/TOP.LIB");
}

std::string mtypeAt(const fs::path& folder, const std::string& image, const Drive& drive, const std::string& inner) {
  const ToolRun run =
      tool(folder, "MTOOLS_SKIP_CHECK=1 mtype " + mtools(image, drive.offset) + " '::/" + inner + "' 2>/dev/null");
  if (run.status != 0) throw std::runtime_error("mtype cannot read " + drive.letter + "/" + inner);
  return run.out;
}

// A card up to 64 MB is saved whole into a new file, with card.img.bak; a
// bigger one is changed where it lies, under a journal, with each library's
// first original kept in the folder card.img.bak.
struct CardKind {
  const char* label;
  int megabytes;
  bool inPlace;
};

std::ostream& operator<<(std::ostream& out, const CardKind& kind) {
  return out << kind.label << ' ' << kind.megabytes << " MB";
}

class CardChange : public ::testing::TestWithParam<CardKind> {};

TEST_P(CardChange, TheStepsOfANewUserGiveTheBytesOfTheSameStepsOnLooseCopies) {
  REQUIRE_DISK_TOOLS("parted", "mkfs.fat", "mcopy", "mmd", "mtype", "fsck.fat");
  ScratchFolder folder;
  makeCard(folder.path(), GetParam().label, GetParam().megabytes);
  const std::string bank = readFile(folder / "loose/BANK.LIB");
  const std::string original = readFile(folder / "card.img");
  const std::string pads = readFile(folder / "loose/PADS.LIB");
  const auto steps = [](const std::string& bank, const std::string& pads, const std::string& made) {
    return std::vector<std::vector<std::string>>{
        {"move", bank, "1-3", pads, "--at", "1"},
        {"rename", pads, "2", "Renamed"},
        {"set-category", "--names", "d20sem.hru", pads, "1", "2", "Pad"},
        {"build", "-o", made, "--category", "Bass", "src"}};
  };
  for (const auto& step : steps("loose/BANK.LIB", "loose/PADS.LIB", "loose/NEW.LIB"))
    ASSERT_EQ(list(folder.path(), step).status, 0) << step[0];
  for (const auto& step : steps("card.img/C/BANK.LIB", "card.img/D/SOUNDS/PADS.LIB", "card.img/C/SOUNDS/NEW.LIB")) {
    const RunResult run = list(folder.path(), step);
    ASSERT_EQ(run.status, 0) << step[0] << ": " << run.err;
  }

  const std::string card = readFile(folder / "card.img");
  ASSERT_EQ(card.size(), original.size());
  EXPECT_EQ(mtypeAt(folder.path(), "card.img", kCard[0], "BANK.LIB"), readFile(folder / "loose/BANK.LIB"));
  EXPECT_EQ(mtypeAt(folder.path(), "card.img", kCard[1], "SOUNDS/PADS.LIB"), readFile(folder / "loose/PADS.LIB"));
  EXPECT_EQ(mtypeAt(folder.path(), "card.img", kCard[0], "SOUNDS/NEW.LIB"), readFile(folder / "loose/NEW.LIB"));
  EXPECT_EQ(readFile(folder / "loose/PADS.LIB").substr(256, 10), "Renamed   ");
  for (const Drive& drive : kCard) {
    SCOPED_TRACE(drive.letter);
    EXPECT_FSCK_CLEAN(folder.path(), card.substr(drive.offset, drive.size));
  }
  // C and D changed; the table, the gaps and E are as they were.
  const std::uint64_t changedEnd = kCard[1].offset + kCard[1].size;
  EXPECT_TRUE(card.compare(0, kCard[0].offset, original, 0, kCard[0].offset) == 0);
  EXPECT_TRUE(card.compare(changedEnd, std::string::npos, original, changedEnd) == 0);
  EXPECT_FALSE(fs::exists(folder / "card.img-journal"));
  if (GetParam().inPlace) {
    EXPECT_EQ(readFile(folder / "card.img.bak/C/BANK.LIB"), bank);
    EXPECT_EQ(readFile(folder / "card.img.bak/D/SOUNDS/PADS.LIB"), pads);
    EXPECT_FALSE(fs::exists(folder / "card.img.bak/C/SOUNDS/NEW.LIB"));  // a new library has no original
  } else {
    EXPECT_TRUE(readFile(folder / "card.img.bak") == original);
  }

  const RunResult restored = list(folder.path(), {"restore", "card.img/D/SOUNDS/PADS.LIB"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(mtypeAt(folder.path(), "card.img", kCard[1], "SOUNDS/PADS.LIB"), pads);
  EXPECT_EQ(mtypeAt(folder.path(), "card.img", kCard[0], "BANK.LIB"), readFile(folder / "loose/BANK.LIB"));
  EXPECT_FSCK_CLEAN(folder.path(), readFile(folder / "card.img").substr(kCard[1].offset, kCard[1].size));
}

INSTANTIATE_TEST_SUITE_P(HardDisk, CardChange,
                         ::testing::Values(CardKind{"atari", 48, false}, CardKind{"msdos", 48, false},
                                           CardKind{"atari", 96, true}, CardKind{"msdos", 96, true}),
                         [](const auto& info) {
                           return std::string(info.param.label) + "_" + std::to_string(info.param.megabytes) + "MB";
                         });

// A change in place cut off once the image was half written: whatever opens
// the card next puts it back first and says so, and lists the old bytes.
TEST(HardDisk, AChangeInPlaceCutOffMidwayIsUndoneByTheNextCatalogue) {
  REQUIRE_DISK_TOOLS("parted", "mkfs.fat", "mcopy", "mmd", "mtype");
  ScratchFolder folder;
  makeCard(folder.path(), "atari", 96);
  const std::string original = readFile(folder / "card.img");
  const RunResult before = list(folder.path(), {"catalog", "--format", "csv", "card.img"});
  ASSERT_EQ(before.status, 0) << before.err;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setInPlaceStepHook([](InPlaceStep step) {
      if (step == InPlaceStep::ImageWritten) ::kill(::getpid(), SIGKILL);
    });
    const std::string image = (folder / "card.img").string();
    ImageChange change(image, image + "/C/BANK.LIB");
    change.replace("C/BANK.LIB", bankOf(40, 'x'), image + "/C/BANK.LIB");
    change.commit();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(folder / "card.img-journal"));
  ASSERT_NE(readFile(folder / "card.img"), original);

  const RunResult after = list(folder.path(), {"catalog", "--format", "csv", "card.img"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_NE(after.err.find("an interrupted change was undone from card.img-journal"), std::string::npos) << after.err;
  EXPECT_EQ(after.out, before.out);
  EXPECT_TRUE(readFile(folder / "card.img") == original);
  EXPECT_FALSE(fs::exists(folder / "card.img-journal"));
}

// The collection model edits rows on a card's drives as rows on a floppy,
// saves each card in one write, and puts a new library on a drive.
class CardRows : public ::testing::TestWithParam<int> {};

TEST_P(CardRows, AreEditedArrangedAndSavedAsAFloppysAre) {
  REQUIRE_DISK_TOOLS("parted", "mkfs.fat", "mcopy", "mmd", "mtype", "fsck.fat");
  ScratchFolder folder;
  makeCard(folder.path(), "atari", GetParam());
  const std::string sep(1, kInsideSeparator);
  const std::string bank = readFile(folder / "loose/BANK.LIB");
  const std::string pads = readFile(folder / "loose/PADS.LIB");
  fs::remove_all(folder / "loose");
  fs::remove_all(folder / "src");
  CollectionModel model;
  model.scan({folder.path().string()});
  ASSERT_TRUE(model.failures().empty());
  const auto libraryOf = [&](const std::string& tail) {
    for (std::uint32_t library = 0; library < model.libraryCount(); ++library)
      if (model.library(library).path.ends_with(tail)) return library;
    throw std::runtime_error("no library " + tail);
  };
  const auto patchOf = [&](std::uint32_t library, std::uint32_t number) {
    for (std::uint32_t index = 0; index < model.patchCount(); ++index)
      if (model.patch(index).library == library && model.patch(index).number == number) return index;
    throw std::runtime_error("no such patch");
  };
  const std::uint32_t c = libraryOf("card.img" + sep + "C" + sep + "BANK.LIB");
  const std::uint32_t d = libraryOf("card.img" + sep + "D" + sep + "SOUNDS" + sep + "PADS.LIB");
  EXPECT_FALSE(model.readOnly(c));
  PatchName name;
  name.fill(' ');
  std::copy_n(std::string("On Card").begin(), 7, name.begin());
  EXPECT_EQ(model.rename(patchOf(c, 1), name), std::nullopt);
  model.movePatches({patchOf(d, 1)}, c, 6);  // at the end
  const SaveOutcome outcome = model.save();
  ASSERT_TRUE(outcome.refused.empty()) << outcome.refused.front().message;
  EXPECT_EQ(outcome.written, std::vector<std::string>{(folder / "card.img").string()});

  std::string expected = bank;
  expected.replace(0, 10, "On Card   ");
  expected += pads.substr(0, 256);
  EXPECT_TRUE(mtypeAt(folder.path(), "card.img", kCard[0], "BANK.LIB") == expected);
  EXPECT_TRUE(mtypeAt(folder.path(), "card.img", kCard[1], "SOUNDS/PADS.LIB") == pads.substr(256));

  const std::string made = writeLibraryOnDisk(model, (folder / "card.img").string(), "C/SOUNDS/new.lib",
                                              {patchOf(c, 2), patchOf(c, 3)});
  EXPECT_EQ(made, (folder / "card.img").string() + sep + "C" + sep + "SOUNDS" + sep + "NEW.LIB");
  EXPECT_TRUE(mtypeAt(folder.path(), "card.img", kCard[0], "SOUNDS/NEW.LIB") == bank.substr(256, 512));
  const std::string card = readFile(folder / "card.img");
  for (const Drive& drive : kCard) {
    SCOPED_TRACE(drive.letter);
    EXPECT_FSCK_CLEAN(folder.path(), card.substr(drive.offset, drive.size));
  }
}

INSTANTIATE_TEST_SUITE_P(HardDisk, CardRows, ::testing::Values(48, 96),
                         [](const auto& info) { return std::to_string(info.param) + "MB"; });

// ---- refusals: the card as it was, and no backup

struct CardRefusal {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const fs::path&, std::string& message)> prepare;  // may fill in the message
  std::string message;  // how standard error begins; @ is the folder
};

std::ostream& operator<<(std::ostream& out, const CardRefusal& row) {
  return out << row.name;
}

class CardChangeRefused : public ::testing::TestWithParam<CardRefusal> {};

TEST_P(CardChangeRefused, SaysWhyAndWritesNothing) {
  REQUIRE_DISK_TOOLS("parted", "mkfs.fat", "mcopy", "mmd", "mdir");
  const CardRefusal& row = GetParam();
  ScratchFolder folder;
  makeCard(folder.path(), "atari");
  std::string message = row.message;
  if (row.prepare) row.prepare(folder.path(), message);
  const std::string before = readFile(folder / "card.img");
  const std::set<std::string> entries = folderEntries(folder.path());
  const RunResult run = list(folder.path(), row.args);
  EXPECT_EQ(run.status, 1);
  const std::string dir = fs::canonical(folder.path()).string();
  for (auto at = message.find('@'); at != std::string::npos; at = message.find('@', at + dir.size()))
    message.replace(at, 1, dir);
  EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
  EXPECT_TRUE(readFile(folder / "card.img") == before);
  EXPECT_EQ(folderEntries(folder.path()), entries);
}

// The bytes mdir says the drive at offset has free.
std::uint64_t bytesFree(const fs::path& folder, std::uint64_t offset) {
  const std::string listing = tool(folder, "MTOOLS_SKIP_CHECK=1 mdir " + mtools("card.img", offset) + " ::/").out;
  const std::size_t end = listing.find(" bytes free");
  std::string digits;
  for (std::size_t at = listing.rfind('\n', end) + 1; at < end; ++at)
    if (listing[at] != ' ') digits += listing[at];
  return std::stoull(digits);
}

INSTANTIATE_TEST_SUITE_P(
    HardDisk, CardChangeRefused,
    ::testing::Values(
        // E's 8 MB filled up to one cluster (1 KB on a drive of this size).
        CardRefusal{"drive_too_full",
                    {"build", "-o", "card.img/E/NEW.LIB", "src"},
                    [](const fs::path& folder, std::string& message) {
                      const std::uint64_t room = bytesFree(folder, kCard[2].offset);
                      writeFile(folder / "filler.bin", std::string(room - 1024, 'f'));
                      tools(folder, "mcopy " + mtools("card.img", kCard[2].offset) + " filler.bin ::/FILLER.BIN");
                      fs::remove(folder / "filler.bin");
                      message += "it has " + std::to_string(bytesFree(folder, kCard[2].offset)) +
                                 " bytes free, and the change needs 3072. Nothing was written.";
                    },
                    "Cannot save \"@/card.img/E/NEW.LIB\". The disk image \"card.img/E\" is too full: "},
        CardRefusal{"fat_copies_differ",
                    {"rename", "card.img/D/SOUNDS/PADS.LIB", "1", "X"},
                    [](const fs::path& folder, std::string&) {
                      std::string card = readFile(folder / "card.img");
                      const DiskLayout layout(card.substr(kCard[1].offset, 512));
                      card[kCard[1].offset + layout.fat + layout.fatSize + 3] ^= 0x40;
                      writeFile(folder / "card.img", card);
                    },
                    "Cannot save \"@/card.img/D/SOUNDS/PADS.LIB\". The disk image \"card.img/D\" is damaged: its "
                    "FAT copies differ"},
        CardRefusal{"no_such_drive", {"rename", "card.img/F/BANK.LIB", "1", "X"}, {},
                    "Cannot save \"@/card.img/F/BANK.LIB\". The hard-disk image \"card.img\" has no drive F that "
                    "holds a FAT file system; its drives are named C, D, ... as on the Atari."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sonafex::testing
