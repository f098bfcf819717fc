// A .zip of whole files stored as they are: what the page offers when a save
// changed more than one library. Libraries are small and barely compress, and
// a stored entry is read by every unzip there is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sonafex {

struct StoredZipEntry {
  std::string path;  ///< '/' between folders, no leading '/'
  std::string bytes;
};

/// The whole archive. Failure when an entry or the archive is past what a zip
/// without its 64-bit extension holds.
std::string storedZip(const std::vector<StoredZipEntry>& entries);

/// The CRC-32 a zip entry carries.
std::uint32_t zipCrc32(const std::string& bytes);

}  // namespace sonafex
