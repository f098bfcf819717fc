// The collection model edits and arranges libraries on disk images as any
// other, and saves each changed image in one write; the result is judged by
// mtype, mdir, fsck.fat and hmsa. Libraries in archives stay read-only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CollectionModel.h"
#include "ContainerWalk.h"
#include "DiskTools.h"
#include "NewDiskLibrary.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// As a string, so that it can be joined with names by + to spell the path of a library inside an
// image or archive.
const std::string kSep(1, kInsideSeparator);

// Each constant is the content of a whole library: its records one after the other, with nothing
// before or between them. The last argument tells the records apart when bytes are compared; kCopy
// alone repeats one, that of "Deep Bass", under another name.
const std::string kGig = libraryRecord("Opener", {1}, 'o') + libraryRecord("Closer", {2}, 'c');
const std::string kBass = libraryRecord("Deep Bass", {1}, 'b') + libraryRecord("Sub Bass", {1, 2}, 's');
const std::string kPads = libraryRecord("Warm Pad", {2}, 'p') + libraryRecord("Glass", {2, 3}, 'g');
const std::string kKeys = libraryRecord("E.Piano", {3}, 'e');
const std::string kCopy = libraryRecord("Bass Copy", {1}, 'b');

// Cuts one record out of a library. Numbers start at 1, as patch numbers in the model do:
// record(kBass, 2) begins one record size into kBass and is "Sub Bass". Number 0 would wrap around
// in the subtraction, so it must not be passed.
std::string record(const std::string& library, std::size_t number) {
  return library.substr((number - 1) * kLibraryRecordSize, kLibraryRecordSize);
}

// Gives the bytes a rename should leave behind. The name is padded with a full field of blanks and
// then cut to the field, so a short name overwrites all of the old one and a long one cannot move
// the bytes after it. The record keeps its length.
std::string renamed(std::string record, const std::string& name) {
  record.replace(0, kLibraryNameSize, (name + std::string(kLibraryNameSize, ' ')).substr(0, kLibraryNameSize));
  return record;
}

// The same blank padding for the model's side: "Low End" fills seven characters and leaves the
// rest blank. Text longer than the name is cut off, since the copy stops at the smaller of the two
// sizes.
PatchName nameOf(const std::string& text) {
  PatchName name;
  name.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
  return name;
}

// A folder with a loose gig-set.lib, disks/bank1.st (BASS.LIB, SOUNDS/PADS.LIB,
// SOUNDS/KEYS.LIB), disks/bank2.msa (COPY.LIB), and old.zip holding a copy of bank1.st.
struct Collection {
  // Declared first, so the folder exists before the constructor's body writes into it.
  ScratchFolder folder;
  std::string bank1;
  std::string bank2;
  // Builds the images with outside tools only, so that what the model reads here was not made by
  // the code under test. The files bass, pads, keys and copy are raw material and are removed at
  // the end; a scan of the folder finds their contents only on the disks and in the archive.
  Collection() {
    fs::create_directories(folder / "disks");
    writeFile(folder / "gig-set.lib", kGig);
    writeFile(folder / "bass", kBass);
    writeFile(folder / "pads", kPads);
    writeFile(folder / "keys", kKeys);
    writeFile(folder / "copy", kCopy);
    // The commands are chained with &&, so a failing step stops those after it. The one exception
    // is the conversion of bank2.st, which is judged by a non-empty bank2.msa and not by the exit
    // status of hmsa. The copy in the archive is called old.st, so a path ending in "bank1.st" and
    // a library name can only mean the disk in the folder.
    shellIn(folder.path(),
            "cd disks && hmsa bank1.st DS && mmd -i bank1.st ::/SOUNDS && mcopy -i bank1.st ../bass ::/BASS.LIB && "
            "mcopy -i bank1.st ../pads ::/SOUNDS/PADS.LIB && mcopy -i bank1.st ../keys ::/SOUNDS/KEYS.LIB && "
            "hmsa bank2.st DS && mcopy -i bank2.st ../copy ::/COPY.LIB && (hmsa bank2.st; test -s bank2.msa) && rm bank2.st && "
            "cp bank1.st ../old.st && cd .. && zip -q old.zip old.st && rm old.st bass pads keys copy");
    // Taken once the images are complete and before a model touches them; the tests hold the .bak
    // file against these bytes.
    bank1 = readFile(folder / "disks/bank1.st");
    bank2 = readFile(folder / "disks/bank2.msa");
  }
  fs::path path(const std::string& name) const { return folder / name; }
};

// Finds a library by the end of its path, as the scratch folder's own path differs from run to
// run. The first match wins, so a tail must be long enough to fit one library only: "BASS.LIB"
// alone would fit both bank1.st and the disk in old.zip when the whole folder is scanned.
std::uint32_t libraryEndingIn(const CollectionModel& model, const std::string& tail) {
  for (std::uint32_t library = 0; library < model.libraryCount(); ++library) {
    const std::string& path = model.library(library).path;
    // The size test comes first because the subtraction after it would wrap around for a path
    // shorter than the tail.
    if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
      return library;
  }
  throw std::runtime_error("no library " + tail);
}

// Turns a library and a place in it, counted from 1, into the index the model's calls take, which
// runs through the patches of all libraries. Tests that rearrange patches ask for it again before
// the next edit, since an index taken earlier may then mean another patch.
std::uint32_t indexOf(const CollectionModel& model, std::uint32_t library, std::uint32_t number) {
  for (std::uint32_t index = 0; index < model.patchCount(); ++index)
    if (model.patch(index).library == library && model.patch(index).number == number) return index;
  throw std::runtime_error("no such patch");
}

TEST(DiskRows, EditsOnTwoDisksAndALooseLibraryAreOneWriteOfEachFile) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "mtype", "mdir", "fsck.fat", "zip");
  Collection collection;
  CollectionModel model;
  model.scan({collection.folder.path().string()});
  ASSERT_TRUE(model.failures().empty());
  const std::uint32_t gig = libraryEndingIn(model, "gig-set.lib");
  const std::uint32_t bass = libraryEndingIn(model, "bank1.st" + kSep + "BASS.LIB");
  const std::uint32_t pads = libraryEndingIn(model, "bank1.st" + kSep + "SOUNDS" + kSep + "PADS.LIB");
  const std::uint32_t keys = libraryEndingIn(model, "bank1.st" + kSep + "SOUNDS" + kSep + "KEYS.LIB");
  const std::uint32_t copy = libraryEndingIn(model, "bank2.msa" + kSep + "COPY.LIB");
  // Holds for the .msa image as well as for the .st image and the loose file.
  for (const std::uint32_t library : {gig, bass, pads, keys, copy}) EXPECT_FALSE(model.readOnly(library));

  // Every kind of edit on the disks: renames, a category, a move between two
  // libraries of one disk, a copy from a loose library onto a disk.
  EXPECT_EQ(model.rename(indexOf(model, bass, 1), nameOf("Low End")), std::nullopt);
  EXPECT_EQ(model.setCategory(indexOf(model, pads, 1), 0, 5), std::nullopt);
  EXPECT_EQ(model.rename(indexOf(model, copy, 1), nameOf("Copied")), std::nullopt);
  EXPECT_EQ(model.rename(indexOf(model, gig, 2), nameOf("Encore")), std::nullopt);
  // Place 3 is the one after the two pads, so "Sub Bass" becomes the last record of PADS.LIB and
  // BASS.LIB is left with "Low End" alone.
  model.movePatches({indexOf(model, bass, 2)}, pads, 3);
  // "Opener" goes in front of "Low End". It is a copy, so gig-set.lib keeps its own.
  model.insertPatches(bass, 1, model.copyPatches({indexOf(model, gig, 1)}));
  const SaveOutcome outcome = model.save();
  // The message after << is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(outcome.refused.empty()) << outcome.refused.front().message;
  // Four libraries were changed: gig, bass, pads and copy. KEYS.LIB lies on a written image but
  // had no edit, so it does not count as saved.
  EXPECT_EQ(outcome.saved.size(), 4u);
  // A multiset leaves the order of the writes open but still shows a file written twice, which a
  // set would hide. Two changed libraries on bank1.st must give one entry.
  const std::multiset<std::string> written(outcome.written.begin(), outcome.written.end());
  EXPECT_EQ(written, (std::multiset<std::string>{collection.path("gig-set.lib").string(),
                                                 collection.path("disks/bank1.st").string(),
                                                 collection.path("disks/bank2.msa").string()}));
  EXPECT_FALSE(model.modified());

  const std::string disk = readFile(collection.path("disks/bank1.st"));
  // The expected pad differs from the original in a single byte: category slot 0 is the one at the
  // start of the semantics field.
  std::string pad1 = record(kPads, 1);
  pad1[kLibrarySemanticsOffset] = 5;
  // Compared as truth values: a failure would print whole libraries.
  EXPECT_TRUE(mtypeOf(collection.folder.path(), disk, "BASS.LIB") ==
              record(kGig, 1) + renamed(record(kBass, 1), "Low End"));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), disk, "SOUNDS/PADS.LIB") ==
              pad1 + record(kPads, 2) + record(kBass, 2));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), disk, "SOUNDS/KEYS.LIB") == kKeys);
  // The directory entry must have grown with the file: three records of 256 bytes make 768.
  EXPECT_NE(mdirOf(collection.folder.path(), disk, "SOUNDS").find("PADS     LIB       768"), std::string::npos);
  EXPECT_FSCK_CLEAN(collection.folder.path(), disk);
  // The backup is the image as it was before the save, whole and byte for byte.
  EXPECT_TRUE(readFile(collection.path("disks/bank1.st.bak")) == collection.bank1);
  EXPECT_EQ(readFile(collection.path("gig-set.lib")), record(kGig, 1) + renamed(record(kGig, 2), "Encore"));
  // mtype and fsck.fat are given a plain sector image, so the saved .msa is first turned back into
  // an .st. This is done on a copy in a folder of its own, which keeps the collection's disks as
  // the model left them.
  shellIn(collection.folder.path(), "mkdir m && cp disks/bank2.msa m/ && cd m && (hmsa bank2.msa; test -s bank2.st)");
  const std::string bank2 = readFile(collection.path("m/bank2.st"));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), bank2, "COPY.LIB") == renamed(kCopy, "Copied"));
  EXPECT_FSCK_CLEAN(collection.folder.path(), bank2);

  // The library of the disk that was not written knows the new image too.
  EXPECT_EQ(model.rename(indexOf(model, keys, 1), nameOf("Rhodes")), std::nullopt);
  // This save works only if the first one renewed what the model remembers of the image for
  // KEYS.LIB too. With the old state kept, the disk would look as if another program had changed
  // it.
  const SaveOutcome again = model.save();
  ASSERT_TRUE(again.refused.empty()) << again.refused.front().message;
  EXPECT_EQ(again.written, std::vector<std::string>{collection.path("disks/bank1.st").string()});
  const std::string twice = readFile(collection.path("disks/bank1.st"));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), twice, "SOUNDS/KEYS.LIB") == renamed(kKeys, "Rhodes"));
  EXPECT_FSCK_CLEAN(collection.folder.path(), twice);
  // The second save leaves the first backup in place, so the .bak file still holds the disk from
  // before any edit.
  EXPECT_TRUE(readFile(collection.path("disks/bank1.st.bak")) == collection.bank1);

  // The saved arrangements stay undoable: the moved patch comes back from
  // where the first save put it.
  model.undo();
  // The two steps take back the insert and then the move. The rename of KEYS.LIB came later than
  // both but is not one of the steps, and "Low End" and the category stay as well, as the expected
  // bytes below show.
  model.undo();
  const SaveOutcome undone = model.save();
  ASSERT_TRUE(undone.refused.empty()) << undone.refused.front().message;
  const std::string back = readFile(collection.path("disks/bank1.st"));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), back, "BASS.LIB") ==
              renamed(record(kBass, 1), "Low End") + record(kBass, 2));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), back, "SOUNDS/PADS.LIB") == pad1 + record(kPads, 2));
  EXPECT_FSCK_CLEAN(collection.folder.path(), back);
  // Every patch is at its place on the disk: nothing is left to save.
  EXPECT_FALSE(model.modified());

  // A disk written by another program since it was read is not written over.
  EXPECT_EQ(model.rename(indexOf(model, pads, 2), nameOf("Lost")), std::nullopt);
  // mcopy writes into the image behind the model's back, after its last save. The rename above was
  // accepted, since the change on disk is noticed only when saving.
  writeFile(collection.path("notes"), "from a PC\n");
  shellIn(collection.folder.path(), "mcopy -i disks/bank1.st notes ::/NOTES.TXT");
  // Read after the foreign write, so the comparison below proves that NOTES.TXT survived the
  // refused save.
  const std::string theirs = readFile(collection.path("disks/bank1.st"));
  const SaveOutcome late = model.save();
  ASSERT_EQ(late.refused.size(), 1u);
  EXPECT_EQ(late.refused.front().message, changedOnDiskMessage(model.library(pads).path));
  EXPECT_TRUE(late.written.empty());
  EXPECT_TRUE(readFile(collection.path("disks/bank1.st")) == theirs);
  EXPECT_TRUE(model.modified());
}

TEST(DiskRows, ALibraryThatCannotBeSavedHoldsBackTheRestOfItsDisk) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "mdir", "zip");
  Collection collection;
  // The disk is filled up to its last free cluster but one.
  // mdir ends with "726 016 bytes free".
  const std::string listing = tool(collection.folder.path(), "mdir -i disks/bank1.st ::").out;
  // The figure stands on the same line in front of these words, so their position marks the end of
  // the digits.
  const std::size_t end = listing.find(" bytes free");
  ASSERT_NE(end, std::string::npos) << listing;
  std::string digits;
  // Starts behind the last line break before the words. If there were none, npos + 1 wraps to 0
  // and the search starts at the beginning of the listing.
  for (std::size_t at = listing.rfind('\n', end) + 1; at < end; ++at)
    if (listing[at] >= '0' && listing[at] <= '9') digits += listing[at];
  const std::size_t bytesFree = std::stoul(digits);
  // Leaves 1024 bytes free, which is one cluster.
  writeFile(collection.path("filler"), std::string(bytesFree - 1024, 'f'));
  shellIn(collection.folder.path(), "mcopy -i disks/bank1.st filler ::/FILLER && rm filler");
  // The filler changed the image, so the bytes to compare with are read anew and not taken from
  // the Collection.
  const std::string full = readFile(collection.path("disks/bank1.st"));
  CollectionModel model;
  model.scan({collection.folder.path().string()});
  ASSERT_TRUE(model.failures().empty());
  const std::uint32_t bass = libraryEndingIn(model, "bank1.st" + kSep + "BASS.LIB");
  const std::uint32_t pads = libraryEndingIn(model, "bank1.st" + kSep + "SOUNDS" + kSep + "PADS.LIB");
  const std::uint32_t gig = libraryEndingIn(model, "gig-set.lib");
  EXPECT_EQ(model.rename(indexOf(model, bass, 1), nameOf("Low End")), std::nullopt);
  // The rename alone would fit; twelve patches arriving in PADS.LIB need two
  // clusters more than the disk has.
  const std::vector<std::uint32_t> twelve(12, indexOf(model, gig, 1));
  // PADS.LIB grows from 2 to 14 records, that is from 512 to 3584 bytes, or from one cluster to
  // four. It needs three more and one is free. The same index may be given twelve times, and each
  // mention makes a copy.
  model.insertPatches(pads, 1, model.copyPatches(twelve));
  // An edit outside the disk, to show that the refusal stops at the image and a loose library is
  // still saved.
  EXPECT_EQ(model.rename(indexOf(model, gig, 2), nameOf("Encore")), std::nullopt);
  const SaveOutcome outcome = model.save();
  EXPECT_EQ(outcome.written, std::vector<std::string>{collection.path("gig-set.lib").string()});
  // BASS.LIB is refused along with PADS.LIB although its own change needs no room: writing it
  // alone would put half of the edits on the disk.
  ASSERT_EQ(outcome.refused.size(), 2u);
  // The two refusals are told apart by path, so their order does not matter.
  for (const ScanFailure& refused : outcome.refused) {
    const std::string& said = refused.message;
    if (refused.path == model.library(pads).path) {
      EXPECT_TRUE(said.starts_with("Cannot save \"" + refused.path + "\". The disk image")) << said;
      EXPECT_NE(said.find("is too full"), std::string::npos) << said;
      EXPECT_TRUE(said.ends_with("Nothing was written.")) << said;
    } else {
      EXPECT_EQ(said, "Cannot save \"" + model.library(bass).path +
                          "\". Another library of its disk image cannot be saved, and the image is written whole.");
    }
  }
  EXPECT_TRUE(readFile(collection.path("disks/bank1.st")) == full);
  // The refusal comes before anything is touched, so not even a backup is made.
  EXPECT_FALSE(fs::exists(collection.path("disks/bank1.st.bak")));
  // The edits wait for a disk with room.
  EXPECT_TRUE(model.modified());
  // BASS.LIB and PADS.LIB; gig-set.lib was saved and is no longer counted.
  EXPECT_EQ(model.modifiedLibraries().size(), 2u);
}

TEST(DiskRows, LibrariesInAnArchiveStayReadOnlyWithWordsToCopyTheDiskOut) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "zip");
  Collection collection;
  CollectionModel model;
  model.scan({collection.folder.path().string()});
  ASSERT_TRUE(model.failures().empty());
  // An image in an archive nests two levels, so the path has a separator after the archive and
  // another after the image.
  const std::uint32_t zipped = libraryEndingIn(model, "old.zip" + kSep + "old.st" + kSep + "BASS.LIB");
  // A writable library, used below as the target of a move. Here kSep also stands between the
  // folder and the image, so the tail matches only where the separator inside containers is the
  // same character as in file paths.
  const std::uint32_t bass = libraryEndingIn(model, "disks" + kSep + "bank1.st" + kSep + "BASS.LIB");
  EXPECT_TRUE(model.readOnly(zipped));
  const std::string path = model.library(zipped).path;
  const std::string said = "\"" + path + "\" lies inside the archive \"" + collection.path("old.zip").string() +
                           "\", and Sonafex does not write into archives. Copy the disk image or library out of "
                           "the archive first, then change it there.";
  const std::uint32_t first = indexOf(model, zipped, 1);
  EXPECT_EQ(model.editRefusal(first), said);
  EXPECT_EQ(model.rename(first, nameOf("XXXXXXXXXX")), said);
  EXPECT_EQ(model.setCategory(first, 0, 3), said);
  const std::vector<std::uint32_t> chosen{first};
  // Copying out of the archive is allowed. Only calls that would change a library inside it are
  // refused.
  const CopiedPatches copies = model.copyPatches(chosen);
  // Every arranging call is tried on its own. In the move the target is a library that may be
  // written, so the refusal must come from the source, which would lose the patch.
  for (const auto& arrange : std::vector<std::function<void()>>{
           [&] { model.insertPatches(zipped, 1, copies); },
           [&] { model.replacePatches(zipped, 1, copies); },
           [&] { model.removePatches(chosen); },
           [&] { model.movePatches(chosen, bass, 1); },
           [&] { model.shiftPatches(chosen, 1); },
       }) {
    try {
      arrange();
      // Reached only if the call did not throw. ADD_FAILURE notes the error and goes on, so the
      // remaining calls are still tried.
      ADD_FAILURE() << "arranged inside an archive";
    } catch (const ArrangeError& refusal) {
      EXPECT_EQ(refusal.what(), said);
    }
  }
  EXPECT_FALSE(model.modified());

  // Where images are not written back, a library on one keeps the old words.
  CollectionModel readOnly;
  // Set before the scan, so the libraries are read with images already closed to writing.
  readOnly.setImagesWritable(false);
  readOnly.scan({collection.path("disks").string()});
  const std::uint32_t onDisk = libraryEndingIn(readOnly, "bank1.st" + kSep + "BASS.LIB");
  EXPECT_TRUE(readOnly.readOnly(onDisk));
  const auto refusal = readOnly.editRefusal(indexOf(readOnly, onDisk, 1));
  ASSERT_TRUE(refusal.has_value());
  EXPECT_NE(refusal->find("never writes into a disk image"), std::string::npos) << *refusal;
}

// mdir ends with "726 016 bytes free": the figure.
std::size_t bytesFreeOn(const fs::path& folder, const std::string& image) {
  // Works on an image named relative to the folder, because the command runs there.
  const std::string listing = tool(folder, "mdir -i " + image + " ::").out;
  const std::size_t end = listing.find(" bytes free");
  // Throws because a gtest ASSERT can only be used in a function that returns void.
  if (end == std::string::npos) throw std::runtime_error(listing);
  // Only the digits are kept: "726 016" becomes "726016". With the blank left in, stoul would stop
  // at it and return 726.
  std::string digits;
  for (std::size_t at = listing.rfind('\n', end) + 1; at < end; ++at)
    if (listing[at] >= '0' && listing[at] <= '9') digits += listing[at];
  return std::stoul(digits);
}

TEST(DiskRows, AMoveWithinAFullDiskIsSavedWhenItFreesWhatItTakes) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "mtype", "mdir", "fsck.fat", "zip");
  Collection collection;
  // A filler of exactly the free size leaves no cluster over; the assertion below makes sure of it
  // before the move is tried.
  writeFile(collection.path("filler"), std::string(bytesFreeOn(collection.folder.path(), "disks/bank1.st"), 'f'));
  shellIn(collection.folder.path(), "mcopy -i disks/bank1.st filler ::/FILLER && rm filler");
  ASSERT_EQ(bytesFreeOn(collection.folder.path(), "disks/bank1.st"), 0u);
  CollectionModel model;
  model.scan({collection.folder.path().string()});
  ASSERT_TRUE(model.failures().empty());
  const std::uint32_t bass = libraryEndingIn(model, "bank1.st" + kSep + "BASS.LIB");
  const std::uint32_t pads = libraryEndingIn(model, "bank1.st" + kSep + "SOUNDS" + kSep + "PADS.LIB");
  const std::uint32_t keys = libraryEndingIn(model, "bank1.st" + kSep + "SOUNDS" + kSep + "KEYS.LIB");
  // BASS.LIB, written first, takes a second cluster; PADS.LIB and KEYS.LIB give up theirs.
  model.movePatches({indexOf(model, pads, 1), indexOf(model, pads, 2), indexOf(model, keys, 1)}, bass, 3);
  // BASS.LIB grows from 512 to 1280 bytes, five records, and so needs a second cluster while none
  // is free. Room has to be reckoned for the disk as a whole: judged library by library, the first
  // would be refused before the other two had given anything back.
  const SaveOutcome outcome = model.save();
  ASSERT_TRUE(outcome.refused.empty()) << outcome.refused.front().message;
  EXPECT_EQ(outcome.written, std::vector<std::string>{collection.path("disks/bank1.st").string()});
  const std::string disk = readFile(collection.path("disks/bank1.st"));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), disk, "BASS.LIB") == kBass + kPads + kKeys);
  // A library that lost all its patches reads as no bytes at all.
  EXPECT_EQ(mtypeOf(collection.folder.path(), disk, "SOUNDS/PADS.LIB"), "");
  EXPECT_EQ(mtypeOf(collection.folder.path(), disk, "SOUNDS/KEYS.LIB"), "");
  EXPECT_FSCK_CLEAN(collection.folder.path(), disk);
  EXPECT_FALSE(model.modified());
}

TEST(DiskRows, ADiskUnderTwoNamesIsHeldOnceAndWrittenOnce) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "mtype", "zip");
  Collection collection;
  // A hard link gives one file two names, with neither pointing to the other, so the model cannot
  // find the double by comparing paths.
  fs::create_hard_link(collection.path("disks/bank1.st"), collection.path("disks/link.st"));
  CollectionModel model;
  model.scan({collection.path("disks").string()});
  ASSERT_TRUE(model.failures().empty());
  // Sorted before the comparison, as the order in which a scan finds libraries is not part of what
  // is tested. The relative path is worked out from the text alone, which suits paths that go on
  // inside an image.
  std::vector<std::string> held;
  for (std::uint32_t library = 0; library < model.libraryCount(); ++library)
    held.push_back(fs::path(model.library(library).path).lexically_relative(collection.path("disks")).string());
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, (std::vector<std::string>{"bank1.st" + kSep + "BASS.LIB", "bank1.st" + kSep + "SOUNDS" + kSep +
                                                                           "KEYS.LIB",
                                            "bank1.st" + kSep + "SOUNDS" + kSep + "PADS.LIB",
                                            "bank2.msa" + kSep + "COPY.LIB"}));
  // Opened again through the other name, it adds nothing.
  model.scan({collection.path("disks/link.st").string()});
  // A second scan adds to what the model holds, so four libraries mean that link.st was recognised
  // as bank1.st.
  EXPECT_EQ(model.libraryCount(), 4u);
  const std::uint32_t bass = libraryEndingIn(model, "BASS.LIB");
  const std::uint32_t keys = libraryEndingIn(model, "KEYS.LIB");
  EXPECT_EQ(model.rename(indexOf(model, bass, 1), nameOf("Low End")), std::nullopt);
  EXPECT_EQ(model.rename(indexOf(model, keys, 1), nameOf("Rhodes")), std::nullopt);
  const SaveOutcome outcome = model.save();
  ASSERT_TRUE(outcome.refused.empty()) << outcome.refused.front().message;
  // Both edits go out in one write, under the name the disk was first held by.
  EXPECT_EQ(outcome.written, std::vector<std::string>{collection.path("disks/bank1.st").string()});
  const std::string disk = readFile(collection.path("disks/bank1.st"));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), disk, "BASS.LIB") ==
              renamed(record(kBass, 1), "Low End") + record(kBass, 2));
  EXPECT_TRUE(mtypeOf(collection.folder.path(), disk, "SOUNDS/KEYS.LIB") == renamed(kKeys, "Rhodes"));
}

// The disk takes the new file but does not confirm its folder: the swap is
// made, and the flush of the folder after it fails.
void unconfirmedAfterTheSwap(SaveStep step) {
  // Called at each step of a save. The steps before the swap pass untouched, so the new file is in
  // place when the exception is thrown.
  if (step == SaveStep::Swapped) throw UnconfirmedSave("The change was made, but the disk did not confirm it.");
}

TEST(DiskRows, ASaveTheDiskDidNotConfirmIsSavedAndSaysSo) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "mtype", "zip");
  // One case for a loose file and one for a library on an image. The elements are both made
  // std::string, since the loop needs a list of one type.
  for (const std::string& library : {std::string("gig-set.lib"), "disks" + kSep + "bank1.st" + kSep + "BASS.LIB"}) {
    SCOPED_TRACE(library);
    Collection collection;
    CollectionModel model;
    model.scan({collection.folder.path().string()});
    ASSERT_TRUE(model.failures().empty());
    const std::uint32_t edited = libraryEndingIn(model, library);
    // What gets written is the image for a library inside one, and otherwise the library itself.
    const std::string written =
        model.library(edited).inContainer() ? model.library(edited).container : model.library(edited).path;
    EXPECT_EQ(model.rename(indexOf(model, edited, 1), nameOf("Unsure")), std::nullopt);
    // The hook outlives the call, so it is set for this one save and taken away right after. Left
    // in place, it would make the next save unconfirmed too.
    setSaveStepHook(unconfirmedAfterTheSwap);
    const SaveOutcome outcome = model.save();
    setSaveStepHook(nullptr);
    // Unconfirmed is no refusal: the library counts as saved, its file as written, and the doubt
    // is reported in a list of its own.
    EXPECT_TRUE(outcome.refused.empty());
    EXPECT_EQ(outcome.saved, std::vector<std::string>{model.library(edited).path});
    EXPECT_EQ(outcome.written, std::vector<std::string>{written});
    ASSERT_EQ(outcome.unconfirmed.size(), 1u);
    EXPECT_EQ(outcome.unconfirmed.front().path, written);
    EXPECT_FALSE(model.modified());
    // The model knows the file as it is now: the next save writes over it.
    EXPECT_EQ(model.rename(indexOf(model, edited, 2), nameOf("Later")), std::nullopt);
    // If the model still remembered the file from before the unconfirmed save, this one would be
    // refused as changed on disk.
    const SaveOutcome next = model.save();
    ASSERT_TRUE(next.refused.empty()) << next.refused.front().message;
    EXPECT_TRUE(next.unconfirmed.empty());
    const std::string bytes = model.library(edited).inContainer()
                                  ? mtypeOf(collection.folder.path(), readFile(written), "BASS.LIB")
                                  : readFile(written);
    // The first save's name is still there beside the second's, so the later save built on the
    // earlier result.
    EXPECT_EQ(bytes.substr(0, 10), "Unsure    ");
    EXPECT_EQ(bytes.substr(kLibraryRecordSize, 10), "Later     ");
  }
}

// New Library on Disk, as the windows offer it: a new disk holds the library
// from its one write and keeps no backup of itself; a name the disk takes not
// is told apart from other refusals, so that the windows ask for another.
TEST(NewLibraryOnDisk, ANewDiskIsWrittenOnceWithTheLibraryAndNoBackup) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "mtype", "fsck.fat", "zip");
  for (const std::string image : {"gig.st", "gig.msa"}) {
    SCOPED_TRACE(image);
    Collection collection;
    CollectionModel model;
    model.scan({collection.path("gig-set.lib").string()});
    const std::string disk = collection.path(image).string();
    // The indexes give the order on the disk: 1 before 0 puts "Closer" ahead of "Opener". The name
    // is stored in capitals, and the path returned uses that form.
    EXPECT_EQ(writeLibraryOnDisk(model, disk, "gig.lib", {1, 0}), disk + kSep + "GIG.LIB");
    EXPECT_FALSE(fs::exists(disk + ".bak"));
    CollectionModel reread;
    reread.scan({disk});
    ASSERT_TRUE(reread.failures().empty()) << reread.failures().front().message;
    ASSERT_EQ(reread.patchCount(), 2u);
    // A fresh model reads the records in the order they were written, the reverse of gig-set.lib.
    EXPECT_TRUE(reread.copyPatches({0, 1}).records == record(kGig, 2) + record(kGig, 1));
    // Only the .st file is a plain sector image that fsck.fat can read; the .msa one is judged by
    // reading it back.
    if (image == "gig.st") EXPECT_FSCK_CLEAN(collection.folder.path(), readFile(disk));
  }
}

// One name that must be refused. The image may be a disk still to be made or, as with
// disks/bank1.st, one that exists and has files on it.
struct NameRefusal {
  const char* image;   // in the Collection's folder
  const char* name;
  const char* reason;  // what the name box shows
};

// Has no state of its own; it only carries the parameter to the test.
class NewLibraryOnDiskName : public ::testing::TestWithParam<NameRefusal> {};

TEST_P(NewLibraryOnDiskName, IsRefusedForItselfAndNothingIsWritten) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "zip");
  Collection collection;
  CollectionModel model;
  model.scan({collection.path("gig-set.lib").string()});
  const std::string disk = collection.path(GetParam().image).string();
  // A disk that does not exist is stood for by an empty string, so one comparison at the end
  // covers both cases: an old disk is unchanged, and a new one has not been filled.
  const std::string before = fs::exists(disk) ? readFile(disk) : std::string();
  try {
    writeLibraryOnDisk(model, disk, GetParam().name, {0});
    ADD_FAILURE() << "written";
  } catch (const NewNameRefused& refusal) {
    // reason() is the bare explanation, while what() is the full sentence and begins with the path
    // of the library.
    EXPECT_EQ(refusal.reason(), GetParam().reason);
    EXPECT_EQ(std::string(refusal.what()).find("Cannot save \"" + disk + kSep), 0u) << refusal.what();
  }
  EXPECT_EQ(fs::exists(disk) ? readFile(disk) : std::string(), before);
  EXPECT_FALSE(fs::exists(disk + ".bak"));
}

// One case for each ground: a blank in the name, a folder that a new disk does not have, and a
// name already taken. The last is given in small letters and must still meet BASS.LIB, so names
// are compared in the form they take on the disk.
INSTANTIATE_TEST_SUITE_P(
    Disk, NewLibraryOnDiskName,
    ::testing::Values(
        NameRefusal{"new.st", "gig set.lib",
                    "\"gig set.lib\" cannot be a name on an Atari disk: a disk name is 1 to 8 letters or digits, then "
                    "a dot and 1 to 3 more, as in BANK1.LIB; it may also hold _ - ! # $ % & ' ( ) @ ^ ` { } ~, but no "
                    "blanks, no second dot and no other marks or letters."},
        NameRefusal{"new.msa", "SOUNDS/GIG.LIB", "The disk has no folder \"SOUNDS\" for \"SOUNDS/GIG.LIB\"."},
        NameRefusal{"disks/bank1.st", "bass.lib", "The disk holds \"BASS.LIB\" already."}));

// Copies written onto a disk, names and sounds and all, are no problem of
// the check; a name that came back with another sound still is.
TEST(NewLibraryOnDisk, CopiesAreNoFindingsOfTheCheck) {
  REQUIRE_DISK_TOOLS("hmsa", "mmd", "mcopy", "zip");
  Collection collection;
  CollectionModel model;
  model.scan({collection.folder.path().string()});
  ASSERT_TRUE(model.failures().empty());
  // Every index the model holds, the libraries in old.zip included, so ALL.LIB repeats each patch
  // under its own name and with its own sound.
  std::vector<std::uint32_t> every(model.patchCount());
  for (std::uint32_t index = 0; index < every.size(); ++index) every[index] = index;
  writeLibraryOnDisk(model, collection.path("gig.st").string(), "ALL.LIB", every);
  CollectionModel again;
  // The second scan finds gig.st next to the sources of its copies.
  again.scan({collection.folder.path().string()});
  std::vector<std::string> findings = again.checkFindings();
  EXPECT_TRUE(findings.empty()) << findings.front();

  // The name of a patch in gig-set.lib, but with other sound bytes.
  writeFile(collection.folder / "other.lib", libraryRecord("Opener", {1}, 'x'));
  CollectionModel other;
  other.scan({collection.folder.path().string()});
  findings = other.checkFindings();
  // One finding is expected although "Opener" now also stands in ALL.LIB, so the new record is
  // reported once and not once for each copy it differs from.
  ASSERT_EQ(findings.size(), 1u);
  // A finding gives the library and the record number, here other.lib:1, and quotes the name with
  // its padding blanks.
  EXPECT_NE(findings.front().find("other.lib:1: name \"Opener    \" is also record 1 of "), std::string::npos)
      << findings.front();
}

}  // namespace
}  // namespace sonafex::testing
