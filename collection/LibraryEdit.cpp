#include "LibraryEdit.h"

#include <algorithm>
#include <cstring>

#include "ContainerWalk.h"
#include "ImageSave.h"
#include "Listings.h"
#include "NativeFile.h"
#include "RecordFile.h"

namespace sonafex {

std::string noSuchPatchMessage(const std::string& path, std::uint64_t patch, std::uint64_t records) {
  return "Cannot save \"" + NativeFile::absolutePath(path) + "\". It has no patch " + std::to_string(patch) +
         "; it holds " + std::to_string(records) + (records == 1 ? " patch." : " patches.");
}

namespace {

// A library on a disk image is small: read whole from the image, changed in
// memory, and the image saved once.
void editLibraryOnImage(const ImagePlace& place, const std::string& path, const std::vector<RecordEdit>& edits) {
  ImageChange change(place.image, path);
  if (!change.exists(place.inside))
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(path) + "\". The disk image \"" + place.image +
                    "\" holds no file \"" + place.inside + "\".");
  std::string bytes = change.read(place.inside);
  const std::uint64_t records = bytes.size() / kLibraryRecordSize;
  for (const RecordEdit& edit : edits) {
    if (edit.record >= records) throw SaveError(noSuchPatchMessage(path, edit.record + 1, records));
    bytes.replace(edit.record * kLibraryRecordSize + edit.offset, edit.bytes.size(), edit.bytes);
  }
  change.replace(place.inside, bytes, path);
  change.commit();
}

// The file at path on a disk image gets back its bytes from the same file on
// the image's backup; the image's other files stay as they are. The backup
// is only read, so one marked read-only serves as well. What the restore
// replaces is kept as a numbered backup of the image, as for a library of
// its own, unless the file holds the backup's bytes already.
// A hard disk changed in place keeps no backup of itself, but one of each
// library it changed, in a folder beside it: that file is put back.
void restoreLibraryInPlace(ImageChange& change, const ImagePlace& place, const std::string& path) {
  const bool there = change.exists(place.inside);
  std::string stored = there ? change.storedPath(place.inside) : place.inside;
  if (!there)
    for (char& c : stored)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::string backup = libraryBackupPath(place.image, stored);
  std::string bytes;
  try {
    RecordFile file(backup);
    char block[64 * 1024];
    for (std::size_t got = sizeof block; got == sizeof block;) {
      got = file.read(block, sizeof block);
      bytes.append(block, got);
      if (bytes.size() > kEntryLimit) throw SaveError("its backup holds more than any library");
    }
  } catch (const Failure&) {
    throw SaveError("Cannot restore \"" + NativeFile::absolutePath(path) + "\". It has no backup \"" +
                    NativeFile::absolutePath(backup) + "\" that can be read.");
  }
  if (!there || change.read(place.inside) != bytes) change.keepReplaced(KeepReplaced::Always);
  if (there)
    change.replace(place.inside, bytes, path);
  else
    change.create(place.inside, bytes, path);
  change.commit();
}

void restoreLibraryOnImage(const ImagePlace& place, const std::string& path) {
  {
    ImageChange change(place.image, path);
    if (change.inPlace()) {
      restoreLibraryInPlace(change, place, path);
      return;
    }
  }
  const std::string backup = backupPathFor(place.image);
  FileStamp kept;
  if (!stampOf(backup, kept))
    throw SaveError("Cannot restore \"" + NativeFile::absolutePath(path) + "\". Its disk image has no backup \"" +
                    NativeFile::absolutePath(backup) + "\".");
  const auto bytes = readFromImageFile(backup, containerKindOfPath(place.image), place.inside, path);
  if (!bytes)
    throw SaveError("Cannot restore \"" + NativeFile::absolutePath(path) + "\". The backup \"" +
                    NativeFile::absolutePath(backup) + "\" holds no file \"" + place.inside + "\".");
  ImageChange change(place.image, path);
  const bool there = change.exists(place.inside);
  if (!there || change.read(place.inside) != *bytes) change.keepReplaced(KeepReplaced::Always);
  if (there)
    change.replace(place.inside, *bytes, path);
  else
    change.create(place.inside, *bytes, path);
  change.commit();
}

}  // namespace

void editLibrary(const std::string& path, const std::vector<RecordEdit>& edits, const FileStamp* expected) {
  if (const auto refusal = archiveWriteRefusal(path)) throw SaveError(*refusal);
  if (const auto place = imagePlaceOf(path)) {
    editLibraryOnImage(*place, path, edits);
    return;
  }
  if (const auto refusal = containerEditRefusal(path)) throw SaveError(*refusal);
  LockedFile old(path);
  if (expected != nullptr && !(old.stamp() == *expected)) throw SaveError(changedOnDiskMessage(path));
  const std::uint64_t records = old.stamp().size / kLibraryRecordSize;
  for (const RecordEdit& edit : edits) {
    if (edit.record >= records) {
      throw SaveError(noSuchPatchMessage(path, edit.record + 1, records));
    }
  }
  std::vector<RecordEdit> ordered = edits;
  std::stable_sort(ordered.begin(), ordered.end(), [](const RecordEdit& a, const RecordEdit& b) {
    return a.record * kLibraryRecordSize + a.offset < b.record * kLibraryRecordSize + b.offset;
  });

  NewFile replacement(path);
  // Streamed a block at a time: a 256 MB library costs one block of memory.
  constexpr std::size_t kBlockSize = 1 << 20;
  std::string block(kBlockSize, '\0');
  auto next = ordered.begin();
  for (std::uint64_t at = 0;;) {
    const std::size_t got = old.readAt(block.data(), kBlockSize, at);
    const std::uint64_t end = at + got;
    // An edit may straddle two blocks; each part is laid where it falls.
    for (auto edit = next; edit != ordered.end(); ++edit) {
      const std::uint64_t from = edit->record * kLibraryRecordSize + edit->offset;
      if (from >= end) break;
      const std::uint64_t to = from + edit->bytes.size();
      const std::uint64_t start = std::max(from, at);
      const std::uint64_t stop = std::min(to, end);
      if (start < stop)
        std::memcpy(block.data() + (start - at), edit->bytes.data() + (start - from),
                    static_cast<std::size_t>(stop - start));
    }
    while (next != ordered.end() && next->record * kLibraryRecordSize + next->offset + next->bytes.size() <= end)
      ++next;
    replacement.write(block.data(), got);
    at = end;
    if (got < kBlockSize) break;
  }
  replacement.replace(old);
}

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

std::unique_ptr<NewFile> prepareRewrite(LockedFile& old, const std::vector<RecordRun>& runs) {
  const std::string& path = old.path();
  const std::uint64_t records = old.stamp().size / kLibraryRecordSize;
  for (const RecordRun& run : runs) {
    if (run.count > 0 && (run.first >= records || run.count > records - run.first))
      throw SaveError(noSuchPatchMessage(path, std::max(run.first, records) + 1, records));
    for (const RecordEdit& edit : run.edits)
      if (edit.record < run.first || edit.record >= run.first + run.count)
        throw SaveError(noSuchPatchMessage(path, edit.record + 1, records));
  }
  auto made = std::make_unique<NewFile>(path);
  NewFile& replacement = *made;
  std::string block;
  // Copies bytes [from, to) of the old file, in blocks so that a 256 MB
  // library costs one block of memory, with edits laid where they fall.
  const auto copy = [&](std::uint64_t from, std::uint64_t to, const std::vector<RecordEdit>& edits) {
    if (block.empty()) block.resize(kBlockSize);
    for (std::uint64_t at = from; at < to;) {
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, to - at));
      const std::size_t got = old.readAt(block.data(), wanted, at);
      if (got != wanted) throw SaveError(changedOnDiskMessage(path));
      for (const RecordEdit& edit : edits) {
        const std::uint64_t start = std::max(edit.record * kLibraryRecordSize + edit.offset, at);
        const std::uint64_t stop = std::min(edit.record * kLibraryRecordSize + edit.offset + edit.bytes.size(),
                                            std::uint64_t{at + got});
        if (start < stop)
          std::memcpy(block.data() + (start - at),
                      edit.bytes.data() + (start - edit.record * kLibraryRecordSize - edit.offset),
                      static_cast<std::size_t>(stop - start));
      }
      replacement.write(block.data(), got);
      at += got;
    }
  };
  for (const RecordRun& run : runs) {
    if (run.count == 0)
      replacement.write(run.bytes.data(), run.bytes.size());
    else
      copy(run.first * kLibraryRecordSize, (run.first + run.count) * kLibraryRecordSize, run.edits);
  }
  // The part-record stays last, whatever came before it.
  copy(records * kLibraryRecordSize, old.stamp().size, {});
  return made;
}

void rewriteLibrary(LockedFile& old, const std::vector<RecordRun>& runs,
                    const std::function<void(LockedFile&)>& beforeReplace) {
  const std::unique_ptr<NewFile> replacement = prepareRewrite(old, runs);
  if (!old.unchanged()) throw SaveError(changedOnDiskMessage(old.path()));
  if (beforeReplace) beforeReplace(old);
  replacement->replace(old);
}

void rewriteLibrary(const std::string& path, const std::vector<RecordRun>& runs, const FileStamp* expected,
                    const std::function<void(LockedFile&)>& beforeReplace) {
  LockedFile old(path);
  if (expected != nullptr && !(old.stamp() == *expected)) throw SaveError(changedOnDiskMessage(path));
  rewriteLibrary(old, runs, beforeReplace);
}

void restoreLibrary(const std::string& path) {
  if (const auto refusal = archiveWriteRefusal(path)) throw SaveError(*refusal);
  if (const auto place = imagePlaceOf(path)) {
    restoreLibraryOnImage(*place, path);
    return;
  }
  const std::string backup = backupPathFor(path);
  FileStamp kept;
  const bool hasBackup = stampOf(backup, kept);
  FileStamp there;
  if (!stampOf(path, there) && hasBackup)
    throw SaveError("Cannot restore \"" + NativeFile::absolutePath(path) + "\". There is no file by that name; its backup \"" + NativeFile::absolutePath(backup) +
                    "\" is as it was: copy it to that name to have the library back.");
  LockedFile old(path);
  if (!hasBackup)
    throw SaveError("Cannot restore \"" + NativeFile::absolutePath(path) + "\". It has no backup \"" +
                    NativeFile::absolutePath(backup) + "\".");
  NewFile replacement(path);
  // What the restore replaces is kept as a numbered backup, so a mistaken
  // restore can be undone; unless it is the backup's bytes already.
  bool same = old.stamp().size == kept.size;
  try {
    RecordFile source(backup);
    std::string block(kBlockSize, '\0');
    std::string current(same ? kBlockSize : 0, '\0');
    for (std::uint64_t at = 0;;) {
      const std::size_t got = source.read(block.data(), block.size());
      replacement.write(block.data(), got);
      if (same) same = old.readAt(current.data(), got, at) == got && current.compare(0, got, block, 0, got) == 0;
      at += got;
      if (got < block.size()) break;
    }
  } catch (const SaveError&) {
    throw;
  } catch (const Failure& failure) {
    throw SaveError("Cannot restore \"" + NativeFile::absolutePath(path) + "\". " + errorBoxText(failure.what()));
  }
  if (!old.unchanged()) throw SaveError(changedOnDiskMessage(path));
  replacement.replace(old, same ? KeepReplaced::WhenChangedElsewhere : KeepReplaced::Always);
}

}  // namespace sonafex
