// The collection model as the windows use it: scanned on its worker thread,
// filtered, sorted, edited in memory and saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CollectionModel.h"
#include "LibraryEdit.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

const std::string kR1 = libraryRecord("bravo     ", {1}, 'a');
const std::string kR2 = libraryRecord("Alpha     ", {2, 1}, 'b');
const std::string kR3 = libraryRecord("alpha     ", {3}, 'a');  // kR1's sound
const std::string kR4 = libraryRecord("Charlie   ", {0}, 'c');

NameTable names() {
  SemanticNameList list;
  for (const char* name : {"Bass", "Pad"}) list.append(name);
  return NameTable(std::move(list), true, "d20sem.hru");
}

struct Planted {
  ScratchFolder folder;
  CollectionModel model;
  Planted() {
    fs::create_directories(folder / "music/sub");
    writeFile(folder / "music/one.lib", kR1 + kR2);
    writeFile(folder / "music/sub/two.lib", kR3 + kR4);
    model.setNameTable(names());
    model.scan({"music"});
  }
  std::vector<std::string> column(Column which) {
    std::vector<std::string> cells;
    for (const std::uint32_t row : model.rows()) cells.push_back(model.cellText(row, which));
    return cells;
  }
};

TEST(CollectionModel, HoldsEveryPatchWithItsCellsAndTwins) {
  Planted planted;
  CollectionModel& model = planted.model;
  ASSERT_EQ(model.patchCount(), 4u);
  EXPECT_TRUE(model.failures().empty());
  const std::string two = (fs::path("sub") / "two.lib").string();  // the system's separator
  EXPECT_EQ(planted.column(Column::Library), (std::vector<std::string>{"one.lib", "one.lib", two, two}));
  EXPECT_EQ(planted.column(Column::Name),
            (std::vector<std::string>{"bravo     ", "Alpha     ", "alpha     ", "Charlie   "}));
  EXPECT_EQ(planted.column(Column::Category1), (std::vector<std::string>{"Bass", "Pad", "?3", "None"}));
  EXPECT_EQ(planted.column(Column::Twins), (std::vector<std::string>{"2", "", "2", ""}));
  EXPECT_EQ(model.twinGroups(), (std::vector<std::vector<std::uint32_t>>{{0, 2}}));
  const auto usage = model.categoryUsage();
  EXPECT_EQ(usage[0], 1u);
  EXPECT_EQ(usage[1], 2u);
  EXPECT_EQ(usage[2], 1u);
  EXPECT_EQ(usage[3], 1u);
}

TEST(CollectionModel, FiltersCombineAndSortsAreStable) {
  Planted planted;
  CollectionModel& model = planted.model;
  model.setFilter({"ALPHA", {}, false});
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{1, 2}));
  model.setFilter({"", {CategorySet().set(1)}, false});
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{0, 1}));
  model.setFilter({"a", {CategorySet().set(1)}, true});
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{0}));
  model.setFilter({});
  model.sortBy(Column::Name, false);
  // "Alpha" and "alpha" tie in any letter case: collection order between them.
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{1, 2, 0, 3}));
  model.sortBy(Column::Name, true);
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{3, 0, 1, 2}));
  model.sortBy(Column::Category1, false);  // None, Pad, ?3, Bass by text: "?3" < "bass" < "none" < "pad"
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{2, 0, 3, 1}));
  model.sortBy(Column::Twins, true);
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{0, 2, 1, 3}));
  // Twins only keeps each group's rows together, in the chosen order.
  model.sortBy(Column::Name, false);
  model.setFilter({"", {}, true});
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{2, 0}));
}

TEST(CollectionModel, EditsUndoRedoAndSaveOnlyTheirBytes) {
  Planted planted;
  CollectionModel& model = planted.model;
  PatchName name;
  std::copy_n("Renamed   ", 10, name.begin());
  model.rename(1, name);
  model.setCategory(3, 7, 2);
  EXPECT_TRUE(model.modified());
  EXPECT_TRUE(model.isChanged(1, Column::Name));
  EXPECT_FALSE(model.isChanged(1, Column::Category1));
  EXPECT_TRUE(model.isChanged(3, Column::Category8));
  EXPECT_EQ(model.undo(), 3u);
  EXPECT_EQ(model.undo(), 1u);
  EXPECT_FALSE(model.modified());
  EXPECT_EQ(model.redo(), 1u);
  EXPECT_EQ(model.cellText(1, Column::Name), "Renamed   ");
  // Nothing reaches the disk before a save.
  EXPECT_EQ(readFile(planted.folder / "music/one.lib"), kR1 + kR2);
  EXPECT_FALSE(fs::exists(planted.folder / "music/one.lib.bak"));

  const SaveOutcome outcome = model.save();
  EXPECT_TRUE(outcome.refused.empty());
  EXPECT_EQ(outcome.saved.size(), 1u);
  std::string expected = kR1 + kR2;
  expected.replace(256, 10, "Renamed   ");
  EXPECT_EQ(readFile(planted.folder / "music/one.lib"), expected);
  EXPECT_EQ(readFile(planted.folder / "music/one.lib.bak"), kR1 + kR2);
  EXPECT_EQ(readFile(planted.folder / "music/sub/two.lib"), kR3 + kR4);
  EXPECT_FALSE(fs::exists(planted.folder / "music/sub/two.lib.bak"));
  EXPECT_FALSE(model.modified());
  EXPECT_FALSE(model.canUndo());
}

// The model holds bytes; a charset only says how they read. 0x84 is the
// Atari's "ä" and Windows-1252's "„"; 0xE4 the Atari's "Σ" and Windows' "ä",
// so the two names sort one way in one set and the other way in the other.
TEST(CollectionModel, AnotherCharsetShowsTheSameBytesAndKeepsPendingEdits) {
  ScratchFolder folder;
  writeFile(folder / "sounds.lib", libraryRecord("Kl\x84nge", {}) + libraryRecord("Kl\xe4nge", {}, 'b') +
                                       libraryRecord("Cafe", {}, 'c'));
  CollectionModel model(Charset::AtariSt);
  model.scan({"sounds.lib"});
  PatchName typed;
  const std::string bytes = patchNameBytes("Caf\u00e9", Charset::AtariSt);
  std::copy(bytes.begin(), bytes.end(), typed.begin());
  ASSERT_EQ(bytes, "Caf\x82      ");
  model.rename(2, typed);
  model.sortBy(Column::Name, false);
  model.setFilter({"KL\u00c4", {}, false});
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(model.cellText(0, Column::Name), "Kl\u00e4nge    ");

  model.setCharset(Charset::Windows1252);
  EXPECT_EQ(model.charset(), Charset::Windows1252);
  EXPECT_EQ(model.cellText(0, Column::Name), "Kl\u201enge    ");
  EXPECT_EQ(model.cellText(2, Column::Name), "Caf\u201a      ");
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{1}));  // the filter matched again
  model.setFilter({});
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{2, 1, 0}));  // and the sort made again
  EXPECT_TRUE(model.modified());
  EXPECT_TRUE(model.isChanged(2, Column::Name));

  model.setCharset(Charset::AtariSt);
  EXPECT_EQ(model.rows(), (std::vector<std::uint32_t>{2, 0, 1}));
  model.save();
  EXPECT_EQ(readFile(folder / "sounds.lib").substr(512, 10), "Caf\x82      ");
}

TEST(CollectionModel, ASaveIsRefusedWhenTheLibraryChangedOnDiskAndKeepsItsEdits) {
  Planted planted;
  CollectionModel& model = planted.model;
  model.setCategory(0, 0, 2);
  // Another program writes the library after it was read.
  const std::string theirs = kR1 + kR2 + kR4;
  writeFile(planted.folder / "music/one.lib", theirs);
  const SaveOutcome outcome = model.save();
  ASSERT_EQ(outcome.refused.size(), 1u);
  EXPECT_NE(outcome.refused[0].message.find("changed on disk"), std::string::npos) << outcome.refused[0].message;
  EXPECT_EQ(readFile(planted.folder / "music/one.lib"), theirs);
  EXPECT_FALSE(fs::exists(planted.folder / "music/one.lib.bak"));
  EXPECT_TRUE(model.modified());
  EXPECT_TRUE(model.canUndo());
}

TEST(CollectionModel, ANewLibraryFromPatchesAsShownAndNeverOverAnOpenedOne) {
  Planted planted;
  CollectionModel& model = planted.model;
  PatchName name;
  std::copy_n("Shown     ", 10, name.begin());
  model.rename(3, name);
  model.writeLibrary("picked.lib", {3, 0}, false);
  std::string shown = kR4;
  shown.replace(0, 10, "Shown     ");
  EXPECT_EQ(readFile(planted.folder / "picked.lib"), shown + kR1);
  EXPECT_THROW(model.writeLibrary("picked.lib", {1}, false), SaveError);
  model.writeLibrary("picked.lib", {1}, true);
  EXPECT_EQ(readFile(planted.folder / "picked.lib"), kR2);
  EXPECT_EQ(readFile(planted.folder / "picked.lib.bak"), shown + kR1);
  EXPECT_THROW(model.writeLibrary("music/one.lib", {1}, true), SaveError);
  EXPECT_EQ(readFile(planted.folder / "music/one.lib"), kR1 + kR2);
}

TEST(CollectionModel, FailuresAreCollectedAndTheRestIsHeld) {
  ScratchFolder folder;
  writeFile(folder / "good.lib", kR1 + kR3);
  CollectionModel model;
  model.startScan({"gone.lib", "good.lib"});
  while (!model.scanProgress().finished) std::this_thread::yield();
  ASSERT_TRUE(model.finishScan());
  EXPECT_EQ(model.patchCount(), 2u);
  ASSERT_EQ(model.failures().size(), 1u);
  EXPECT_NE(model.failures()[0].message.find("gone.lib"), std::string::npos);
  // Opening what is held already adds nothing; twins span scans, and stay
  // shown while a scan runs.
  writeFile(folder / "more.lib", kR3);
  model.startScan({"good.lib", "more.lib"});
  EXPECT_EQ(model.twinCount(0), 2u);
  model.finishScan();
  EXPECT_EQ(model.patchCount(), 3u);
  EXPECT_EQ(model.twinCount(2), 3u);
  // Without a name list a category shows its number.
  EXPECT_EQ(model.cellText(0, Column::Category1), "1");
  // A file that could not be read is read when it is opened again.
  writeFile(folder / "gone.lib", kR4);
  model.scan({"gone.lib"});
  EXPECT_EQ(model.patchCount(), 4u);
}

TEST(CollectionModel, TwinsFarApartInOneLibraryAreComparedByteForByte) {
  ScratchFolder folder;
  // More records than one read holds, so the first patch of a sound is gone
  // from memory when its twin comes; and two sounds that differ in one byte.
  std::string bytes;
  for (int k = 0; k < 600; ++k) {
    std::string record = libraryRecord("Filler    ", {}, 'f');
    record[100] = static_cast<char>(k % 251);
    record[101] = static_cast<char>(k / 251);
    bytes += record;
  }
  std::string near = bytes.substr(0, 256);
  near[200] ^= 1;
  bytes += bytes.substr(0, 256) + near;
  writeFile(folder / "long.lib", bytes);
  CollectionModel model;
  model.scan({"long.lib"});
  ASSERT_EQ(model.patchCount(), 602u);
  EXPECT_EQ(model.twinGroups(), (std::vector<std::vector<std::uint32_t>>{{0, 600}}));
}

}  // namespace
}  // namespace sonafex::testing
