#include "LibraryEdit.h"

#include <algorithm>
#include <cstring>

#include "ContainerWalk.h"
#include "Listings.h"
#include "NativeFile.h"

namespace sonafex {

std::string changedOnDiskMessage(const std::string& path) {
  return "Cannot save \"" + NativeFile::absolutePath(path) +
         "\". It changed on disk after it was read; open it again to edit it.";
}

void editLibrary(const std::string& path, const std::vector<RecordEdit>& edits, const FileStamp* expected) {
  if (const auto refusal = containerEditRefusal(path)) throw SaveError(*refusal);
  LockedFile old(path);
  if (expected != nullptr && !(old.stamp() == *expected)) throw SaveError(changedOnDiskMessage(path));
  const std::uint64_t records = old.stamp().size / kLibraryRecordSize;
  for (const RecordEdit& edit : edits) {
    if (edit.record >= records) {
      throw SaveError("Cannot save \"" + NativeFile::absolutePath(path) + "\". It has no patch " +
                      std::to_string(edit.record + 1) + "; it holds " + std::to_string(records) +
                      (records == 1 ? " patch." : " patches."));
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
  if (!old.unchanged()) throw SaveError(changedOnDiskMessage(path));
  replacement.replace(old);
}

}  // namespace sonafex
