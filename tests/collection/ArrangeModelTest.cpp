// The collection model's structural edits: patches inserted, replaced,
// removed and moved in memory, undone and redone, then saved byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CollectionModel.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// Each record is known by its name's first letter; C and E share a sound.
std::string record(char letter) {
  const char fill = letter == 'E' ? 'C' : letter;
  return libraryRecord(std::string(1, letter) + "-patch", {letter - 'A' + 1}, fill);
}

std::string records(const std::string& letters) {
  std::string bytes;
  for (const char letter : letters) bytes += record(letter);
  return bytes;
}

const std::string kTail = "part of a record";

// one.lib holds A B C D and a part-record; two.lib holds E F.
struct Banks {
  ScratchFolder folder;
  CollectionModel model;
  Banks() {
    writeFile(folder / "one.lib", records("ABCD") + kTail);
    writeFile(folder / "two.lib", records("EF"));
    model.scan({"one.lib", "two.lib"});
  }
  // A library's patches by letter, in number order.
  std::string bank(std::uint32_t library) const {
    std::string letters;
    for (std::size_t index = 0; index < model.patchCount(); ++index) {
      const Patch& patch = model.patch(index);
      if (patch.library != library) continue;
      EXPECT_EQ(patch.number, letters.size() + 1);
      letters += patch.name[0];
    }
    return letters;
  }
  std::string banks() const { return bank(0) + "|" + bank(1); }
  std::string letters(const std::vector<std::uint32_t>& indices) const {
    std::string shown;
    for (const std::uint32_t index : indices) shown += model.patch(index).name[0];
    return shown;
  }
};

struct ArrangeCase {
  const char* name;
  std::function<void(CollectionModel&)> edit;
  const char* after;     ///< one|two
  const char* selected;  ///< lastPlaces() after the edit, by letter
};

class ModelArrangement : public ::testing::TestWithParam<ArrangeCase> {};

const CopiedPatches copied(CollectionModel& model, std::vector<std::uint32_t> indices) {
  return model.copyPatches(indices);
}

TEST_P(ModelArrangement, IsOneStepOfUndoAndSavesWholeFiles) {
  const ArrangeCase& c = GetParam();
  Banks banks;
  CollectionModel& model = banks.model;
  c.edit(model);
  EXPECT_EQ(banks.banks(), c.after);
  EXPECT_EQ(banks.letters(model.lastPlaces().patches), c.selected);
  // Nothing reaches the disk before a save.
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records("ABCD") + kTail);
  ASSERT_TRUE(model.canUndo());
  model.undo();
  EXPECT_EQ(banks.banks(), "ABCD|EF");
  EXPECT_FALSE(model.modified());
  EXPECT_TRUE(model.modifiedLibraries().empty());
  model.redo();
  EXPECT_EQ(banks.banks(), c.after);
  EXPECT_EQ(banks.letters(model.lastPlaces().patches), c.selected);
  EXPECT_TRUE(model.modified());

  const std::string after = c.after;
  const std::string one = after.substr(0, after.find('|'));
  const std::string two = after.substr(after.find('|') + 1);
  const SaveOutcome outcome = model.save();
  EXPECT_TRUE(outcome.refused.empty());
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records(one) + kTail);
  EXPECT_EQ(readFile(banks.folder / "two.lib"), records(two));
  // The .bak of each written library holds its original; no other file is left.
  std::set<std::string> entries;
  for (const auto& entry : fs::directory_iterator(banks.folder.path()))
    entries.insert(entry.path().filename().string());
  std::set<std::string> expected{"one.lib", "two.lib"};
  if (one != "ABCD") expected.insert("one.lib.bak");
  if (two != "EF") expected.insert("two.lib.bak");
  EXPECT_EQ(entries, expected);
  if (one != "ABCD") {
    EXPECT_EQ(readFile(banks.folder / "one.lib.bak"), records("ABCD") + kTail);
  }
  if (two != "EF") {
    EXPECT_EQ(readFile(banks.folder / "two.lib.bak"), records("EF"));
  }
  EXPECT_FALSE(model.modified());
  EXPECT_EQ(banks.banks(), c.after);

  // An arrangement stays undoable after its save; undone and saved, the
  // files are the originals again.
  model.undo();
  EXPECT_EQ(banks.banks(), "ABCD|EF");
  EXPECT_TRUE(model.save().refused.empty());
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records("ABCD") + kTail);
  EXPECT_EQ(readFile(banks.folder / "two.lib"), records("EF"));
}

// Indices: A0 B1 C2 D3 E4 F5.
INSTANTIATE_TEST_SUITE_P(
    Edits, ModelArrangement,
    ::testing::Values(
        ArrangeCase{"MoveToTheFront", [](CollectionModel& m) { m.movePatches({3}, 0, 1); }, "DABC|EF", "D"},
        ArrangeCase{"MoveToTheEnd", [](CollectionModel& m) { m.movePatches({0, 2}, 0, 5); }, "BDAC|EF", "AC"},
        ArrangeCase{"MoveInTheOrderGiven", [](CollectionModel& m) { m.movePatches({3, 0}, 0, 3); }, "BDAC|EF", "DA"},
        ArrangeCase{"MoveInFrontOfAMovedPatchLandsBeforeTheNextThatStays",
                    [](CollectionModel& m) { m.movePatches({0, 2}, 0, 3); }, "BACD|EF", "AC"},
        ArrangeCase{"MoveIntoAnotherLibrary", [](CollectionModel& m) { m.movePatches({1, 3}, 1, 2); }, "AC|EBDF", "BD"},
        ArrangeCase{"MoveFromTwoLibraries", [](CollectionModel& m) { m.movePatches({5, 0}, 0, 4); }, "BCFAD|E",
                    "FA"},
        ArrangeCase{"InsertACopy", [](CollectionModel& m) { m.insertPatches(1, 3, copied(m, {0, 0})); }, "ABCD|EFAA",
                    "AA"},
        ArrangeCase{"InsertIntoTheSameLibrary", [](CollectionModel& m) { m.insertPatches(0, 2, copied(m, {3})); },
                    "ADBCD|EF", "D"},
        ArrangeCase{"Replace", [](CollectionModel& m) { m.replacePatches(0, 3, copied(m, {4, 5})); }, "ABEF|EF",
                    "EF"},
        ArrangeCase{"RemoveFromBoth", [](CollectionModel& m) { m.removePatches({4, 0, 2}); }, "BD|F", ""},
        ArrangeCase{"RemoveAll", [](CollectionModel& m) { m.removePatches({0, 1, 2, 3}); }, "|EF", ""},
        ArrangeCase{"ShiftUp", [](CollectionModel& m) { m.shiftPatches({1, 3}, -1); }, "BADC|EF", "BD"},
        ArrangeCase{"ShiftDownPastTheEdgeStays", [](CollectionModel& m) { m.shiftPatches({1, 3, 5}, 1); },
                    "ACBD|EF", "BDF"}),
    [](const ::testing::TestParamInfo<ArrangeCase>& info) { return std::string(info.param.name); });

TEST(ModelArrangement, APlaceThatDoesNotExistChangesNothing) {
  Banks banks;
  CollectionModel& model = banks.model;
  const CopiedPatches two = model.copyPatches({4, 5});
  EXPECT_THROW(model.insertPatches(1, 4, two), ArrangeError);
  EXPECT_THROW(model.insertPatches(1, 0, two), ArrangeError);
  EXPECT_THROW(model.replacePatches(0, 4, two), ArrangeError);  // D and past the end
  EXPECT_THROW(model.movePatches({0}, 1, 9), ArrangeError);
  // Putting a patch where it stands is no step either.
  model.movePatches({1}, 0, 3);
  EXPECT_EQ(banks.banks(), "ABCD|EF");
  EXPECT_FALSE(model.canUndo());
  EXPECT_FALSE(model.modified());
}

TEST(ModelArrangement, CopiesAreTakenAsTheyAreAndTwinsFollowTheSound) {
  Banks banks;
  CollectionModel& model = banks.model;
  EXPECT_EQ(model.twinCount(2), 2u);  // C and E
  PatchName name;
  std::copy_n("Renamed   ", 10, name.begin());
  model.rename(0, name);
  const CopiedPatches taken = model.copyPatches({0, 2});
  std::string expected = records("AC");
  expected.replace(0, 10, "Renamed   ");
  EXPECT_EQ(taken.records, expected);
  // A later rename of the source does not reach the copy.
  std::copy_n("Later     ", 10, name.begin());
  model.rename(0, name);
  model.insertPatches(1, 1, taken);
  EXPECT_EQ(model.cellText(4, Column::Name), "Renamed   ");
  EXPECT_EQ(model.twinCount(0), 2u);  // A and its copy
  EXPECT_EQ(model.twinCount(5), 3u);  // C, its copy and E
  EXPECT_TRUE(model.isChanged(4, Column::Patch));
  EXPECT_FALSE(model.isChanged(0, Column::Patch));
  // Removing a patch takes it out of its twins; undo brings it back.
  model.removePatches({2});
  EXPECT_EQ(model.twinCount(4), 2u);
  model.undo();
  EXPECT_EQ(model.twinCount(2), 3u);
  model.undo();
  EXPECT_EQ(model.twinCount(0), 0u);
  EXPECT_EQ(model.twinCount(2), 2u);
  // Renames and arrangements share one history.
  EXPECT_EQ(model.cellText(0, Column::Name), "Later     ");
  model.undo();
  model.undo();
  EXPECT_EQ(model.cellText(0, Column::Name), "A-patch   ");
  EXPECT_FALSE(model.canUndo());
}

// A model holds its patches as read until the first arrangement; libraries
// opened after one must join the arranged tables, and the category counts
// kept from the scans must follow every edit.
TEST(ModelArrangement, LibrariesOpenedAfterAnArrangementJoinIt) {
  Banks banks;
  CollectionModel& model = banks.model;
  const auto counted = [&model] {
    std::vector<std::uint32_t> all(model.patchCount());
    for (std::uint32_t index = 0; index < all.size(); ++index) all[index] = index;
    return model.categoryUsageOf(all);
  };
  EXPECT_EQ(model.categoryUsage(), counted());
  model.movePatches({0}, 1, 3);
  ASSERT_EQ(banks.banks(), "BCD|EFA");
  writeFile(banks.folder / "three.lib", records("GH"));
  model.scan({"three.lib"});
  ASSERT_EQ(model.patchCount(), 8u);
  EXPECT_EQ(banks.bank(2), "GH");
  EXPECT_EQ(banks.letters(model.rows()), "BCDEFAGH");
  EXPECT_TRUE(model.isChanged(5, Column::Library));
  EXPECT_FALSE(model.isChanged(6, Column::Library));
  EXPECT_EQ(model.categoryUsage(), counted());
  EXPECT_EQ(model.categoryUsage()[7], 1u);  // G's

  model.undo();
  EXPECT_EQ(banks.banks(), "ABCD|EF");
  EXPECT_EQ(banks.letters(model.rows()), "ABCDEFGH");
  EXPECT_EQ(model.modifiedLibraries(), std::vector<std::uint32_t>());
  model.setCategory(6, 0, 1);
  EXPECT_EQ(model.categoryUsage()[1], 2u);
  EXPECT_EQ(model.categoryUsage()[7], 0u);
  EXPECT_EQ(model.categoryUsage(), counted());
  model.movePatches({7}, 2, 1);
  EXPECT_EQ(banks.bank(2), "HG");
  const SaveOutcome outcome = model.save();
  EXPECT_EQ(outcome.saved.size(), 1u);
  std::string expected = records("HG");
  expected[kLibraryRecordSize + kLibrarySemanticsOffset] = 1;
  EXPECT_EQ(readFile(banks.folder / "three.lib"), expected);
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records("ABCD") + kTail);
}

TEST(ModelArrangement, ASaveWritesReceiversFirstAndMovesBothWays) {
  Banks banks;
  CollectionModel& model = banks.model;
  model.movePatches({0}, 1, 1);  // A into two.lib
  EXPECT_EQ(model.modifiedLibraries(), (std::vector<std::uint32_t>{0, 1}));
  SaveOutcome outcome = model.save();
  ASSERT_EQ(outcome.saved.size(), 2u);
  EXPECT_EQ(fs::path(outcome.saved[0]).filename(), "two.lib");
  EXPECT_EQ(readFile(banks.folder / "two.lib"), records("AEF"));
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records("BCD") + kTail);

  // Patches crossing both ways in one save, one of them renamed on the way,
  // and a removed one that an undo after the save brings back.
  PatchName name;
  std::copy_n("Xcrossed  ", 10, name.begin());
  model.movePatches({2}, 1, 1);  // D to two.lib: BC|DAEF
  model.movePatches({3}, 0, 1);  // A to one.lib: ABC|DEF
  model.rename(0, name);
  model.removePatches({5});
  EXPECT_EQ(banks.banks(), "XBC|DE");
  outcome = model.save();
  EXPECT_TRUE(outcome.refused.empty());
  std::string crossed = records("ABC");
  crossed.replace(0, 10, "Xcrossed  ");
  EXPECT_EQ(readFile(banks.folder / "one.lib"), crossed + kTail);
  EXPECT_EQ(readFile(banks.folder / "two.lib"), records("DE"));
  model.undo();
  EXPECT_EQ(banks.banks(), "XBC|DEF");
  EXPECT_TRUE(model.save().refused.empty());
  EXPECT_EQ(readFile(banks.folder / "two.lib"), records("DEF"));
  // The first save's .bak files keep the first originals.
  EXPECT_EQ(readFile(banks.folder / "one.lib.bak"), records("ABCD") + kTail);
  EXPECT_EQ(readFile(banks.folder / "two.lib.bak"), records("EF"));
}

TEST(ModelArrangement, AGiverIsNotWrittenWhenItsReceiverIsRefused) {
  Banks banks;
  CollectionModel& model = banks.model;
  model.movePatches({0}, 1, 3);
  const std::string theirs = records("FFF");
  writeFile(banks.folder / "two.lib", theirs);
  const SaveOutcome outcome = model.save();
  EXPECT_TRUE(outcome.saved.empty());
  ASSERT_EQ(outcome.refused.size(), 2u);
  EXPECT_EQ(readFile(banks.folder / "two.lib"), theirs);
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records("ABCD") + kTail);
  EXPECT_TRUE(model.modified());
  EXPECT_EQ(banks.banks(), "BCD|EFA");
}

TEST(ModelArrangement, WhileLibrariesAreReadOnlyRenamesAreSaved) {
  Banks banks;
  CollectionModel& model = banks.model;
  model.movePatches({0}, 0, 5);
  PatchName name;
  std::copy_n("Renamed   ", 10, name.begin());
  model.rename(4, name);  // E, in two.lib
  writeFile(banks.folder / "more.lib", records("G"));
  model.startScan({"more.lib"});
  // The scan may read sounds back from an arranged library by place: it waits.
  model.insertPatches(1, 1, model.copyPatches({1}));
  const SaveOutcome outcome = model.save();
  ASSERT_EQ(outcome.saved.size(), 1u);
  EXPECT_EQ(fs::path(outcome.saved[0]).filename(), "two.lib");
  ASSERT_EQ(outcome.refused.size(), 1u);
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records("ABCD") + kTail);
  model.finishScan();
  EXPECT_EQ(banks.banks(), "BCDA|RF");
  EXPECT_TRUE(model.save().refused.empty());
  EXPECT_EQ(readFile(banks.folder / "one.lib"), records("BCDA") + kTail);
  std::string renamed = records("EF");
  renamed.replace(0, 10, "Renamed   ");
  EXPECT_EQ(readFile(banks.folder / "two.lib"), renamed);
}

TEST(ModelArrangement, ASortedViewStaysAsASortWouldMakeIt) {
  // Ties everywhere but in the name: the libraries, and slot 8 empty in all.
  for (const Column column : {Column::Name, Column::Library, Column::Category1, Column::Category8, Column::Patch}) {
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(static_cast<int>(column) * 2 + descending);
      Banks banks;
      CollectionModel& model = banks.model;
      model.setFilter({"", {}, false});
      model.sortBy(column, descending);
      const std::vector<std::function<void()>> steps{
          [&] { model.movePatches({5, 0}, 0, 3); },
          [&] { model.insertPatches(1, 1, model.copyPatches({2, 3, 3})); },
          [&] { model.removePatches({1, 6}); },
          [&] { model.shiftPatches({4}, -1); },
          [&] { model.undo(); },
          [&] { model.undo(); },
          [&] { model.redo(); },
      };
      for (const auto& step : steps) {
        step();
        const std::vector<std::uint32_t> kept = model.rows();
        model.sortBy(column, descending);
        EXPECT_EQ(kept, model.rows());
      }
    }
  }
}

}  // namespace
}  // namespace sonafex::testing
