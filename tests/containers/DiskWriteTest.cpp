// Files changed and made on FAT12 disks, judged by the real tools: fsck.fat
// finds nothing, mtype gives the new bytes, mdir the names and sizes, hmsa
// decodes our .msa to the disk we wrote; and no byte changes but the file's
// clusters, its folder entry and the FATs. The disks are made by hmsa and
// mtools.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BlankDisk.h"
#include "DiskTools.h"
#include "Fat12Writer.h"
#include "MsaImage.h"
#include "MsaWriter.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// The packed words a folder entry holds. The time has hours from bit 11, minutes from bit 5 and
// seconds in steps of two, so 7 means 14 seconds; the date has years since 1980 from bit 9, the
// month from bit 5 and the day below.
const DosStamp kWhen{static_cast<std::uint16_t>(10 << 11 | 30 << 5 | 7),
                     static_cast<std::uint16_t>((2026 - 1980) << 9 | 12 << 5 | 16)};

// The pattern repeats after 251 bytes, which divides neither a sector nor a cluster, so clusters
// written in the wrong order or place show up as wrong bytes. Two seeds give texts of one size
// that differ at every byte, so a replacement that wrote nothing cannot pass.
std::string patterned(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  // % binds before +, so the seed is added after the remainder: k = 0 gives the seed itself, and k
  // = 36 gives seed + 1, from 252 % 251. The cast wraps sums past a char's range.
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>(seed + k * 7 % 251);
  return bytes;
}

const std::string kBass = patterned(1400, 'b');  // two clusters of 1024
const std::string kPads = patterned(512, 'p');
const std::string kKeys = patterned(3000, 'k');

// A double-sided disk from hmsa with, in this order: OLD.LIB (deleted again,
// so cluster 2 and the root's first entry are free), a volume label, BASS.LIB, a folder
// SOUNDS with PADS.LIB and KEYS.LIB, a file with a long name a PC gave it,
// each in the next free entry.
std::string makeDisk(const fs::path& folder) {
  // 900 bytes fit one cluster, so deleting OLD.LIB later frees exactly one.
  writeFile(folder / "old", patterned(900, 'o'));
  writeFile(folder / "bass", kBass);
  writeFile(folder / "pads", kPads);
  writeFile(folder / "keys", kKeys);
  writeFile(folder / "notes", "notes from a PC\n");
  // OLD.LIB is deleted last. Deleted sooner, its entry and cluster could go to a later file, and
  // the tests that look for a gap below BASS.LIB would find none. The && chain stops at the first
  // failing command, and shellIn then throws with its output.
  shellIn(folder,
          "rm -f base.st && hmsa base.st DS && mcopy -i base.st old ::/OLD.LIB && mlabel -i base.st ::SYNTHS && "
          "mcopy -i base.st bass ::/BASS.LIB && "
          "mmd -i base.st ::/SOUNDS && mcopy -i base.st pads ::/SOUNDS/PADS.LIB && "
          "mcopy -i base.st keys ::/SOUNDS/KEYS.LIB && mcopy -i base.st notes '::/Notes from the PC.txt' && "
          "mdel -i base.st ::/OLD.LIB");
  return readFile(folder / "base.st");
}

// The byte ranges a change of the file whose entry is at entry may touch:
// the FATs, its entry's time, date, cluster and size, and its clusters.
std::vector<std::pair<std::size_t, std::size_t>> allowedRanges(const DiskLayout& layout, std::size_t entry,
                                                                const std::set<unsigned>& clusters) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  // One range covers every FAT copy, since they lie one after another.
  ranges.emplace_back(layout.fat, layout.fat + layout.fats * layout.fatSize);
  // Time is at 22, date at 24, first cluster at 26 and the four-byte size at 28, so the range ends
  // with the 32-byte entry. Name and attributes lie before it: a replace that alters them is
  // reported as a stray.
  ranges.emplace_back(entry + 22, entry + 32);
  for (const unsigned cluster : clusters)
    ranges.emplace_back(layout.clusterAt(cluster), layout.clusterAt(cluster) + layout.cluster);
  return ranges;
}

// Compares two images byte by byte; each range includes its first offset and excludes its last.
void expectOnlyWithin(const std::string& before, const std::string& after,
                      const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
  // The loop indexes both strings by before's size, so a length mismatch has to end the function
  // here. ASSERT_EQ returns from this helper only; the calling test goes on.
  ASSERT_EQ(before.size(), after.size());
  std::size_t strays = 0;
  for (std::size_t at = 0; at < before.size(); ++at) {
    if (before[at] == after[at]) continue;
    const bool allowed = std::any_of(ranges.begin(), ranges.end(),
                                     [&](const auto& range) { return at >= range.first && at < range.second; });
    // strays goes up only for a byte outside the ranges, as && skips the increment otherwise. The
    // first five are named and the rest just counted, so a badly wrong disk doesn't flood the log.
    if (!allowed && strays++ < 5) ADD_FAILURE() << "byte " << at << " changed";
  }
  EXPECT_EQ(strays, 0u);
}

// Each further copy is compared with the first, the one DiskLayout::next reads by default; without
// this a writer that updated just one copy would pass the chain checks.
void expectFatCopiesEqual(const std::string& disk) {
  const DiskLayout layout(disk);
  for (std::size_t copy = 1; copy < layout.fats; ++copy)
    EXPECT_EQ(disk.compare(layout.fat + copy * layout.fatSize, layout.fatSize, disk, layout.fat, layout.fatSize), 0);
}

// Works out independently of Fat12Writer which clusters it should take. Gives fewer than count
// when the disk runs out.
std::vector<unsigned> lowestFree(const std::string& disk, std::size_t count) {
  const DiskLayout layout(disk);
  std::vector<unsigned> free;
  // Cluster numbers start at 2, so the last one is clusters + 1. A FAT entry of 0 means free.
  for (unsigned cluster = 2; cluster < layout.clusters + 2 && free.size() < count; ++cluster)
    if (layout.next(disk, cluster) == 0) free.push_back(cluster);
  return free;
}

// ---- a file's bytes replaced

struct Replacement {
  // Becomes the end of the test's name, so it must be unique in its list and hold only letters,
  // digits and underscores.
  const char* name;
  std::string path;   // on the disk
  std::string entry;  // its 11-byte name
  std::string bytes;
};

// GoogleTest prints a parameter through this operator; without it a failing row would appear as a
// dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const Replacement& row) {
  return out << row.name;
}

class ReplaceFile : public ::testing::TestWithParam<Replacement> {};

TEST_P(ReplaceFile, KeepsItsClustersTakesTheLowestFreeAndTouchesNothingElse) {
  // The macro's GTEST_SKIP returns from the function it stands in, so it belongs in the test body
  // itself, ahead of makeDisk, which throws when a tool fails. The other m-commands come with
  // mcopy in mtools.
  REQUIRE_DISK_TOOLS("hmsa", "mcopy", "fsck.fat");
  const Replacement& row = GetParam();
  ScratchFolder folder;
  const std::string before = makeDisk(folder.path());
  const DiskLayout layout(before);
  // The root folder has a fixed place, but SOUNDS is a cluster like a file's: its entry's
  // first-cluster field, at 26, leads there.
  const std::size_t folderAt = row.path.starts_with("SOUNDS/")
                                   ? layout.clusterAt(diskLittle16(before, entryAt(before, layout.root, "SOUNDS     ") + 26))
                                   : layout.root;
  const std::size_t entry = entryAt(before, folderAt, row.entry);
  // Taken from the untouched image, as the expected chain and the list of freed clusters both
  // start from it.
  const std::vector<unsigned> oldChain = layout.chain(before, diskLittle16(before, entry + 26));

  Fat12Writer writer(before);
  writer.replace(row.path, row.bytes, kWhen);
  const std::string& after = writer.disk();

  EXPECT_EQ(mtypeOf(folder.path(), after, row.path), row.bytes);
  EXPECT_FSCK_CLEAN(folder.path(), after);
  expectFatCopiesEqual(after);
  // Rounds up to whole clusters: 1400 bytes need 2, 5000 need 5, and an empty file needs 0.
  const std::size_t needed = (row.bytes.size() + layout.cluster - 1) / layout.cluster;
  // The file keeps the front of its old chain and adds free clusters in rising order. BASS.LIB
  // growing to 5000 bytes keeps 3 and 4, then takes 2 and the next two free ones, so the chain
  // need not rise throughout.
  std::vector<unsigned> expected(oldChain.begin(), oldChain.begin() + std::min(needed, oldChain.size()));
  if (needed > oldChain.size())
    for (const unsigned cluster : lowestFree(before, needed - oldChain.size())) expected.push_back(cluster);
  const unsigned first = diskLittle16(after, entry + 26);
  // For an empty file first is 0, chain stops at once, and both sides are empty lists.
  EXPECT_EQ(layout.chain(after, first), expected);
  if (needed == 0) {
    EXPECT_EQ(first, 0u);
  }
  // Clusters cut from the tail must read as free again, or they would be lost: marked used but in
  // no chain.
  for (std::size_t k = needed; k < oldChain.size(); ++k) EXPECT_EQ(layout.next(after, oldChain[k]), 0u);
  // The size is 32 bits, low word first, put together from two 16-bit reads.
  EXPECT_EQ(diskLittle16(after, entry + 28) | diskLittle16(after, entry + 30) << 16, row.bytes.size());
  EXPECT_EQ(diskLittle16(after, entry + 22), kWhen.time);
  EXPECT_EQ(diskLittle16(after, entry + 24), kWhen.date);
  // Old and new clusters together, so the bytes of freed clusters may change as well as those the
  // file now holds.
  std::set<unsigned> touched(oldChain.begin(), oldChain.end());
  touched.insert(expected.begin(), expected.end());
  expectOnlyWithin(before, after, allowedRanges(layout, entry, touched));
}

// The entry names are as stored on disk: base padded with blanks to eight, type to three, no dot.
// With clusters of 1024, the rows go from 2 clusters to 2, 2 to 2, 2 to 5, 3 to 1, 3 to 0 and 1 to
// 3.
INSTANTIATE_TEST_SUITE_P(
    Disk, ReplaceFile,
    ::testing::Values(Replacement{"same_size", "BASS.LIB", "BASS    LIB", patterned(1400, 'x')},
                      Replacement{"grows_within_its_last_cluster", "BASS.LIB", "BASS    LIB", patterned(2000, 'x')},
                      Replacement{"grows_into_free_clusters_lowest_first", "BASS.LIB", "BASS    LIB",
                                  patterned(5000, 'x')},
                      Replacement{"shrinks_and_frees_its_tail", "SOUNDS/KEYS.LIB", "KEYS    LIB", patterned(700, 'x')},
                      Replacement{"shrinks_to_nothing", "SOUNDS/KEYS.LIB", "KEYS    LIB", ""},
                      Replacement{"small_file_grows", "SOUNDS/PADS.LIB", "PADS    LIB", patterned(3000, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceFile, SeveralChangesInOneWriteAreOneCleanDisk) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy", "fsck.fat", "mdir");
  ScratchFolder folder;
  Fat12Writer writer(makeDisk(folder.path()));
  // The order matters: KEYS.LIB gives up clusters first, and BASS.LIB then needs four more than
  // its two. This fails if the writer picks free clusters from the FAT as it was when opened.
  writer.replace("SOUNDS/KEYS.LIB", patterned(100, 'y'), kWhen);  // frees two clusters
  writer.replace("BASS.LIB", patterned(6000, 'z'), kWhen);         // takes them again, and more
  writer.replace("SOUNDS/PADS.LIB", "", kWhen);
  EXPECT_EQ(mtypeOf(folder.path(), writer.disk(), "SOUNDS/KEYS.LIB"), patterned(100, 'y'));
  EXPECT_EQ(mtypeOf(folder.path(), writer.disk(), "BASS.LIB"), patterned(6000, 'z'));
  EXPECT_EQ(mtypeOf(folder.path(), writer.disk(), "Notes from the PC.txt"), "notes from a PC\n");
  const std::string listing = mdirOf(folder.path(), writer.disk(), "SOUNDS");
  // mdir pads the base to eight characters and sets sizes in a right-aligned column, so the blanks
  // in the sought text count.
  EXPECT_NE(listing.find("KEYS     LIB       100"), std::string::npos) << listing;
  EXPECT_NE(listing.find("PADS     LIB         0"), std::string::npos) << listing;
  EXPECT_FSCK_CLEAN(folder.path(), writer.disk());
}

// ---- new files

TEST(CreateFile, TakesTheFirstDeletedEntryAndIsStoredInUpperCase) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy", "fsck.fat", "mdir");
  ScratchFolder folder;
  const std::string before = makeDisk(folder.path());
  const DiskLayout layout(before);
  // The checks below look at the root's first entry, so they mean something only if it really is a
  // deleted one, marked by 0xE5.
  ASSERT_EQ(static_cast<unsigned char>(before[layout.root]), 0xE5u);  // OLD.LIB, deleted
  Fat12Writer writer(before);
  writer.create("new.lib", kPads + kPads + kPads, kWhen);
  const std::string& after = writer.disk();
  // Twelve bytes: the 11-byte name and the attribute byte after it, 0 for a plain file. The
  // explicit length keeps the closing \0, which a string made from the bare literal would drop.
  EXPECT_EQ(after.compare(layout.root, 12, std::string("NEW     LIB\0", 12)), 0);
  EXPECT_EQ(mtypeOf(folder.path(), after, "NEW.LIB"), kPads + kPads + kPads);
  // 1536 bytes take two clusters, the lowest free ones, the first being OLD.LIB's old cluster 2.
  EXPECT_EQ(layout.chain(after, diskLittle16(after, layout.root + 26)),
            (std::vector<unsigned>{lowestFree(before, 2)}));
  const std::string listing = mdirOf(folder.path(), after, "");
  EXPECT_NE(listing.find("NEW      LIB      1536"), std::string::npos) << listing;
  EXPECT_FSCK_CLEAN(folder.path(), after);
  std::set<unsigned> clusters;
  for (const unsigned cluster : lowestFree(before, 2)) clusters.insert(cluster);
  auto ranges = allowedRanges(layout, layout.root, clusters);
  // A new file writes its whole entry, name and attributes too, where allowedRanges opens only the
  // last ten bytes.
  ranges.emplace_back(layout.root, layout.root + 32);
  expectOnlyWithin(before, after, ranges);
}

TEST(CreateFile, AFullFolderGrowsByACluster) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy", "fsck.fat", "mdir");
  ScratchFolder folder;
  Fat12Writer writer(makeDisk(folder.path()));
  // SOUNDS holds ".", "..", PADS and KEYS; 28 more fill its cluster of 32 entries.
  for (int k = 0; k < 28; ++k) writer.create("SOUNDS/F" + std::to_string(k) + ".LIB", "x", kWhen);
  // A copy, not a reference: the writer changes its disk in the next line, and the free bytes of
  // this state are counted at the end.
  const std::string full = writer.disk();
  writer.create("SOUNDS/LAST.LIB", kKeys, kWhen);
  EXPECT_EQ(mtypeOf(folder.path(), writer.disk(), "SOUNDS/LAST.LIB"), kKeys);
  // F27 has the last entry of the folder's first cluster, so reading it shows that the folder's
  // chain was extended, not replaced.
  EXPECT_EQ(mtypeOf(folder.path(), writer.disk(), "SOUNDS/F27.LIB"), "x");
  const std::string listing = mdirOf(folder.path(), writer.disk(), "SOUNDS");
  EXPECT_NE(listing.find("LAST     LIB      3000"), std::string::npos) << listing;
  EXPECT_FSCK_CLEAN(folder.path(), writer.disk());
  EXPECT_EQ(writer.bytesFree(), Fat12Writer(full).bytesFree() - 4 * 1024);  // a folder cluster, three for LAST
}

// One change that must be refused. It gets a writer on a fresh disk, so rows don't affect each
// other.
struct Refused {
  const char* name;
  std::function<void(Fat12Writer&)> change;
  std::string words;  // what() holds these
};

std::ostream& operator<<(std::ostream& out, const Refused& row) {
  return out << row.name;
}

class RefusedChange : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedChange, SaysWhyAndLeavesTheDisk) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy");
  ScratchFolder folder;
  const std::string before = makeDisk(folder.path());
  Fat12Writer writer(before);
  try {
    GetParam().change(writer);
    // Reached only if the change threw nothing. An exception that is not a ContainerError passes
    // the catch and fails the test too.
    FAIL() << "not refused";
  } catch (const ContainerError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().words), std::string::npos) << error.what();
  }
  // The whole image is compared: a refused change must not leave a half-made entry or a cluster
  // already taken.
  EXPECT_EQ(writer.disk(), before);
}

const std::string kNameRule = "cannot be a name on an Atari disk: a disk name is 1 to 8 letters or digits";

// The first row also expects the name quoted as it was given, while a taken name is quoted as the
// disk stores it. A file used as a folder gets the same words as a missing folder. The past-ASCII
// literal is split in two because D is a hex digit and would join the escape before it. 800 * 1024
// bytes exceed the whole 737280-byte disk, so that row fails whatever is free.
INSTANTIATE_TEST_SUITE_P(
    Disk, RefusedChange,
    ::testing::Values(
        Refused{"blank_in_the_name", [](Fat12Writer& w) { w.create("my bank.lib", "", kWhen); }, "\"my bank.lib\" " + kNameRule},
        Refused{"name_too_long", [](Fat12Writer& w) { w.create("LONGERNAME.LIB", "", kWhen); }, kNameRule},
        Refused{"type_too_long", [](Fat12Writer& w) { w.create("BANK.LIBX", "", kWhen); }, kNameRule},
        Refused{"two_dots", [](Fat12Writer& w) { w.create("A.B.LIB", "", kWhen); }, kNameRule},
        Refused{"no_base", [](Fat12Writer& w) { w.create(".LIB", "", kWhen); }, kNameRule},
        Refused{"letter_past_ascii", [](Fat12Writer& w) { w.create("P\xC3\x84" "D.LIB", "", kWhen); }, kNameRule},
        Refused{"plus_sign", [](Fat12Writer& w) { w.create("A+B.LIB", "", kWhen); }, kNameRule},
        Refused{"name_taken", [](Fat12Writer& w) { w.create("bass.lib", "", kWhen); },
                "the disk holds \"BASS.LIB\" already"},
        Refused{"name_of_a_folder", [](Fat12Writer& w) { w.create("SOUNDS", "", kWhen); },
                "the disk holds \"SOUNDS\" already"},
        Refused{"no_such_folder", [](Fat12Writer& w) { w.create("PADS/NEW.LIB", "", kWhen); },
                "the disk has no folder \"PADS\""},
        Refused{"file_as_folder", [](Fat12Writer& w) { w.create("BASS.LIB/NEW.LIB", "", kWhen); },
                "the disk has no folder \"BASS.LIB\""},
        Refused{"no_such_file", [](Fat12Writer& w) { w.replace("SOUNDS/LEADS.LIB", "", kWhen); },
                "the disk has no file \"SOUNDS/LEADS.LIB\""},
        Refused{"disk_too_full", [](Fat12Writer& w) { w.replace("BASS.LIB", std::string(800 * 1024, 'f'), kWhen); },
                "bytes free, and the change needs"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateFile, AFullRootFolderIsRefused) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy");
  ScratchFolder folder;
  Fat12Writer writer(makeDisk(folder.path()));
  int made = 0;
  try {
    // Empty files take no cluster, so the entries run out, never the space. The count goes up only
    // after a create that worked, so made is the number of files when the refusal comes. The loop
    // has no other end.
    for (;; ++made) writer.create("F" + std::to_string(made) + ".LIB", "", kWhen);
  } catch (const DiskChangeError& error) {
    EXPECT_EQ(std::string(error.what()), "the disk's root folder is full: it holds 112 entries, as many as it can");
  }
  // The label, BASS.LIB, SOUNDS, the long name's two entries and its short one.
  EXPECT_EQ(made, 112 - 6);
}

// Pins the limit from both sides: one byte too many is refused, and the largest size that fits is
// taken.
TEST(DiskFull, GivesTheBytesFreeAndNeeded) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy");
  ScratchFolder folder;
  Fat12Writer writer(makeDisk(folder.path()));
  const std::uint64_t free = writer.bytesFree();
  try {
    // The free space is whole clusters, so the one extra byte calls for another cluster:
    // bytesNeeded counts what the change adds beyond the file's own two, rounded up, which is free
    // + 1024.
    writer.replace("BASS.LIB", std::string(free + 2048 + 1, 'f'), kWhen);  // it has two clusters already
    FAIL() << "not refused";
  } catch (const DiskFullError& error) {
    EXPECT_EQ(error.bytesFree(), free);
    EXPECT_EQ(error.bytesNeeded(), free + 1024);
    EXPECT_EQ(std::string(error.what()),
              "it has " + std::to_string(free) + " bytes free, and the change needs " + std::to_string(free + 1024));
  }
  // The same writer is used again, so this also shows that the refused change left its clusters
  // free.
  writer.replace("BASS.LIB", std::string(free + 2048, 'f'), kWhen);  // exactly full fits
  EXPECT_EQ(writer.bytesFree(), 0u);
}

// ---- damaged disks are never written

struct Damage {
  const char* name;
  // Edits the image in place; layout tells where its parts lie.
  std::function<void(std::string& disk, const DiskLayout& layout)> make;
  // The whole message, compared for equality, not a part of it as in Refused.
  std::string words;
};

std::ostream& operator<<(std::ostream& out, const Damage& row) {
  return out << row.name;
}

class DamagedDisk : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDisk, IsRefusedWithItsProblemNamed) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy");
  ScratchFolder folder;
  std::string disk = makeDisk(folder.path());
  // The DiskLayout is built before make runs, so it describes the intact disk even when make cuts
  // the image short.
  GetParam().make(disk, DiskLayout(disk));
  try {
    // The constructor itself must throw, so a damaged disk never gets as far as a change.
    Fat12Writer writer(disk);
    FAIL() << "not refused";
  } catch (const DamagedDiskError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().words);
  }
}

// The first cluster of the named entry, from its field at 26; entryAt throws if the name is
// missing, so a row can't quietly damage the wrong place.
unsigned firstOf(const std::string& disk, std::size_t folder, const std::string& name) {
  return diskLittle16(disk, entryAt(disk, folder, name) + 26);
}

std::size_t soundsAt(const std::string& disk, const DiskLayout& layout) {
  return layout.clusterAt(firstOf(disk, layout.root, "SOUNDS     "));
}

// In the first row cluster 700's FAT entry starts at byte 700 * 3 / 2 = 1050, and copy index 1 is
// the message's copy 2.
INSTANTIATE_TEST_SUITE_P(
    Disk, DamagedDisk,
    ::testing::Values(
        Damage{"fat_copies_differ",
               [](std::string& disk, const DiskLayout& layout) { layout.setNext(disk, 700, 0xFFF, 1); },
               "its FAT copies differ (copy 2 differs from the first at byte 1050 of the FAT)"},
        Damage{"chain_loops",
               [](std::string& disk, const DiskLayout& layout) {
                 const unsigned first = firstOf(disk, layout.root, "BASS    LIB");
                 // Both copies get the same change, here and in the rows below; changed in one
                 // only, they would differ, which is a damage of its own. Cluster 4 now points
                 // back to 3.
                 for (std::size_t copy = 0; copy < 2; ++copy) layout.setNext(disk, first + 1, first, copy);
               },
               "the cluster chain of \"BASS.LIB\" loops back to cluster 3"},
        Damage{"chain_leaves_the_disk",
               [](std::string& disk, const DiskLayout& layout) {
                 const unsigned first = firstOf(disk, layout.root, "BASS    LIB");
                 // 0xFF0 is 4080, far past the last cluster of a 737280-byte disk with clusters of
                 // 1024, yet below 0xFF8, where the end marks begin, so it reads as a link to
                 // nowhere.
                 for (std::size_t copy = 0; copy < 2; ++copy) layout.setNext(disk, first, 0xFF0, copy);
               },
               "the cluster chain of \"BASS.LIB\" leaves the disk after cluster 3"},
        // A cluster's own FAT entry holds its mark: the one named is BASS.LIB's second, never the mark's value.
        Damage{"chain_runs_into_a_bad_cluster",
               [](std::string& disk, const DiskLayout& layout) {
                 const unsigned first = firstOf(disk, layout.root, "BASS    LIB");
                 for (std::size_t copy = 0; copy < 2; ++copy) layout.setNext(disk, first + 1, 0xFF7, copy);
               },
               "the cluster chain of \"BASS.LIB\" runs into cluster 4, which the FAT marks bad"},
        Damage{"chain_runs_into_a_free_cluster",
               [](std::string& disk, const DiskLayout& layout) {
                 const unsigned first = firstOf(disk, layout.root, "BASS    LIB");
                 // Cluster 3 still points to 4, whose own entry now says free, so the chain enters
                 // a cluster that nothing owns.
                 for (std::size_t copy = 0; copy < 2; ++copy) layout.setNext(disk, first + 1, 0, copy);
               },
               "the cluster chain of \"BASS.LIB\" runs into free cluster 4"},
        Damage{"chain_shared_by_two_files",
               [](std::string& disk, const DiskLayout& layout) {
                 const std::size_t pads = entryAt(disk, soundsAt(disk, layout), "PADS    LIB");
                 // Only the low byte of the first-cluster field is written; that is enough while
                 // cluster numbers stay below 256, the high byte being 0.
                 disk[pads + 26] = static_cast<char>(firstOf(disk, layout.root, "BASS    LIB"));
               },
               "\"BASS.LIB\" and \"SOUNDS/PADS.LIB\" share cluster 3"},
        Damage{"folder_contains_itself",
               [](std::string& disk, const DiskLayout& layout) {
                 const std::size_t pads = entryAt(disk, soundsAt(disk, layout), "PADS    LIB");
                 // 0x10 is the folder attribute. With its first cluster set to that of SOUNDS, the
                 // entry inside SOUNDS leads back to SOUNDS, and a walk without a check would
                 // never end.
                 disk[pads + 11] = 0x10;
                 disk[pads + 26] = static_cast<char>(firstOf(disk, layout.root, "SOUNDS     "));
               },
               "the folder \"SOUNDS/PADS.LIB\" contains itself"},
        Damage{"file_longer_than_its_chain",
               [](std::string& disk, const DiskLayout& layout) {
                 const std::size_t bass = entryAt(disk, layout.root, "BASS    LIB");
                 // Byte 29 is the second byte of the size: 0x05 becomes 0x15, so 0x578 turns into
                 // 0x1578, which is 5496, against a chain of two clusters, 2048 bytes.
                 disk[bass + 29] = 0x15;  // 1400 is 0x578
               },
               "the file \"BASS.LIB\" says it holds 5496 bytes, but its cluster chain holds 2048"},
        Damage{"truncated_image", [](std::string& disk, const DiskLayout&) { disk.resize(disk.size() - 512); },
               "the image is 736768 bytes, shorter than the 737280 its parameter block gives it (a truncated image)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- .msa coded again

TEST(MsaCoding, HmsaDecodesOurMsaToTheDiskWeWrote) {
  REQUIRE_DISK_TOOLS("hmsa", "mcopy");
  ScratchFolder folder;
  std::string disk = makeDisk(folder.path());
  // A track of noise, which no run-length coding makes shorter, stays raw.
  std::mt19937 noise(7);
  // Fills the image's last 9 * 512 bytes, one side of the last track. The fixed seed gives the
  // same noise on each run.
  for (std::size_t k = 0; k < 9 * 512; ++k) disk[disk.size() - 9 * 512 + k] = static_cast<char>(noise());
  disk[disk.size() - 1] = static_cast<char>(0xE5);  // the run mark in a raw track
  Fat12Writer writer(disk);
  // The run mark as file data, in a long run, so a coded track also has to carry the mark as a
  // value.
  writer.replace("BASS.LIB", std::string(3000, '\xE5') + "tail", kWhen);
  const std::string msa = encodeMsa(writer.disk(), {9, 2, 0, 79});
  EXPECT_EQ(decodeMsa(msa), writer.disk());
  // A mostly empty disk shrinks to a few bytes a track; an encoder that stored each track raw
  // would pass the decoding checks but not this one.
  EXPECT_LT(msa.size(), writer.disk().size() / 4);
  writeFile(folder / "ours.msa", msa);
  // The semicolon drops hmsa's exit status, so test -s decides: it fails if ours.st is missing or
  // empty.
  shellIn(folder.path(), "hmsa ours.msa; test -s ours.st");  // hmsa exits 1 even when it converts
  // Compared inside EXPECT_TRUE, so a mismatch doesn't print two whole images.
  EXPECT_TRUE(readFile(folder / "ours.st") == writer.disk());
  EXPECT_EQ(msaGeometryOf(msa).sides, 2u);
}

TEST(MsaCoding, KeepsTheGeometryOfItsHeader) {
  // Single-sided, ten sectors, tracks 0 to 1: the first coded, the second raw.
  std::string disk(2 * 10 * 512, '\0');
  // Neighbouring bytes differ, so there are no runs, and each value comes once in 256 bytes: 0xE5
  // appears 20 times in the track, each needing a four-byte run, so coding would make it longer.
  for (std::size_t k = 5120; k < disk.size(); ++k) disk[k] = static_cast<char>(k * 13 % 256);
  const std::string msa = encodeMsa(disk, {10, 1, 0, 1});
  // The header is five big-endian words: the 0x0E0F mark, sectors per track, sides less one, first
  // track and last track. One side is therefore stored as 0.
  EXPECT_EQ(msa.substr(0, 10), Bytes({0x0E, 0x0F, 0, 10, 0, 0, 0, 0, 0, 1}));
  // The track's coded length, 4, then one run: the mark, the byte 0 and the count 0x1400, which is
  // 5120, the whole track of ten sectors.
  EXPECT_EQ(msa.substr(10, 6), Bytes({0, 4, 0xE5, 0, 0x14, 0x00}));
  // A length equal to the full track size tells a decoder that the track is raw.
  EXPECT_EQ(msa.substr(16, 2), Bytes({0x14, 0x00}));
  EXPECT_EQ(decodeMsa(msa), disk);
}

// ---- blank disks

class BlankDiskSize : public ::testing::TestWithParam<unsigned> {};

TEST_P(BlankDiskSize, IsACleanEmptyDiskThatDoesNotBoot) {
  REQUIRE_DISK_TOOLS("hmsa", "fsck.fat", "mdir", "mtype");
  const unsigned size = GetParam();
  ScratchFolder folder;
  const std::string disk = blankDisk(size, "Gig", 0x123456, kWhen);
  EXPECT_EQ(disk.size(), size * 1024u);
  EXPECT_FSCK_CLEAN(folder.path(), disk);
  // An Atari boots from a sector whose big-endian words add up to 0x1234 in 16 bits, so a blank
  // disk must have another sum.
  unsigned sum = 0;
  for (std::size_t at = 0; at < 512; at += 2) sum += static_cast<unsigned char>(disk[at]) << 8 | static_cast<unsigned char>(disk[at + 1]);
  EXPECT_NE(sum & 0xFFFF, 0x1234u);
  // The serial number is stored low byte first.
  EXPECT_EQ(disk.substr(8, 3), Bytes({0x56, 0x34, 0x12}));
  const std::string listing = mdirOf(folder.path(), disk, "");
  EXPECT_NE(listing.find("Volume in drive : is GIG"), std::string::npos) << listing;
  // The 800 KB size has no hmsa counterpart here and rests on the other checks.
  if (size == 360 || size == 720 || size == 1440) {
    // The parameter block of hmsa's blank disk of that size.
    shellIn(folder.path(),
            std::string("hmsa made.st ") + (size == 360 ? "SS" : size == 720 ? "DS" : "HD") + "; test -s made.st");
    const std::string made = readFile(folder / "made.st");
    // Bytes 0x0B to 0x1D only: the serial number lies before them and may differ from hmsa's.
    EXPECT_EQ(disk.substr(0x0B, 0x1E - 0x0B), made.substr(0x0B, 0x1E - 0x0B));
    EXPECT_EQ(disk.size(), made.size());
  }
  Fat12Writer writer(disk);
  writer.create("GIG.LIB", kKeys, kWhen);
  EXPECT_EQ(mtypeOf(folder.path(), writer.disk(), "GIG.LIB"), kKeys);
  EXPECT_FSCK_CLEAN(folder.path(), writer.disk());
  // This codes the blank disk, not the one GIG.LIB was put on. With tracks 0 to 79, sectors times
  // sides must equal size / 40: 9 for 360, 18 for 720, 20 for 800 and 36 for 1440, or the geometry
  // would not match the image's length.
  const std::string msa = encodeMsa(disk, {blankSectorsPerTrack(size), blankSides(size), 0, 79});
  writeFile(folder / "blank.msa", msa);
  shellIn(folder.path(), "hmsa blank.msa; test -s blank.st");
  EXPECT_TRUE(readFile(folder / "blank.st") == disk);
}

INSTANTIATE_TEST_SUITE_P(Disk, BlankDiskSize, ::testing::Values(360u, 720u, 800u, 1440u));

TEST(BlankDisk, RefusesALabelTheAtariTakesNot) {
  // The first label has a blank in it; the next has twelve characters, one more than a label's
  // eleven.
  EXPECT_THROW(blankDisk(720, "MY GIG", 1, kWhen), DiskChangeError);
  EXPECT_THROW(blankDisk(720, "TWELVELETTER", 1, kWhen), DiskChangeError);
  EXPECT_FALSE(blankDiskSize(1200));
}

}  // namespace
}  // namespace sonafex::testing
