// What both collection windows read from a typed category, and how they cut a
// library's text to its width.
#include "TypedText.h"

#include <gtest/gtest.h>

#include "CollectionTexts.h"

#include <set>

using sonafex::collection::elidedLibraryText;
using sonafex::collection::typedCategory;

namespace {

// 62 names give the numbers 0 to 61. The planted ones share beginnings on purpose: Bell and Bright
// Pluck, Organ and Organ Lead, Warm Pad and Warm Pluck. The fillers all begin with "Name", so they
// do not get in the way of those.
const std::vector<std::string> kNames = [] {
  std::vector<std::string> names(62, "");
  names[0] = "None";
  names[8] = "Bell";
  names[12] = "Organ";
  names[20] = "Harp";
  names[24] = "Warm Pad";
  names[25] = "Warm Pluck";
  names[60] = "Bright Pluck";
  names[61] = "Organ Lead";
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k].empty()) names[k] = "Name" + std::to_string(k);
  return names;
}();

TEST(TypedCategory, PicksTheCategoryTyped) {
  struct Case {
    const char* typed;
    std::optional<unsigned> picked;
  };
  // Digits are a number and not the start of one, so "6" is 6 and not 60 or 61. A beginning that
  // fits several names picks the lowest number: "warm p" gives 24, and one more letter, "Warm Pl",
  // gives 25. Number and name as "8 - Bell" are taken too.
  const Case cases[] = {
      {"61", 61u},        {"6", 6u},           {"2", 2u},           {"0", 0u},
      {"061", 61u},       {" 20 ", 20u},       {"organ", 12u},      {"ORG", 12u},
      {"organ l", 61u},   {"warm p", 24u},     {"Warm Pl", 25u},    {"b", 8u},
      {"bri", 60u},       {"8 - Bell", 8u},    {"8 - bell", 8u},    {"none", 0u},
      {"", std::nullopt}, {"  ", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto typed = typedCategory(c.typed, kNames);
    EXPECT_EQ(typed.number, c.picked) << '"' << c.typed << '"';
    // Blank input has neither a number nor a refusal, so a caller must not take a missing number
    // for an error.
    EXPECT_EQ(typed.refusal, "") << '"' << c.typed << '"';
  }
}

TEST(TypedCategory, WhatIsNotInTheListIsASentenceNeverAnotherCategory) {
  struct Case {
    const char* typed;
    const char* refusal;
  };
  // Numbers too large must not wrap round into the list: 300 cut to eight bits would be 44, a real
  // category, and the twenty nines do not fit in 64 bits. "8 - Bell61" must not pass on the
  // strength of its leading 8, and "-1", not being digits alone, is looked up as a name.
  const Case cases[] = {
      {"62", "There is no category 62: the numbers go from 0 to 61."},
      {"300", "There is no category 300: the numbers go from 0 to 61."},
      {"99999999999999999999", "There is no category 99999999999999999999: the numbers go from 0 to 61."},
      {"8 - Bell61", "No category name begins with \"8 - Bell61\"."},
      {"xylo", "No category name begins with \"xylo\"."},
      {"-1", "No category name begins with \"-1\"."},
  };
  for (const Case& c : cases) {
    const auto typed = typedCategory(c.typed, kNames);
    EXPECT_EQ(typed.number, std::nullopt) << c.typed;
    EXPECT_EQ(typed.refusal, c.refusal);
  }
}

// One unit a character, as a fixed-pitch font would measure it.
int characters(std::string_view text) {
  int count = 0;
  // UTF-8 continuation bytes have 10 as their top two bits and are not counted, so the three bytes
  // of "…" count as one character.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(ElidedLibraryText, TheFolderPartGoesFirst) {
  struct Case {
    const char* path;
    const char* suffix;
    int width;
    const char* shown;
  };
  // The first path is 17 characters and its suffix 13, so it fits whole at 30. At 29 the folder
  // part loses its middle, and at 24 only the mark is left of it. At 23 the library's name is cut,
  // keeping its ending, and the suffix is shortened last.
  const Case cases[] = {
      {"bank00/lib042.lib", " (64 patches)", 40, "bank00/lib042.lib (64 patches)"},
      {"bank00/lib042.lib", " (64 patches)", 30, "bank00/lib042.lib (64 patches)"},
      {"bank00/lib042.lib", " (64 patches)", 29, "ban…0/lib042.lib (64 patches)"},
      {"bank00/lib042.lib", " (64 patches)", 25, "b…lib042.lib (64 patches)"},
      {"bank00/lib042.lib", " (64 patches)", 24, "…lib042.lib (64 patches)"},
      {"bank00/lib042.lib", " (64 patches)", 23, "…lib0….lib (64 patches)"},
      {"bank00/lib042.lib", " (64 patches)", 14, "…… (64 patche…"},
      {"bank00/lib042.lib", " (64 patches)", 8, "…… (64 …"},
      {"bank00/lib042.lib", " (64 patches)", 0, "…"},
      {"disks/floppy-7.msa/BANKS/BASSES.LIB", " (3 patches)", 35, "disks/…BANKS/BASSES.LIB (3 patches)"},
      {"disks\\floppy-7.msa\\BANKS\\BASSES.LIB", "", 20, "disks…NKS\\BASSES.LIB"},
      {"lonelibraryname.lib", " (1 patch)", 20, "lonel….lib (1 patch)"},
      {"späť/nové.lib", "", 11, "s…/nové.lib"},
  };
  for (const Case& c : cases) {
    const std::string shown = elidedLibraryText(c.path, c.suffix, c.width, characters);
    EXPECT_EQ(shown, c.shown) << c.path << " in " << c.width;
    // Width 0 is left out because the mark itself is still shown there and takes one character.
    if (c.width >= 1) {
      EXPECT_LE(characters(shown), c.width) << c.path << " in " << c.width;
    }
  }
}

TEST(ElidedLibraryText, ThreeHundredLibrariesInOneFolderStayApart) {
  std::set<std::string> shown;
  for (int k = 0; k < 300; ++k) {
    // Adding 1000 and dropping the first digit pads to three places: 7 gives 1007 and so "007".
    const std::string path = "a-long-folder-name/bank00/lib" + std::to_string(1000 + k).substr(1) + ".lib";
    // Of the 28 characters the suffix takes 13 and the file name 10, which leaves 5 for the folder
    // part. The digits survive, so the 300 texts differ; a cut within them would make some equal
    // and the set smaller.
    shown.insert(elidedLibraryText(path, " (64 patches)", 28, characters));
  }
  EXPECT_EQ(shown.size(), 300u);
}

// The words after a save and a refused Paste Over, which both windows show.
TEST(CollectionTexts, SavesAndPasteOverRefusalsInWholeSentences) {
  using namespace sonafex::collection;
  // Only the written paths are filled in. The sentences must show file names without folders,
  // whichever slash the path uses.
  const auto saved = [](std::vector<std::string> paths) {
    sonafex::SaveOutcome outcome;
    outcome.written = std::move(paths);
    return savedText(outcome);
  };
  EXPECT_EQ(saved({}), "Nothing to save.");
  EXPECT_EQ(saved({"/m/live/gig-set.lib"}), "Saved gig-set.lib.");
  EXPECT_EQ(saved({"/m/live/gig-set.lib", "/m/leads.lib"}), "Saved gig-set.lib and leads.lib.");
  EXPECT_EQ(saved({"a/x.lib", "b\\y.lib", "z.lib"}), "Saved x.lib, y.lib and z.lib.");
  EXPECT_EQ(saved({"/m/live/gig-set.lib", "/m/disks/bank1.st"}), "Saved gig-set.lib and bank1.st.");
  // The arguments after the path are the first patch, how many are pasted, and how many the
  // library holds: three from patch 6 reach 6 + 3 - 1 = 8. The next two calls cover the singular
  // wording and an empty library, which has no patch to add them after.
  EXPECT_EQ(pasteOverRefusal("/m/live/gig-set.lib", 6, 3, 6),
            "Paste Over needs patches 6 to 8; gig-set.lib holds 6. Paste at End adds them after patch 6.");
  EXPECT_EQ(pasteOverRefusal("gig-set.lib", 7, 1, 6),
            "Paste Over needs patch 7; gig-set.lib holds 6. Paste at End adds it after patch 6.");
  EXPECT_EQ(pasteOverRefusal("empty.lib", 1, 2, 0),
            "Paste Over needs patches 1 to 2; empty.lib holds 0. Paste at End adds them.");
  EXPECT_EQ(deletedText(1), "Deleted 1 patch.");
  // The trailing blanks of the stored name are dropped, and the count appears only when more than
  // one patch is dragged.
  EXPECT_EQ(dragLabel("Deep Bass ", 1), "Deep Bass");
  EXPECT_EQ(dragLabel("Deep Bass ", 3), "Deep Bass, 3 patches");
  EXPECT_EQ(droppedText(3, false, "live/gig-set.lib"), "Copied 3 patches into gig-set.lib.");
  EXPECT_EQ(droppedText(1, true, "gig-set.lib"), "Moved 1 patch into gig-set.lib.");
}

TEST(CollectionTexts, ANewLibraryJoinsTheFolderItWasWrittenIn) {
  using sonafex::collection::joinsOpenedFolder;
  struct Case {
    const char* path;
    std::vector<std::string> folders;
    std::vector<std::string> held;
    bool joins;
  };
  // The folder may end in a slash or not, use either kind of slash, and lie several levels above
  // the file. A match of the text alone is not enough: "/m/column" begins with "/m/col" but is
  // another folder. With no folder open, nothing joins.
  const Case cases[] = {
      {"/m/col/new.lib", {"/m/col"}, {"/m/col/a.lib"}, true},
      {"/m/col/sub/deep/new.lib", {"/m/col/"}, {}, true},
      {"C:\\m\\col\\new.lib", {"C:/m/col"}, {}, true},
      {"/m/col/a.lib", {"/m/col"}, {"/m/col/a.lib"}, false},  // a held library written over
      {"/m/column/new.lib", {"/m/col"}, {}, false},
      {"/elsewhere/new.lib", {"/m/col"}, {}, false},
      {"/m/col/new.lib", {}, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(joinsOpenedFolder(c.path, c.folders, c.held), c.joins) << c.path;
}

}  // namespace
