// A disk image on disk changed and saved as any library is: read whole from
// the file that is locked, its files changed in memory (Fat12Writer), coded
// again as it was stored (.st, or .msa with the same geometry) and written
// through the safe save: a new file, flushed, one atomic rename, the folder
// synced, NAME.bak kept as the image's original. However many of its files
// change, the image is written once. A hard-disk image is changed the same
// way, partition by partition, up to the size where a copy for every change
// costs too much.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Fat12Writer.h"
#include "InPlaceWrite.h"
#include "PartitionTable.h"
#include "SafeSave.h"

namespace sonafex {

/// A path that leads into a disk image on disk: the image (as the path's own
/// first part) and the path on the disk ('/' between folders).
struct ImagePlace {
  std::string image;
  std::string inside;
};

/// Where path lies when it lies on a disk image of its own on disk; nothing
/// for a path outside any container, and for one inside an archive (which
/// archiveWriteRefusal() refuses).
std::optional<ImagePlace> imagePlaceOf(const std::string& path);

/// Where the first original of the file at inside (as the disk stores its
/// name) is kept for a hard-disk image changed in place: a plain file in a
/// folder beside the image, card.img.bak/C/SOUNDS/BANK.LIB.
std::string libraryBackupPath(const std::string& image, const std::string& inside);

/// The sentence refusing a write to path when it lies inside an archive (on
/// an image in one, too): Sonafex does not write archives, and the disk image
/// must be copied out first. Nothing when it lies in no archive.
std::optional<std::string> archiveWriteRefusal(const std::string& path);

/// The sentence refusing an arranging action that would write path: a
/// library in an archive, or a disk image or archive named as a library
/// (restore takes a disk image whole); nothing when it may be written.
std::optional<std::string> arrangeWriteRefusal(const std::string& path, bool restore);

/// The file at inside on the disk image file at path, read without holding or
/// writing the image (a backup marked read-only is read as well): nothing
/// when the disk holds no such file. kind: how the image is stored. SaveError
/// naming forPath when the image cannot be read or is damaged.
std::optional<std::string> readFromImageFile(const std::string& path, ContainerKind kind, const std::string& inside,
                                             const std::string& forPath);

/// path, a file on a disk image, named as the disk stores it: the image as
/// typed, then each folder's and the file's stored name (a new file's name
/// in upper case). path itself when it lies on no image or the disk holds no
/// such file.
std::string storedNameOnImage(const std::string& path);

/// A new file refused for its name alone: no 8.3 name, one the disk holds
/// already, a folder the disk has not, a full root folder. The disk is sound
/// and nothing was written: another name may do. reason() is the sentence
/// about the name, without the path that what() begins with.
class NewNameRefused : public SaveError {
 public:
  NewNameRefused(const std::string& message, std::string reason) : SaveError(message), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

/// NewNameRefused for a name that the disk takes not (DiskChangeError's
/// words), in the sentence the saves use about forPath.
NewNameRefused newNameRefusal(const std::string& forPath, const DiskChangeError& error);

/// The sectors of disk (an .st's, an .msa decoded) with a new file made at
/// inside, for a disk image file not yet made at image: refused as
/// ImageChange::create() refuses, nothing written.
std::string diskWithNewFile(std::string disk, const std::string& inside, const std::string& bytes,
                            const std::string& image, const std::string& forPath);

class ImageChange {
 public:
  /// Opens and locks the image and reads it whole. forPath: the path the
  /// user named, which the refusals name. SaveError (a whole sentence) when
  /// the image cannot be read, makes no sense or is damaged: nothing is written.
  /// kind: how the image is stored, by default as its name says (a backup,
  /// NAME.st.bak, is stored as NAME.st is).
  ImageChange(const std::string& image, const std::string& forPath, ContainerKind kind);
  ImageChange(const std::string& image, const std::string& forPath)
      : ImageChange(image, forPath, containerKindOfPath(image)) {}
  ImageChange(const ImageChange&) = delete;
  ImageChange& operator=(const ImageChange&) = delete;

  /// A file's bytes on the disk as they stand now.
  std::string read(const std::string& inside) const;
  bool exists(const std::string& inside) const;
  /// As Fat12Writer::storedPath().
  std::string storedPath(const std::string& inside) const;
  /// SaveError naming forPath when the disk refuses the change: no such file,
  /// a name the Atari takes not or a taken one, a full folder. The changes
  /// made to one image are one change, judged by the room they need together:
  /// one that finds the disk too full waits for the others (a library that
  /// shrinks frees room for one that grows), and prepare() refuses it only
  /// when it still has no room once all are made.
  void replace(const std::string& inside, const std::string& bytes, const std::string& forPath);
  void create(const std::string& inside, const std::string& bytes, const std::string& forPath);
  /// False while a change waits for room that another change may free.
  bool settled() const { return waiting_.empty(); }
  /// True while the change to the file at inside waits for room.
  bool waitsForRoom(const std::string& inside) const;
  /// What the save does with the image it replaces, beside the NAME.bak of
  /// its oldest original: a restore keeps it always.
  void keepReplaced(KeepReplaced keep) { keep_ = keep; }

  /// The new image written beside the old one, not yet in its place;
  /// SaveError when a change still finds the disk too full.
  void prepare();
  /// Everything of commit() that leaves the image as it is: the new image
  /// written, flushed, the backup made. Nothing when it is done already.
  void prepareCommit();
  /// The swap: the prepared image in place (prepared first when it is not),
  /// refused when the image changed on disk since it was read; nothing when
  /// no change is waiting (a second library of the image saved with the first).
  void swapIn();
  void commit() {
    prepareCommit();
    swapIn();
  }
  LockedFile& file() { return *file_; }
  const std::string& image() const { return image_; }
  /// True for a hard-disk image too big to copy: it is changed where it
  /// lies, under a journal, and each library's first original is kept in
  /// libraryBackupPath() instead of a backup of the whole image.
  bool inPlace() const { return inPlace_; }

 private:
  struct Change {
    bool create = false;
    std::string inside;
    std::string bytes;
    std::string forPath;
  };
  /// Makes the change now, or keeps it waiting when the disk has no room yet.
  void ask(Change change);
  void make(const Change& change);
  void makeWaiting();
  /// The first originals of the libraries a change in place replaces, kept
  /// before the image is touched (and what a restore replaces, numbered).
  void keepOriginals();

  // A hard disk's partition, with its writer once a change asks for it.
  struct Drive {
    Partition partition;
    std::unique_ptr<ImageSlice> bytes;
    std::unique_ptr<Fat12Writer> writer;
  };
  /// The writer of the disk or partition that holds inside, and inside's
  /// path there; forPath for the refusal of a drive there is none of.
  Fat12Writer& writerFor(const std::string& inside, std::string& within, const std::string& forPath) const;
  /// The name a refusal gives the disk that holds inside: the image, or the
  /// image and the drive letter on a partitioned hard disk.
  std::string diskNamed(const std::string& inside) const;
  /// The file's bytes with every change made so far.
  std::string changedImage() const;

  std::string image_;
  std::unique_ptr<LockedFile> file_;
  bool msa_ = false;
  std::string stored_;  // the file's bytes as read
  std::unique_ptr<Fat12Writer> writer_;  // a floppy's
  std::unique_ptr<ImageBytes> disk_;     // a hard disk's bytes: stored_, or the file where it lies
  mutable std::vector<Drive> drives_;
  bool inPlace_ = false;
  std::vector<ImagePatch> patches_;             // what the change in place writes, once prepared
  std::map<std::string, std::string> replaced_;  // inside -> the bytes a change in place replaced
  std::set<std::string> created_;                // files this change made
  std::unique_ptr<NewFile> prepared_;
  std::vector<Change> waiting_;  // refused for room so far, in the order asked
  KeepReplaced keep_ = KeepReplaced::WhenChangedElsewhere;
  bool pending_ = false;
  bool swapReady_ = false;
};

}  // namespace sonafex
