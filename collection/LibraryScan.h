// Reading a library front to back in large blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "InputWalk.h"
#include "Listings.h"
#include "RecordFile.h"

namespace sonafex {

/// What reading a library found besides its records.
struct LibraryScan {
  std::uint64_t records = 0;
  std::uint64_t ignoredBytes = 0;  ///< after the last whole record
};

/// The bytes of a record that make its sound: everything but the name and
/// the eight category numbers.
inline constexpr std::size_t kSoundOffset = kLibraryNameSize;
inline constexpr std::size_t kSoundSize = kLibrarySemanticsOffset - kLibraryNameSize;

/// Reads a library front to back in large blocks, calling onRecord(number,
/// record) for each whole 256-byte record, number 1-based. Failures are the
/// core's: EFOpenError, EInOutError.
template <typename OnRecord>
LibraryScan scanLibrary(const std::string& path, OnRecord&& onRecord) {
  constexpr std::size_t kRecordsPerRead = 256;
  RecordFile file(path);
  constexpr std::size_t kBlockSize = kRecordsPerRead * kLibraryRecordSize;
  // Left uninitialised: every byte used is read first. (Not make_unique_for_overwrite,
  // which the web build's standard library lacks.)
  const std::unique_ptr<char[]> block(new char[kBlockSize]);
  LibraryScan scan;
  for (;;) {
    const std::size_t got = file.read(block.get(), kBlockSize);
    for (std::size_t at = 0; at + kLibraryRecordSize <= got; at += kLibraryRecordSize)
      onRecord(++scan.records, block.get() + at);
    if (got < kBlockSize) {
      scan.ignoredBytes = got % kLibraryRecordSize;
      return scan;
    }
  }
}

/// scanLibrary() for a file a walk found: from the bytes it came with when it
/// lies inside a disk image or an archive, else from its path.
template <typename OnRecord>
LibraryScan scanLibrary(const InputFile& file, OnRecord&& onRecord) {
  if (!file.bytes) return scanLibrary(file.path, onRecord);
  const std::string& bytes = *file.bytes;
  LibraryScan scan;
  std::size_t at = 0;
  for (; at + kLibraryRecordSize <= bytes.size(); at += kLibraryRecordSize) onRecord(++scan.records, bytes.data() + at);
  scan.ignoredBytes = bytes.size() - at;
  return scan;
}

}  // namespace sonafex
