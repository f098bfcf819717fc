// The in-place write of an image and the recovery of its journal, on their
// own: the write, its refusals, journals cut, damaged, lying or another
// image's, and images that may not be written. Runs on Linux and under Wine.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "InPlaceWrite.h"
#include "NativeFile.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = JournalRecovery::Outcome;

// Neighbouring bytes differ by 7 modulo 251, so the pattern repeats only every 251 bytes and bytes
// put back at a slightly wrong offset show up in a comparison. Byte 100, for example, is 700 % 251
// = 198.
std::string oldImage(std::size_t size = 4096) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>(k * 7 % 251);
  return bytes;
}

// These cover bytes 100 to 108 and 2040 to 2055. The journals built below name the same two ranges
// as 9 bytes at 100 and 16 at 2040, so a change here has to be followed there.
const std::vector<ImagePatch> kPatches = {{100, "NEW BYTES"}, {2040, std::string(16, 'n')}};

// Each patch replaces as many bytes as it brings, so the size stays 4096.
std::string newImage() {
  std::string bytes = oldImage();
  for (const ImagePatch& patch : kPatches) bytes.replace(patch.offset, patch.bytes.size(), patch.bytes);
  return bytes;
}

// The image is opened by its bare name, so a ScratchFolder must exist first. The LockedFile goes
// out of scope on return or on a throw, so the caller can read or recover the image afterwards.
void write(const std::vector<ImagePatch>& patches, LockedFile::Use use = LockedFile::Use::ChangeInPlace) {
  LockedFile image("card.img", use);
  writeInPlace(image, patches);
}

// A stop at one step of a write, as a crash there would leave the files.
struct Stopped {};
// Set by writeStoppedAt before it installs the hook, and read by stopAtStep at each step the write
// reports.
InPlaceStep stopAt;
// Stopped derives from nothing, so a handler for SaveError or std::exception on the way out does
// not take it for an ordinary failure.
void stopAtStep(InPlaceStep step) {
  if (step == stopAt) throw Stopped{};
}

// Runs a real write of kPatches up to the given step and leaves the files as they then are. The
// throw unwinds the write, so its LockedFile is gone before the test looks at the folder. If the
// write returns normally, the step was never reported and the test fails.
void writeStoppedAt(InPlaceStep step) {
  stopAt = step;
  setInPlaceStepHook(stopAtStep);
  try {
    write(kPatches);
    ADD_FAILURE() << "the write was not stopped";
  } catch (const Stopped&) {
  }
  // Without this, a later write in the same process would be stopped at the same step.
  setInPlaceStepHook(nullptr);
}

// The journal's format, written out here as the comment in InPlaceWrite.cpp
// tells it, so that a change of format shows.
std::string number(std::uint64_t value, int bytes) {
  std::string out;
  // Lowest byte first, whatever the machine's own order: 4096 in 8 bytes is 00 10 followed by six
  // zero bytes.
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
  return out;
}

// The checksum is 64-bit FNV-1a over the whole body, header included, and is itself stored lowest
// byte first. The multiplication is meant to wrap modulo 2^64.
std::string withChecksum(const std::string& body) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const char byte : body) {
    // Where char is signed, a byte of 0x80 or more would otherwise be sign-extended and flip the
    // upper 56 bits of the hash too.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001B3ull;
  }
  return body + number(hash, 8);
}

// The length is kept apart from the bytes so that a test can build a journal that says one thing
// and holds another.
struct JournalRange {
  std::uint64_t offset;
  std::uint64_t length;  // as the journal says it
  std::string bytes;     // as the journal holds them
};

// Builds a 24-byte header, then 16 bytes and the content for each range, then the 8-byte checksum.
// The two ranges of kPatches give 24 + 25 + 32 + 8 = 89 bytes. The checksum is taken last, over
// whatever was put in, so a journal with a false count, length or version still passes it and has
// to be caught by a later check.
std::string journal(std::uint64_t imageSize, const std::vector<JournalRange>& ranges, std::uint32_t version = 1,
                    std::optional<std::uint32_t> count = std::nullopt) {
  std::string body = "SFXJOURN" + number(version, 4) + number(count.value_or(ranges.size()), 4) + number(imageSize, 8);
  for (const JournalRange& range : ranges) body += number(range.offset, 8) + number(range.length, 8) + range.bytes;
  return withChecksum(body);
}

// A sentence with the image's absolute path, known once the test is in its folder, put for {image}.
std::string placed(std::string sentence) {
  // Only the first {image} is replaced, 7 being its length; a sentence without one comes back
  // unchanged.
  if (const auto at = sentence.find("{image}"); at != std::string::npos)
    sentence.replace(at, 7, NativeFile::absolutePath("card.img"));
  return sentence;
}

// What an honest journal holds for a range: the bytes that stood there before the patch, which
// recovery then writes back.
JournalRange original(std::uint64_t offset, std::size_t length) {
  return {offset, length, oldImage().substr(offset, length)};
}

TEST(InPlaceWrite, WritesEveryRangeAndLeavesNoJournal) {
  ScratchFolder folder;
  writeFile(folder / "card.img", oldImage());
  {
    // The inner block ends the hold on the image before it is read back and recovery is tried.
    LockedFile image("card.img", LockedFile::Use::ChangeInPlace);
    writeInPlace(image, kPatches);
    // The holder's stamp follows the change, so it may go on writing.
    EXPECT_TRUE(image.unchanged());
    // A second write succeeds only if the first removed its journal, since one left there is a
    // refusal. The patches are out of order, touch the first and the last byte, and include an
    // empty one that must change nothing.
    writeInPlace(image, {{0, "A"}, {4095, "Z"}, {7, ""}});
  }
  std::string expected = newImage();
  expected.front() = 'A';
  expected.back() = 'Z';
  EXPECT_TRUE(readFile(folder / "card.img") == expected);
  EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"card.img"});
  EXPECT_EQ(recoverImageJournal("card.img").outcome, Outcome::None);
}

TEST(InPlaceWrite, ARefusedWriteLeavesTheImageAndTheFolderAsTheyWere) {
  const std::string start = "Cannot save \"{image}\". ";
  // The first case is no refusal: an empty patch is accepted and does nothing. 4090 + 7 is 4097,
  // one byte too far in an image of 4096. In the far case the offset is 2^64 - 2, so adding the
  // length 2 wraps to 0, and a plain test of offset plus length against the size would let it
  // through.
  const struct {
    const char* label;
    std::vector<ImagePatch> patches;
    std::optional<std::string> journalThere;
    std::string sentence;
    LockedFile::Use use = LockedFile::Use::ChangeInPlace;
  } cases[] = {
      {"nothing to change", {{5, ""}}, std::nullopt, ""},
      {"a range past the end",
       {{4090, "1234567"}},
       std::nullopt,
       start + "A change to it lies beyond its end or over another change."},
      {"a range far past the end",
       {{~0ull - 1, "12"}},
       std::nullopt,
       start + "A change to it lies beyond its end or over another change."},
      {"ranges over each other",
       {{10, "abcd"}, {12, "xy"}},
       std::nullopt,
       start + "A change to it lies beyond its end or over another change."},
      {"an image held only to be read", kPatches, std::nullopt, start + "It was opened only to be read.",
       LockedFile::Use::Replace},
      {"an interrupted change's journal there", kPatches, std::string("another journal"),
       start + "An interrupted change left card.img-journal beside it; open the image again so that it is undone "
               "first."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    writeFile(folder / "card.img", oldImage());
    if (c.journalThere) writeFile(folder / "card.img-journal", *c.journalThere);
    // Taken after any journal is put there, so the later comparison shows both a file left behind
    // and one removed.
    const auto before = folderEntries(folder.path());
    try {
      write(c.patches, c.use);
      // Reached when the write returns normally, which is right only for a case with an empty
      // sentence; a case that expected a refusal fails here.
      EXPECT_EQ(c.sentence, "");
    } catch (const SaveError& refusal) {
      EXPECT_EQ(refusal.what(), placed(c.sentence));
    }
    EXPECT_TRUE(readFile(folder / "card.img") == oldImage());
    EXPECT_EQ(folderEntries(folder.path()), before);
    // The journal found there belongs to an earlier change, so the refused write may neither
    // overwrite nor delete it.
    if (c.journalThere) {
      EXPECT_EQ(readFile(folder / "card.img-journal"), *c.journalThere);
    }
  }
}

#ifdef _WIN32
// Linux kills the write at each step instead (InPlaceCrashTest.cpp).
TEST(InPlaceWrite, StoppedAtEachStepTheNextOpenGivesTheOldOrTheNewImage) {
  // The deletion of the journal is the point where the change takes hold: at each step before it
  // the journal is still there and recovery gives the old image, even when the new bytes are
  // already written and synced. A throw, unlike a loss of power, keeps bytes not yet synced, so
  // the first case also finds a whole journal.
  const struct {
    InPlaceStep step;
    Outcome outcome;
    bool changed;
  } cases[] = {
      {InPlaceStep::JournalWritten, Outcome::RolledBack, false},
      {InPlaceStep::JournalSynced, Outcome::RolledBack, false},
      {InPlaceStep::ImageWritten, Outcome::RolledBack, false},
      {InPlaceStep::ImageSynced, Outcome::RolledBack, false},
      {InPlaceStep::JournalDeleted, Outcome::None, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    ScratchFolder folder;
    writeFile(folder / "card.img", oldImage());
    writeStoppedAt(c.step);
    const JournalRecovery recovery = recoverImageJournal("card.img");
    EXPECT_EQ(recovery.outcome, c.outcome);
    EXPECT_TRUE(readFile(folder / "card.img") == (c.changed ? newImage() : oldImage()));
    EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"card.img"});
  }
}
#endif

// Takes a real journal of 89 bytes and tries its 89 shorter cuts, the empty one included, and 89
// copies with one byte changed. A changed version byte must also end in Discarded, not in the
// refusal for a later version, so the checksum has to be judged before the version is believed.
TEST(JournalRecovery, AJournalCutAnywhereOrWithAnyByteChangedIsDiscarded) {
  ScratchFolder folder;
  writeFile(folder / "card.img", oldImage());
  // At this step the journal is complete and the image still untouched, which is why discarding
  // the journal loses nothing.
  writeStoppedAt(InPlaceStep::JournalSynced);
  const std::string whole = readFile(folder / "card.img-journal");
  // Ties the journal() helper to what the write really produces. An ASSERT, because the damaged
  // copies below are made from these bytes.
  ASSERT_EQ(whole, journal(4096, {original(100, 9), original(2040, 16)}));
  std::vector<std::string> damaged;
  for (std::size_t length = 0; length < whole.size(); ++length) damaged.push_back(whole.substr(0, length));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    damaged.push_back(whole);
    // Flipping one bit always gives a different byte, so no copy equals the whole journal by
    // chance.
    damaged.back()[at] ^= 0x20;
  }
  const std::string discarded = NativeFile::absolutePath("card.img") +
                                ": card.img-journal, left by a change interrupted before the image was touched, was "
                                "removed; the image is as it was.";
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
    // Recovery removes the journal each time, so each round has to put its own there.
    writeFile(folder / "card.img-journal", bytes);
    const JournalRecovery recovery = recoverImageJournal("card.img");
    EXPECT_EQ(recovery.outcome, Outcome::Discarded);
    EXPECT_EQ(recovery.sentence, discarded);
    EXPECT_TRUE(readFile(folder / "card.img") == oldImage());
    EXPECT_FALSE(fs::exists(folder / "card.img-journal"));
    // Stops at the first damaged copy that fails instead of repeating much the same failure for
    // the rest.
    if (::testing::Test::HasFailure()) return;
  }
}

// Separates three ends. A journal that is not whole is discarded and the image left alone; a whole
// one that fits is undone and removed; a whole one that does not fit the image, or has a later
// version, is refused and kept.
TEST(JournalRecovery, AWholeJournalPutsItsBytesBackOnlyWhereTheyBelong) {
  const std::string unreadable =
      "Cannot read \"{image}\": an interrupted change kept in card.img-journal must be undone first, and it "
      "cannot be (";
  const std::string rolledBack =
      "{image}: an interrupted change was undone from card.img-journal; the image is as it was "
      "before it.";
  const std::string elsewhere = "card.img-journal holds bytes beyond the image's end, so it is another image's).";
  // A range must lie within both the real image and the size recorded. 4094 + 4 is 4098, inside
  // the recorded 8192 but past the real 4096; 2040 + 16 is 2056, inside the image but past the
  // recorded 2000. The wrapping range would end at 2 if its sum were trusted. In the last two
  // cases the image's size differs from the recorded one, yet the range fits both: bytes 100 to
  // 108 go back, the second patch stays, and the image's length does not change.
  const struct {
    const char* label;
    std::string image;
    std::string journal;
    Outcome outcome;  // when not refused
    // Empty where recovery must return; otherwise the outcome beside it is not looked at.
    std::string refusal;
    std::string after;  // the image afterwards
  } cases[] = {
      {"the image half written", newImage(), journal(4096, {original(100, 9), original(2040, 16)}), Outcome::RolledBack,
       "", oldImage()},
      {"no ranges", newImage(), journal(4096, {}), Outcome::RolledBack, "", newImage()},
      {"an empty journal", newImage(), "", Outcome::Discarded, "", newImage()},
      {"another program's file", newImage(), "SQLite format 3\n", Outcome::Discarded, "", newImage()},
      {"a range longer than the journal says it holds", newImage(), journal(4096, {{100, 1ull << 62, "x"}}),
       Outcome::Discarded, "", newImage()},
      {"four billion ranges announced", newImage(), journal(4096, {original(100, 9)}, 1, 0xFFFFFFFFu),
       Outcome::Discarded, "", newImage()},
      {"a stray byte after the checksum", newImage(), journal(4096, {original(100, 9)}) + "x", Outcome::Discarded, "",
       newImage()},
      {"a range beyond the image's end", newImage(), journal(8192, {{4094, 4, "abcd"}}), Outcome::None,
       unreadable + elsewhere, newImage()},
      {"a range whose end wraps past zero", newImage(), journal(4096, {{~0ull - 1, 4, "abcd"}}), Outcome::None,
       unreadable + elsewhere, newImage()},
      {"a range beyond the size it records", newImage(), journal(2000, {original(2040, 16)}), Outcome::None,
       unreadable + elsewhere, newImage()},
      {"a later version's", newImage(), journal(4096, {original(100, 9)}, 2), Outcome::None,
       unreadable + "card.img-journal was written by a later version of Sonafex).", newImage()},
      {"an image cut short, the ranges within it", newImage().substr(0, 3000), journal(4096, {original(100, 9)}),
       Outcome::RolledBack, "", oldImage().substr(0, 109) + newImage().substr(109, 3000 - 109)},
      {"an image grown past the size it records", newImage() + "grown", journal(4096, {original(100, 9)}),
       Outcome::RolledBack, "", oldImage().substr(0, 109) + newImage().substr(109)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    writeFile(folder / "card.img", c.image);
    writeFile(folder / "card.img-journal", c.journal);
    try {
      const JournalRecovery recovery = recoverImageJournal("card.img");
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(recovery.outcome, c.outcome);
      // The sentence for a discarded journal is checked by the test above, so only the one for an
      // undone change is compared here.
      if (c.outcome == Outcome::RolledBack) {
        EXPECT_EQ(recovery.sentence, placed(rolledBack));
      }
      EXPECT_FALSE(fs::exists(folder / "card.img-journal"));
    } catch (const SaveError& refusal) {
      EXPECT_EQ(refusal.what(), placed(c.refusal));
      // A refusal must keep the journal byte for byte, as it may be the only copy of the image's
      // old bytes.
      EXPECT_EQ(readFile(folder / "card.img-journal"), c.journal);
    }
    EXPECT_TRUE(readFile(folder / "card.img") == c.after);
  }
}

TEST(JournalRecovery, NoJournalIsNothingToDo) {
  ScratchFolder folder;
  writeFile(folder / "card.img", oldImage());
  fs::permissions(folder / "card.img", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Not even a read-only image is refused: nothing is asked of it.
  const JournalRecovery recovery = recoverImageJournal("card.img");
  EXPECT_EQ(recovery.outcome, Outcome::None);
  EXPECT_EQ(recovery.sentence, "");
  // Given back before the ScratchFolder goes, because Windows does not delete a file marked
  // read-only.
  fs::permissions(folder / "card.img", fs::perms::owner_write, fs::perm_options::add);
}

// Starts from a half-finished change, the new image with a whole journal, and takes away the right
// to write. Recovery must then refuse without touching either file, and must succeed once the
// right is back.
TEST(JournalRecovery, AnImageOrFolderThatMayNotBeWrittenIsRefusedUntouched) {
  const struct {
    const char* label;
    // Relative to the scratch folder, so "." is the folder itself. Its write permission matters
    // because undoing a change ends with the journal's removal from it.
    fs::path readOnly;
    std::string reason;
  } cases[] = {
      {"a read-only image", "card.img", "the image is marked read-only"},
#ifndef _WIN32
      // Windows' read-only mark on a folder does not stop writes in it.
      {"a read-only folder", ".", "its folder \"{dir}\" cannot be written (Permission denied)"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder folder;
    writeFile(folder / "card.img", newImage());
    const std::string whole = journal(4096, {original(100, 9), original(2040, 16)});
    writeFile(folder / "card.img-journal", whole);
    const auto writes = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Only after both files are written, since a read-only folder would not let them be created.
    fs::permissions(folder.path() / c.readOnly, writes, fs::perm_options::remove);
    std::string reason = c.reason;
    // The folder's path is known only now, so the table holds {dir} in its place; 5 is the length
    // of that word.
    if (const auto at = reason.find("{dir}"); at != std::string::npos)
      reason.replace(at, 5, NativeFile::absolutePath(folder.path().string()));
    try {
      recoverImageJournal("card.img");
      ADD_FAILURE() << "the journal was undone";
    } catch (const SaveError& refusal) {
      EXPECT_EQ(refusal.what(), "Cannot read \"" + NativeFile::absolutePath("card.img") +
                                    "\": an interrupted change kept in card.img-journal must be undone first, and it "
                                    "cannot be (" +
                                    reason + ").");
    }
    // This has to come before the second recovery, which needs to write the image and delete the
    // journal.
    fs::permissions(folder.path() / c.readOnly, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(readFile(folder / "card.img") == newImage());
    EXPECT_EQ(readFile(folder / "card.img-journal"), whole);
    // Once it may be written, the next open undoes the change.
    EXPECT_EQ(recoverImageJournal("card.img").outcome, Outcome::RolledBack);
    EXPECT_TRUE(readFile(folder / "card.img") == oldImage());
  }
}

#ifndef _WIN32
// Making a device node usually takes privileges, so the test skips itself where mknod fails.
TEST(InPlaceWrite, ACardItselfIsRefusedWithTheWayToChangeACopy) {
  ScratchFolder folder;
  // A device node of its own, for a loop device nobody has: never opened.
  if (::mknod("card", S_IFBLK | 0600, makedev(7, 254)) != 0) GTEST_SKIP() << "no block device can be made here";
  const std::string card = NativeFile::absolutePath("card");
  try {
    // The refusal is expected from opening the file, before writeInPlace could be called at all.
    LockedFile image("card", LockedFile::Use::ChangeInPlace);
    ADD_FAILURE() << "a block device was opened";
  } catch (const SaveError& refusal) {
    // The device's path appears three times: in the refusal, as the source of the copy to make,
    // and as the target when the changed copy is written back.
    EXPECT_EQ(refusal.what(), "Cannot change \"" + card +
                                  "\" in place: it is a disk or card itself, not an image file. Copy it to an image "
                                  "first (dd if=" +
                                  card +
                                  " of=card.img), change the copy, and write it back (dd "
                                  "if=card.img of=" +
                                  card + ").");
  }
}
#endif

}  // namespace
}  // namespace sonafex::testing
