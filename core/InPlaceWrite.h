// Changing a disk image where its bytes lie, for images too big to copy at
// every save: the bytes about to be replaced are first kept in a rollback
// journal beside the image (IMAGE-journal), flushed to the disk, and only then
// is the image written; the journal goes once the image is flushed. Whoever
// opens the image next and finds a journal puts its bytes back, so a crash at
// any moment leaves the old image or the new one, whole. The journal's format
// is told in InPlaceWrite.cpp; the OS calls live in posix/ and win32/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SafeSave.h"

namespace sonafex {

/// Bytes to put at offset in an image file; ranges never overlap, every one lies within the file.
struct ImagePatch {
  std::uint64_t offset = 0;
  std::string bytes;
};

/// "card.img" gives "card.img-journal".
std::string journalPathFor(const std::string& image);

/// Writes the patches into the image in place. Before any byte of the image changes, the original bytes of every range
/// go into IMAGE-journal beside it (new file, created exclusively; with the image's size and a checksum over the whole
/// journal), the journal is flushed and its folder flushed; then the ranges are written in place and the image flushed;
/// then the journal is deleted and its folder flushed. The caller holds image (a LockedFile opened for
/// LockedFile::Use::ChangeInPlace) and has checked it unchanged; afterwards image.stamp() is the changed image's.
/// SaveError (a whole sentence naming the image) when any step fails: when it fails before the first image write, the
/// image is untouched and the journal removed; when it fails after, the originals are put back (best effort) and, if
/// even that fails, the journal stays so the next open puts them back. UnconfirmedSave when only the last folder flush
/// fails.
void writeInPlace(LockedFile& image, const std::vector<ImagePatch>& patches);

/// What recoverImageJournal() found and did.
struct JournalRecovery {
  enum class Outcome { None, RolledBack, Discarded } outcome = Outcome::None;
  std::string sentence;  ///< one sentence for the user when not None, naming the image
};

/// What every open of an image (reading too) calls first. No journal: None, nothing done (one stat). A complete
/// journal whose checksum holds: the original bytes put back, the image's size checked (and cut back when it grew),
/// flushed, then the journal deleted and the folder flushed: RolledBack. A journal that is incomplete or fails its
/// checksum (the crash came before the image was touched): removed: Discarded. SaveError (a whole sentence naming the
/// image and the reason) when the image or its folder cannot be written, or when the journal's ranges lie beyond the
/// image (it is another image's): the image is then untouched and must not be read. Waits for another Sonafex edit
/// of the image to end first. Idempotent: a crash during recovery is recovered by the next open.
JournalRecovery recoverImageJournal(const std::string& image);

/// The sentence refusing to change a disk or card itself (a block device) in place.
std::string blockDeviceMessage(const std::string& path);

/// The points of an in-place write at which tests stop the process, to show
/// that each leaves the old or the new image once recovered.
enum class InPlaceStep { JournalWritten, JournalSynced, ImageWritten, ImageSynced, JournalDeleted };
using InPlaceStepHook = void (*)(InPlaceStep);
/// For tests only: called at each step of every in-place write in this process.
void setInPlaceStepHook(InPlaceStepHook hook);

}  // namespace sonafex
