// Changing some bytes of a library in place, through the safe save: the rest
// of every record, the other records and a trailing part-record stay byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SafeSave.h"

namespace sonafex {

/// New bytes for part of one record.
struct RecordEdit {
  std::uint64_t record;  ///< 0-based
  std::uint32_t offset;  ///< into the record
  std::string bytes;
};

/// Writes the library at path again with edits applied. expected: the stamp
/// the library had when it was read, or nullptr when it is read here; the
/// save is refused when the file is not that file any more. SaveError when
/// refused or failed, with the library, its backup and its folder as they were.
void editLibrary(const std::string& path, const std::vector<RecordEdit>& edits, const FileStamp* expected);

/// A piece of a library's new content: a run of its own records as they are
/// on disk, with edits laid over them (record counted from the library's
/// start), or whole records given as bytes (count 0).
struct RecordRun {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::string bytes;
  std::vector<RecordEdit> edits;
};

/// Writes the library held by old anew: the runs one after another, then its
/// trailing part-record, if any, byte for byte. beforeReplace reads what must
/// outlive the old bytes, just before the new file takes their place.
/// SaveError when refused or failed, with the library, its backup and its
/// folder as they were.
void rewriteLibrary(LockedFile& old, const std::vector<RecordRun>& runs,
                    const std::function<void(LockedFile&)>& beforeReplace = {});
/// The first half of rewriteLibrary(): the new content written beside the
/// library, not yet in its place, so that a move between two libraries makes
/// both new files (where a full disk shows) before either takes its place.
/// The library is put in place by replace(old) after a check of old.unchanged().
std::unique_ptr<NewFile> prepareRewrite(LockedFile& old, const std::vector<RecordRun>& runs);
/// As above, opening the library at path; expected as for editLibrary().
void rewriteLibrary(const std::string& path, const std::vector<RecordRun>& runs, const FileStamp* expected,
                    const std::function<void(LockedFile&)>& beforeReplace = {});

/// The library at path becomes the bytes of its backup again, through the
/// same safe save; the backup stays. SaveError when there is none.
void restoreLibrary(const std::string& path);

/// The sentence of a save refused because a library holds too few patches.
std::string noSuchPatchMessage(const std::string& path, std::uint64_t patch, std::uint64_t records);

/// The sentence of a save refused because the file changed after it was read.
std::string changedOnDiskMessage(const std::string& path);

}  // namespace sonafex
