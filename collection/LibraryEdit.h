// Changing some bytes of a library in place, through the safe save: the rest
// of every record, the other records and a trailing part-record stay byte for byte.
#pragma once

#include <cstdint>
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
/// refused or failed, with the library, its backup and its folder as they were;
/// refused with containerEditRefusal()'s words for a library inside a disk
/// image or an archive.
void editLibrary(const std::string& path, const std::vector<RecordEdit>& edits, const FileStamp* expected);

/// The sentence of a save refused because the file changed after it was read.
std::string changedOnDiskMessage(const std::string& path);

}  // namespace sonafex
