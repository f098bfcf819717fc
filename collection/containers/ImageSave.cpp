#include "ImageSave.h"

#include <algorithm>

#include "ContainerWalk.h"
#include "MsaImage.h"
#include "MsaWriter.h"
#include "NativeFile.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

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
  if (dynamic_cast<const DiskChangeError*>(&error)) return SaveError(start + capitalized(error.what()) + ".");
  return SaveError(start + disk + "cannot be read: " + error.what() + ". Nothing was written.");
}

}  // namespace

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

std::string decoded(const std::string& stored, bool msa) {
  return msa ? decodeMsa(stored) : stored;
}

}  // namespace

std::optional<ImagePlace> imagePlaceOf(const std::string& path) {
  const std::string container = containerOnDisk(path);
  if (container.empty() || containerKindOfName(container) == ContainerKind::Archive) return std::nullopt;
  return ImagePlace{container, insideOf(path, container)};
}

std::optional<std::string> archiveWriteRefusal(const std::string& path) {
  std::string container = containerOnDisk(path);
  if (container.empty() && containerKindOfName(path) == ContainerKind::Archive) container = path;
  if (container.empty() || containerKindOfName(container) != ContainerKind::Archive) return std::nullopt;
  return "\"" + path + "\" lies inside the archive \"" + container +
         "\", and Sonafex does not write into archives. Copy the disk image or library out of the archive "
         "first, then change it there.";
}

std::optional<std::string> arrangeWriteRefusal(const std::string& path, bool restore) {
  if (auto refusal = archiveWriteRefusal(path)) return refusal;
  if (imagePlaceOf(path)) return std::nullopt;  // a library on a disk image
  // restore takes a disk image named as itself back from its backup whole.
  const ContainerKind kind = containerKindOfName(path);
  if (restore && (kind == ContainerKind::StImage || kind == ContainerKind::MsaImage)) return std::nullopt;
  return containerEditRefusal(path);
}

ImageChange::ImageChange(const std::string& image, const std::string& forPath, ContainerKind kind)
    : image_(image), file_(std::make_unique<LockedFile>(image)), msa_(kind == ContainerKind::MsaImage) {
  const std::uint64_t size = file_->stamp().size;
  if (size > kEntryLimit)
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(forPath) + "\". The disk image \"" + image +
                    "\" holds " + std::to_string(size) + " bytes, more than any floppy. Nothing was written.");
  stored_.resize(size);
  if (file_->readAt(stored_.data(), stored_.size(), 0) != stored_.size())
    throw SaveError(changedOnDiskMessage(image));
  try {
    writer_ = std::make_unique<Fat12Writer>(decoded(stored_, msa_));
  } catch (const ContainerError& error) {
    throw refusal(forPath, image, error);
  }
}

std::optional<std::string> readFromImageFile(const std::string& path, ContainerKind kind, const std::string& inside,
                                             const std::string& forPath) {
  std::string stored;
  try {
    RecordFile file(path);
    FileStamp stamp;
    if (file.stamp(stamp) && stamp.size > kEntryLimit)
      throw ContainerError("it holds " + std::to_string(stamp.size) + " bytes, more than any floppy");
    char block[64 * 1024];
    for (std::size_t got = sizeof block; got == sizeof block;) {
      got = file.read(block, sizeof block);
      if (stored.size() + got > kEntryLimit)
        throw ContainerError("it holds more than the " + std::to_string(kEntryLimit >> 20) + " MB of any floppy");
      stored.append(block, got);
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
  try {
    Fat12Writer writer(std::move(disk));
    writer.create(inside, bytes, dosStampNow());
    return writer.disk();
  } catch (const DiskChangeError& error) {
    throw newNameRefusal(forPath, error);
  } catch (const ContainerError& error) {
    throw refusal(forPath, image, error);
  }
}

std::string ImageChange::read(const std::string& inside) const {
  for (auto change = waiting_.rbegin(); change != waiting_.rend(); ++change)
    if (change->inside == inside) return change->bytes;
  return writer_->read(inside);
}

bool ImageChange::exists(const std::string& inside) const {
  return waitsForRoom(inside) || writer_->exists(inside);
}

std::string ImageChange::storedPath(const std::string& inside) const {
  return writer_->storedPath(inside);
}

std::string storedNameOnImage(const std::string& path) {
  const auto place = imagePlaceOf(path);
  if (!place) return path;
  std::string inside;
  try {
    inside = ImageChange(place->image, path).storedPath(place->inside);
  } catch (const SaveError&) {
    return path;
  } catch (const ContainerError&) {
    return path;
  }
  // The separator after the image as the path has it, where it begins with
  // the image as typed.
  char separator = kInsideSeparator;
  if (path.size() > place->image.size() && path.compare(0, place->image.size(), place->image) == 0)
    separator = path[place->image.size()];
  for (char& c : inside)
    if (c == '/') c = separator;
  return place->image + separator + inside;
}

bool ImageChange::waitsForRoom(const std::string& inside) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const Change& change) { return change.inside == inside; });
}

void ImageChange::make(const Change& change) {
  if (change.create)
    writer_->create(change.inside, change.bytes, dosStampNow());
  else
    writer_->replace(change.inside, change.bytes, dosStampNow());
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
        throw refusal(change->forPath, image_, error);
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

void ImageChange::ask(Change change) {
  try {
    make(change);
    makeWaiting();
  } catch (const DiskFullError&) {
    waiting_.push_back(std::move(change));
  } catch (const DiskChangeError& error) {
    // A new file's name that the disk takes not: another name may do.
    if (change.create) throw newNameRefusal(change.forPath, error);
    throw refusal(change.forPath, image_, error);
  } catch (const ContainerError& error) {
    throw refusal(change.forPath, image_, error);
  }
  prepared_.reset();
  swapReady_ = false;
  pending_ = true;
}

void ImageChange::prepare() {
  // What still waits has no room even with every other change made.
  makeWaiting();
  if (!waiting_.empty()) {
    try {
      make(waiting_.front());
    } catch (const ContainerError& error) {
      throw refusal(waiting_.front().forPath, image_, error);
    }
    waiting_.erase(waiting_.begin());
    prepare();
    return;
  }
  const std::string coded =
      msa_ ? encodeMsa(writer_->disk(), msaGeometryOf(stored_), msaTrailer(stored_)) : std::string();
  const std::string& bytes = msa_ ? coded : writer_->disk();
  auto made = std::make_unique<NewFile>(image_);
  made->write(bytes.data(), bytes.size());
  prepared_ = std::move(made);
}

void ImageChange::prepareCommit() {
  if (!pending_ || swapReady_) return;
  if (!prepared_) prepare();
  prepared_->prepare(*file_, keep_);
  swapReady_ = true;
}

void ImageChange::swapIn() {
  if (!pending_) return;
  prepareCommit();
  if (!file_->unchanged()) throw SaveError(changedOnDiskMessage(image_));
  prepared_->swapIn(*file_);
  prepared_.reset();
  pending_ = false;
  swapReady_ = false;
}

}  // namespace sonafex
