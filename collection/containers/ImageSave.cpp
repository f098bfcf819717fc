/*
 * Saves files that lie inside floppy and hard-disk images by turning each request into calls on a
 * Fat12Writer and the outcome into a new image file or a set of patches. An ImageChange locks the
 * image, takes requests through replace and create, and sets aside those without room, to be tried
 * again after later changes. prepareCommit builds what is to be written, and swapIn checks that
 * the image is still unchanged and puts it in place. Until then requests alter memory alone, and
 * the disk classes' errors leave as SaveErrors that name the user's path.
 */
#include "ImageSave.h"

#include <algorithm>
#include <filesystem>

#include "ContainerWalk.h"
#include "InputWalk.h"
#include "MsaImage.h"
#include "MsaWriter.h"
#include "NativeFile.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

// Works on ASCII letters alone; an empty clause or one that begins with a quotation mark comes
// back as it was.
std::string capitalized(std::string clause) {
  if (!clause.empty() && clause[0] >= 'a' && clause[0] <= 'z') clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
  return clause;
}

// A disk's refusal as a whole sentence about the path the user named.
SaveError refusal(const std::string& forPath, const std::string& image, const ContainerError& error) {
  const std::string start = "Cannot save \"" + NativeFile::absolutePath(forPath) + "\". ";
  const std::string disk = "The disk image \"" + image + "\" ";
  if (dynamic_cast<const DamagedDiskError*>(&error))
    return SaveError(start + disk + "is damaged: " + error.what() + ". Nothing was written.");
  if (dynamic_cast<const DiskFullError*>(&error))
    return SaveError(start + disk + "is too full: " + error.what() + ". Nothing was written.");
  // A DiskChangeError speaks of the request and not of the disk, so its own words become the
  // sentence. A plain ContainerError falls through to the last return.
  if (dynamic_cast<const DiskChangeError*>(&error)) return SaveError(start + capitalized(error.what()) + ".");
  return SaveError(start + disk + "cannot be read: " + error.what() + ". Nothing was written.");
}

}  // namespace

// Carries the reason a second time on its own, without the path, beside the full sentence.
NewNameRefused newNameRefusal(const std::string& forPath, const DiskChangeError& error) {
  const std::string reason = capitalized(error.what()) + ".";
  return NewNameRefused("Cannot save \"" + NativeFile::absolutePath(forPath) + "\". " + reason, reason);
}

namespace {

// The path on the disk, '/' between its parts.
std::string insideOf(const std::string& path, const std::string& container) {
  std::string inside = insidePath(std::string_view(path).substr(container.size()), '/');
  if (!inside.empty()) inside.erase(0, 1);
  return inside;
}

// A card in its reader is read where it lies, but a write half done there
// has no journal beside it to undo it: the card is changed as an image.
// An interrupted change in place is undone before anything is read.
std::unique_ptr<LockedFile> lockedImage(const std::string& image, const std::string& forPath, ContainerKind kind) {
  std::error_code failed;
  // The error_code form yields false for a path that cannot be examined, so a missing image goes
  // on to the steps below instead of throwing here.
  if (std::filesystem::is_block_file(pathFromUtf8(image), failed))
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(forPath) + "\". \"" + image +
                    "\" is a device, and Sonafex does not write to devices. Copy the card to an image first (dd "
                    "if=" + image + " of=card.img), change card.img, and write it back (dd if=card.img of=" + image +
                    ").");
  const JournalRecovery recovery = recoverImageJournal(image);
  if (recovery.outcome != JournalRecovery::Outcome::None) noticeImageRecovery(recovery.sentence);
  FileStamp stamp;
  // A hard-disk image above the limit is changed where it lies and anything else replaced whole.
  // The ImageChange constructor makes the same choice from kind and size, and the two tests have
  // to agree, or the file would be locked for one use and changed by the other.
  const bool inPlace = kind == ContainerKind::HardDisk && stampOf(image, stamp) && stamp.size > kCopiedHardDiskLimit;
  return std::make_unique<LockedFile>(image, inPlace ? LockedFile::Use::ChangeInPlace : LockedFile::Use::Replace);
}

// The disk where it lies, read through the handle the change holds.
class HeldImage : public ImageBytes {
 public:
  explicit HeldImage(LockedFile& file) : file_(file), size_(file.stamp().size) {}
  std::uint64_t size() const override { return size_; }
  void readAt(char* buffer, std::size_t size, std::uint64_t offset) const override {
    // offset is compared first, so size_ - offset cannot wrap below zero. A read that comes back
    // short is refused as well.
    if (offset > size_ || size_ - offset < size || file_.readAt(buffer, size, offset) != size)
      throw ContainerError("the image ends before byte " + std::to_string(offset + size) +
                           " that it needs (a truncated image)");
  }

 private:
  LockedFile& file_;
  std::uint64_t size_;
};

std::string decoded(const std::string& stored, bool msa) {
  return msa ? decodeMsa(stored) : stored;
}

// The drive of a hard disk that holds inside ("C/SOUNDS/BANK.LIB", the
// letter in either case), and inside's path on it; nothing when the disk has
// no such drive. A disk with no table is one drive, its files named as a
// floppy's are.
std::optional<std::size_t> driveOf(const std::vector<Partition>& partitions, const std::string& inside,
                                   std::string& within) {
  // Without a slash, letter is the whole of inside, so "C" alone finds the drive and leaves within
  // empty.
  const std::size_t slash = inside.find('/');
  const std::string letter = inside.substr(0, slash);
  for (std::size_t k = 0; k < partitions.size(); ++k) {
    // A partition without a letter is a disk without a table, so no drive part is taken off the
    // path.
    if (partitions[k].letter.empty()) {
      within = inside;
      return k;
    }
    // Clearing bit 0x20 turns a lower-case letter into its capital: "c/SOUNDS/BANK.LIB" gives 0x63
    // & ~0x20 = 0x43, which is C, and leaves "SOUNDS/BANK.LIB" as within.
    if (letter.size() == 1 && (letter[0] & ~0x20) == partitions[k].letter[0]) {
      within = slash == std::string::npos ? std::string() : inside.substr(slash + 1);
      return k;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string libraryBackupPath(const std::string& image, const std::string& inside) {
  std::string path = backupPathFor(image);
  // The slash put before inside and those within it become kInsideSeparator, so the path inside
  // the image is joined to the backup's path with that one separator throughout.
  for (const char c : "/" + inside) path += c == '/' ? kInsideSeparator : c;
  return path;
}

std::optional<ImagePlace> imagePlaceOf(const std::string& path) {
  const std::string container = containerOnDisk(path);
  // Nothing is returned both for a path outside any container and for one inside an archive;
  // archiveWriteRefusal tells the second case apart.
  if (container.empty() || containerKindOfName(container) == ContainerKind::Archive) return std::nullopt;
  return ImagePlace{container, insideOf(path, container)};
}

std::optional<std::string> archiveWriteRefusal(const std::string& path) {
  std::string container = containerOnDisk(path);
  // Also catches a path that is itself named as an archive though no container was found for it.
  if (container.empty() && containerKindOfName(path) == ContainerKind::Archive) container = path;
  if (container.empty() || containerKindOfName(container) != ContainerKind::Archive) return std::nullopt;
  return "\"" + path + "\" lies inside the archive \"" + container +
         "\", and Sonafex does not write into archives. Copy the disk image or library out of the archive "
         "first, then change it there.";
}

// Nothing returned means the write may go ahead. Archives are tested first, so that their own
// sentence is given before the other cases are looked at.
std::optional<std::string> arrangeWriteRefusal(const std::string& path, bool restore) {
  if (auto refusal = archiveWriteRefusal(path)) return refusal;
  if (imagePlaceOf(path)) return std::nullopt;  // a library on a disk image
  // restore takes a disk image named as itself back from its backup whole.
  const ContainerKind kind = containerKindOfName(path);
  // Hard-disk images are not among those let through here; they go on to containerEditRefusal.
  if (restore && (kind == ContainerKind::StImage || kind == ContainerKind::MsaImage)) return std::nullopt;
  return containerEditRefusal(path);
}

// Sets up one of three ways to work: a large hard disk read through the locked file, a smaller one
// copied into stored_, or a floppy decoded into a single writer_. For hard disks just the
// partition table is read here, and writerFor makes the writers as they are needed.
ImageChange::ImageChange(const std::string& image, const std::string& forPath, ContainerKind kind)
    : image_(image), file_(lockedImage(image, forPath, kind)), msa_(kind == ContainerKind::MsaImage) {
  const bool hardDisk = kind == ContainerKind::HardDisk;
  const std::uint64_t size = file_->stamp().size;
  if (hardDisk && size > kCopiedHardDiskLimit) {
    inPlace_ = true;
    try {
      disk_ = std::make_unique<HeldImage>(*file_);
      for (const Partition& partition : readPartitions(*disk_).partitions)
        drives_.push_back({partition, nullptr, nullptr});
    } catch (const ContainerError& error) {
      throw refusal(forPath, image, error);
    }
    return;
  }
  // Tested before stored_ is sized, so a huge file under a floppy's name is refused without taking
  // its size in memory.
  if (size > kEntryLimit && !hardDisk)
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(forPath) + "\". The disk image \"" + image +
                    "\" holds " + std::to_string(size) + " bytes, more than any floppy. Nothing was written.");
  stored_.resize(size);
  // The size came from the stamp, so a short read means that the file has become shorter since.
  if (file_->readAt(stored_.data(), stored_.size(), 0) != stored_.size())
    throw SaveError(changedOnDiskMessage(image));
  try {
    if (!hardDisk) {
      writer_ = std::make_unique<Fat12Writer>(decoded(stored_, msa_));
      return;
    }
    disk_ = std::make_unique<MemoryImage>(stored_);
    for (const Partition& partition : readPartitions(*disk_).partitions) drives_.push_back({partition, nullptr, nullptr});
  } catch (const ContainerError& error) {
    throw refusal(forPath, image, error);
  }
}

// Returns the writer for the drive that inside names and puts the path on that drive into within.
// A floppy has one writer for all paths. On a hard disk a drive's writer is made, and the drive
// checked, on first use, so damage on one drive does not stop a save to another.
Fat12Writer& ImageChange::writerFor(const std::string& inside, std::string& within, const std::string& forPath) const {
  if (writer_) {
    within = inside;
    return *writer_;
  }
  std::vector<Partition> partitions;
  // The copies keep the order of drives_, so the index that driveOf finds is good for both.
  for (const Drive& drive : drives_) partitions.push_back(drive.partition);
  if (const auto which = driveOf(partitions, inside, within)) {
    Drive& drive = drives_[*which];
    if (!drive.writer) {
      drive.bytes = std::make_unique<ImageSlice>(*disk_, drive.partition.offset, drive.partition.size);
      try {
        drive.writer = std::make_unique<Fat12Writer>(*drive.bytes);
      } catch (const ContainerError& error) {
        // The message names the drive as well as the image, as in "card.img/C", since the damage
        // concerns that drive alone.
        throw refusal(forPath, image_ + "/" + drive.partition.letter, error);
      }
    }
    return *drive.writer;
  }
  throw SaveError("Cannot save \"" + NativeFile::absolutePath(forPath) + "\". The hard-disk image \"" + image_ +
                  "\" has no drive " + inside.substr(0, inside.find('/')) + " that holds a FAT file system; its drives are named C, D, ... as on "
                  "the Atari.");
}

// Finds the name for an error message without making a writer, so it raises no refusal of its own
// for a damaged drive.
std::string ImageChange::diskNamed(const std::string& inside) const {
  std::vector<Partition> partitions;
  for (const Drive& drive : drives_) partitions.push_back(drive.partition);
  std::string within;
  const auto which = driveOf(partitions, inside, within);
  if (!which || partitions[*which].letter.empty()) return image_;
  return image_ + "/" + partitions[*which].letter;
}

// Puts the patches of the drives in use into a copy of stored_, which keeps the image as it was
// read.
std::string ImageChange::changedImage() const {
  if (writer_) return writer_->disk();
  std::string bytes = stored_;
  for (const Drive& drive : drives_)
    if (drive.writer)
      for (const DiskPatch& patch : drive.writer->changes())
        bytes.replace(drive.partition.offset + patch.offset, patch.bytes.size(), patch.bytes);
  return bytes;
}

std::optional<std::string> readFromImageFile(const std::string& path, ContainerKind kind, const std::string& inside,
                                             const std::string& forPath) {
  // Nothing returned means that the drive or the file is not there; an image that is damaged, too
  // large or unreadable throws instead.
  std::string stored;
  try {
    RecordFile file(path);
    FileStamp stamp;
    const bool hardDisk = kind == ContainerKind::HardDisk;
    const std::uint64_t limit = hardDisk ? kCopiedHardDiskLimit : kEntryLimit;
    const std::string beyond = hardDisk ? "Sonafex copies for a change" : "any floppy";
    if (file.stamp(stamp) && stamp.size > limit)
      throw ContainerError("it holds " + std::to_string(stamp.size) + " bytes, more than " + beyond);
    char block[64 * 1024];
    // A block that comes back less than full ends the loop.
    for (std::size_t got = sizeof block; got == sizeof block;) {
      got = file.read(block, sizeof block);
      // The limit is tested again on the bytes really read, as the stamp may be missing or the
      // file may have grown since.
      if (stored.size() + got > limit) throw ContainerError("it holds more than " + beyond);
      stored.append(block, got);
    }
    if (hardDisk) {
      const MemoryImage whole(stored);
      const std::vector<Partition> partitions = readPartitions(whole).partitions;
      std::string within;
      const auto which = driveOf(partitions, inside, within);
      if (!which) return std::nullopt;
      const ImageSlice drive(whole, partitions[*which].offset, partitions[*which].size);
      // The writer is used for reading alone, but its constructor still checks the whole drive, so
      // a damaged one is refused before any bytes are handed out.
      const Fat12Writer disk(drive);
      if (!disk.exists(within)) return std::nullopt;
      return disk.read(within);
    }
    const Fat12Writer disk(decoded(stored, kind == ContainerKind::MsaImage));
    if (!disk.exists(inside)) return std::nullopt;
    return disk.read(inside);
  } catch (const ContainerError& error) {
    throw refusal(forPath, path, error);
  } catch (const Failure& failure) {
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(forPath) + "\". " + errorBoxText(failure.what()));
  }
}

std::string diskWithNewFile(std::string disk, const std::string& inside, const std::string& bytes,
                            const std::string& image, const std::string& forPath) {
  // Works on a disk already in memory and writes no file: the caller gets the changed bytes back.
  try {
    Fat12Writer writer(std::move(disk));
    writer.create(inside, bytes, dosStampNow());
    return writer.disk();
  } catch (const DiskChangeError& error) {
    // DiskChangeError is itself a ContainerError, so its handler has to stand first; after the
    // general one it would not be reached.
    throw newNameRefusal(forPath, error);
  } catch (const ContainerError& error) {
    throw refusal(forPath, image, error);
  }
}

std::string ImageChange::read(const std::string& inside) const {
  // The newest waiting bytes count as the file's content, though they are not on the disk yet, so
  // the list is searched from its end.
  for (auto change = waiting_.rbegin(); change != waiting_.rend(); ++change)
    if (change->inside == inside) return change->bytes;
  std::string within;
  Fat12Writer& writer = writerFor(inside, within, image_ + "/" + inside);
  return writer.read(within);
}

// A drive that is not there, or one too damaged to write, is refused here
// in its own words, rather than told as a file missing from a sound drive.
bool ImageChange::exists(const std::string& inside) const {
  // Asked first, because a new file that waits for room is not yet in the writer's folders.
  if (waitsForRoom(inside)) return true;
  std::string within;
  return writerFor(inside, within, image_ + "/" + inside).exists(within);
}

std::string ImageChange::storedPath(const std::string& inside) const {
  std::string within;
  Fat12Writer& writer = writerFor(inside, within, image_ + "/" + inside);
  const std::string stored = writer.storedPath(within);
  if (writer_) return stored;
  // writerFor does not say which drive it chose, so the drive is found again by its writer and its
  // letter put in front, as in "C/SOUNDS/BANK.LIB".
  for (const Drive& drive : drives_)
    if (!drive.partition.letter.empty() && drive.writer.get() == &writer) return drive.partition.letter + "/" + stored;
  return stored;
}

std::string storedNameOnImage(const std::string& path) {
  const auto place = imagePlaceOf(path);
  if (!place) return path;
  std::string inside;
  try {
    // The ImageChange is a temporary, gone when this statement ends, so the image is locked for
    // the lookup alone. If the image or the file is refused, the path is returned as it was typed.
    inside = ImageChange(place->image, path).storedPath(place->inside);
  } catch (const SaveError&) {
    return path;
  } catch (const ContainerError&) {
    return path;
  }
  // The separator after the image as the path has it, where it begins with
  // the image as typed.
  char separator = kInsideSeparator;
  // Keeps the separator the user typed: a path given as "disk.st/sounds/bank.lib" comes back with
  // slashes, the stored names in place of the typed ones.
  if (path.size() > place->image.size() && path.compare(0, place->image.size(), place->image) == 0)
    separator = path[place->image.size()];
  for (char& c : inside)
    if (c == '/') c = separator;
  return place->image + separator + inside;
}

// Compares the paths letter for letter, so one typed in another case does not match.
bool ImageChange::waitsForRoom(const std::string& inside) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const Change& change) { return change.inside == inside; });
}

// Carries out one change on its drive's writer and lets the writer's errors pass, so that ask,
// makeWaiting and prepare can treat a full disk each in their own way.
void ImageChange::make(const Change& change) {
  std::string within;
  Fat12Writer& writer = writerFor(change.inside, within, change.forPath);
  if (change.create) {
    writer.create(within, change.bytes, dosStampNow());
    // Reached once the file has been made. A later replace of it then keeps no original, since the
    // image held none.
    created_.insert(change.inside);
    return;
  }
  // The bytes as the image held them, before this change's first write to them.
  if (inPlace_ && !created_.count(change.inside) && !replaced_.count(change.inside))
    replaced_[change.inside] = writer.read(within);
  writer.replace(within, change.bytes, dosStampNow());
}

// Each change made frees or takes room; those still waiting for room are
// tried again after it, in the order they were asked, until none fits.
void ImageChange::makeWaiting() {
  for (bool madeOne = true; madeOne;) {
    madeOne = false;
    for (auto change = waiting_.begin(); change != waiting_.end() && !madeOne; ++change) {
      try {
        make(*change);
      } catch (const DiskFullError&) {
        continue;
      } catch (const ContainerError& error) {
        // Any error but a full disk ends the retries, and it names the path of the waiting change
        // rather than that of the request that set them off.
        throw refusal(change->forPath, diskNamed(change->inside), error);
      }
      waiting_.erase(change);
      madeOne = true;
    }
  }
}

void ImageChange::replace(const std::string& inside, const std::string& bytes, const std::string& forPath) {
  // A file's newer bytes win over its older ones still waiting for room.
  std::erase_if(waiting_, [&](const Change& change) { return !change.create && change.inside == inside; });
  ask({false, inside, bytes, forPath});
}

void ImageChange::create(const std::string& inside, const std::string& bytes, const std::string& forPath) {
  ask({true, inside, bytes, forPath});
}

// Makes the change at once if it fits. Say 2 clusters are free and a file needs 4 more: it waits.
// If the next request then frees 3, 5 are free and makeWaiting carries out the first.
void ImageChange::ask(Change change) {
  try {
    make(change);
    makeWaiting();
  } catch (const DiskFullError&) {
    // makeWaiting deals with DiskFullError itself, so one caught here comes from make(change), and
    // the change put in the list has not been made.
    waiting_.push_back(std::move(change));
  } catch (const DiskChangeError& error) {
    // A new file's name that the disk takes not: another name may do.
    if (change.create) throw newNameRefusal(change.forPath, error);
    throw refusal(change.forPath, diskNamed(change.inside), error);
  } catch (const ContainerError& error) {
    throw refusal(change.forPath, diskNamed(change.inside), error);
  }
  // A new image file built earlier lacks this change, so it is dropped and prepareCommit has to
  // build again. pending_ is set for a change that merely waits too, so the commit comes to it and
  // refuses it if there is still no room.
  prepared_.reset();
  swapReady_ = false;
  pending_ = true;
}

void ImageChange::prepare() {
  // What still waits has no room even with every other change made.
  makeWaiting();
  if (!waiting_.empty()) {
    try {
      // Tried once more for its error: the DiskFullError it raises carries the figures for the
      // message.
      make(waiting_.front());
    } catch (const ContainerError& error) {
      throw refusal(waiting_.front().forPath, diskNamed(waiting_.front().inside), error);
    }
    waiting_.erase(waiting_.begin());
    prepare();
    return;
  }
  if (inPlace_) {
    patches_.clear();
    for (const Drive& drive : drives_)
      if (drive.writer)
        for (DiskPatch& patch : drive.writer->changes())
          patches_.push_back({drive.partition.offset + patch.offset, std::move(patch.bytes)});
    return;
  }
  // An MSA image is packed again with the geometry and trailer of the one that was read.
  const std::string bytes =
      msa_ ? encodeMsa(writer_->disk(), msaGeometryOf(stored_), msaTrailer(stored_)) : changedImage();
  auto made = std::make_unique<NewFile>(image_);
  made->write(bytes.data(), bytes.size());
  // Stored after the write has succeeded, so a failed write leaves no half-written file in
  // prepared_.
  prepared_ = std::move(made);
}

// May be called more than once: it does nothing when no change is pending or the commit is ready,
// and swapIn calls it itself.
void ImageChange::prepareCommit() {
  if (!pending_ || swapReady_) return;
  if (inPlace_) {
    prepare();
    // The originals are saved before swapIn overwrites the first byte of the image, and a failure
    // here stops the commit while the image is still as it was.
    keepOriginals();
    swapReady_ = true;
    return;
  }
  if (!prepared_) prepare();
  prepared_->prepare(*file_, keep_);
  swapReady_ = true;
}

void ImageChange::keepOriginals() {
  for (const auto& [inside, bytes] : replaced_) {
    // The stored names are used, so a library typed in lower case one day and upper case the next
    // has one and the same backup path.
    const std::string kept = libraryBackupPath(image_, storedPath(inside));
    FileStamp there;
    std::string target = kept;
    if (stampOf(kept, there)) {
      // A backup made earlier holds older bytes and is left alone, unless every replaced version
      // is to be kept.
      if (keep_ != KeepReplaced::Always) continue;
      // A restore throws away what a save made: that too is kept, numbered.
      for (unsigned number = 1;; ++number) {
        target = numberedBackupPathFor(kept, number);
        // Takes the first free number: with 1 and 2 taken it stops at 3. When 100 is taken as
        // well, the save is refused.
        if (!stampOf(target, there)) break;
        if (number == 100)
          throw SaveError("Cannot save \"" + NativeFile::absolutePath(image_ + "/" + inside) +
                          "\". A hundred numbered backups of it are kept already; move some away first.");
      }
    }
    std::error_code failed;
    std::filesystem::create_directories(pathFromUtf8(target).parent_path(), failed);
    if (failed)
      throw SaveError("Cannot save \"" + NativeFile::absolutePath(image_ + "/" + inside) +
                      "\". The folder for its original, \"" + NativeFile::absolutePath(target) +
                      "\", cannot be made. " + failed.message() + ".");
    NewFile original(target);
    original.write(bytes.data(), bytes.size());
    original.create();
  }
  // Cleared once all are stored. After a failure on the way, the list is still whole for another
  // try.
  replaced_.clear();
}

void ImageChange::swapIn() {
  if (!pending_) return;
  prepareCommit();
  if (inPlace_) {
    // Looked at after the preparations, right before the write, so that a change made by another
    // program meanwhile is not overwritten.
    if (!file_->unchanged()) throw SaveError(changedOnDiskMessage(image_));
    // The list is empty when the bytes saved equal those on the disk, and then the image is not
    // written at all.
    if (!patches_.empty()) writeInPlace(*file_, patches_);
    patches_.clear();
    pending_ = false;
    swapReady_ = false;
    return;
  }
  if (!file_->unchanged()) throw SaveError(changedOnDiskMessage(image_));
  prepared_->swapIn(*file_);
  prepared_.reset();
  // The flags are cleared after the swap has succeeded; if it throws, the change stays pending.
  pending_ = false;
  swapReady_ = false;
}

}  // namespace sonafex
