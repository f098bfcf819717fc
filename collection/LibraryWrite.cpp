#include "LibraryWrite.h"

#include <algorithm>
#include <map>

#include "ImageSave.h"
#include "Listings.h"
#include "NativeFile.h"

namespace sonafex {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
           return upper(x) == upper(y);
         });
}

// The new content of a library held in memory, as prepareRewrite() of a
// file writes it: the runs, then the part-record.
std::string rewritten(const std::string& path, const std::string& old, const std::vector<RecordRun>& runs) {
  const std::uint64_t records = old.size() / kLibraryRecordSize;
  std::string bytes;
  for (const RecordRun& run : runs) {
    if (run.count == 0) {
      bytes += run.bytes;
      continue;
    }
    if (run.first >= records || run.count > records - run.first)
      throw SaveError(noSuchPatchMessage(path, std::max(run.first, records) + 1, records));
    const std::size_t at = bytes.size();
    bytes.append(old, run.first * kLibraryRecordSize, run.count * kLibraryRecordSize);
    for (const RecordEdit& edit : run.edits) {
      if (edit.record < run.first || edit.record >= run.first + run.count)
        throw SaveError(noSuchPatchMessage(path, edit.record + 1, records));
      bytes.replace(at + (edit.record - run.first) * kLibraryRecordSize + edit.offset, edit.bytes.size(), edit.bytes);
    }
  }
  bytes.append(old, records * kLibraryRecordSize, std::string::npos);
  return bytes;
}

}  // namespace

std::string fileIdentity(const std::string& path) {
  FileStamp file;
  return stampOf(path, file) ? std::to_string(file.volume) + ":" + std::to_string(file.index)
                             : NativeFile::absolutePath(path);
}

std::shared_ptr<ImageChange> OpenImages::open(const std::string& image, const std::string& forPath) {
  // A second library on an image, under any of its names, takes the same
  // read, lock and pending changes: the image is known by the file itself,
  // and saved once, under the name it was opened by.
  const std::string key = fileIdentity(image);
  if (const auto held = images_[key].lock()) return held;
  auto opened = std::make_shared<ImageChange>(image, forPath);
  images_[key] = opened;
  return opened;
}

LibraryHandle::LibraryHandle(const std::string& path) : LibraryHandle(path, *std::make_unique<OpenImages>()) {}

LibraryHandle::LibraryHandle(const std::string& path, OpenImages& images) : path_(path) {
  if (const auto refusal = archiveWriteRefusal(path)) throw SaveError(*refusal);
  const auto place = imagePlaceOf(path);
  if (!place) {
    file_ = std::make_unique<LockedFile>(path);
    stamp_ = file_->stamp();
    return;
  }
  image_ = images.open(place->image, path);
  inside_ = place->inside;
  if (!image_->exists(inside_))
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(path) + "\". The disk image \"" + place->image +
                    "\" holds no file \"" + inside_ + "\".");
  bytes_ = image_->read(inside_);
  stamp_ = image_->file().stamp();
  stamp_.size = bytes_.size();
}

LibraryHandle::~LibraryHandle() = default;

std::size_t LibraryHandle::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
  if (file_) return file_->readAt(buffer, size, offset);
  if (offset >= bytes_.size()) return 0;
  const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(size, bytes_.size() - offset));
  std::copy_n(bytes_.data() + offset, got, buffer);
  return got;
}

bool LibraryHandle::waitsForRoom() const {
  return image_ != nullptr && image_->waitsForRoom(inside_);
}

bool LibraryHandle::unchanged() const {
  return file_ ? file_->unchanged() : image_->file().unchanged();
}

FileStamp LibraryHandle::fileStamp() const {
  return file_ ? file_->stamp() : image_->file().stamp();
}

bool sameLibrary(const std::string& first, const std::string& second) {
  const auto one = imagePlaceOf(first);
  const auto other = imagePlaceOf(second);
  if (!one || !other) return !one && !other && NativeFile::sameFile(first, second);
  if (!NativeFile::sameFile(one->image, other->image)) return false;
  // Each name leads to the file the writer finds for it: a name in other
  // letters finds a file stored in upper case, but where a PC tool has put
  // A.LIB and a.lib on one disk, each finds its own.
  try {
    const ImageChange disk(one->image, first);
    return disk.storedPath(one->inside) == disk.storedPath(other->inside);
  } catch (const SaveError&) {
  } catch (const ContainerError&) {
  }
  // A disk that cannot be read is refused when the library is opened.
  return sameIgnoringCase(one->inside, other->inside);
}

PreparedRewrite::~PreparedRewrite() = default;

std::unique_ptr<PreparedRewrite> prepareRewrite(LibraryHandle& library, const std::vector<RecordRun>& runs) {
  auto prepared = std::unique_ptr<PreparedRewrite>(new PreparedRewrite);
  if (library.file_) {
    prepared->file_ = prepareRewrite(*library.file_, runs);
    return prepared;
  }
  const std::string bytes = rewritten(library.path_, library.bytes_, runs);
  library.image_->replace(library.inside_, bytes, library.path_);
  // The new image is written now, so a full disk refuses before anything
  // takes its place; a later change to the same image writes it again. A
  // change that waits for room another library of the image may free is
  // judged when the image is prepared whole.
  if (library.image_->settled()) library.image_->prepare();
  return prepared;
}

void PreparedRewrite::prepare(LibraryHandle& library) {
  if (library.file_)
    file_->prepare(*library.file_);
  else
    library.image_->prepareCommit();
}

void PreparedRewrite::swapIn(LibraryHandle& library) {
  if (library.file_) {
    file_->swapIn(*library.file_);
    return;
  }
  // Two libraries on one image: the first to be put in place saves both.
  library.image_->swapIn();
}

void rewriteLibrary(LibraryHandle& library, const std::vector<RecordRun>& runs) {
  const std::unique_ptr<PreparedRewrite> replacement = prepareRewrite(library, runs);
  if (!library.unchanged()) throw SaveError(changedOnDiskMessage(library.path()));
  replacement->replace(library);
}

}  // namespace sonafex
