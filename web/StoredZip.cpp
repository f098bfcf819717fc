/*
 * Builds the archive in one pass over the entries, growing two strings side by side: the local
 * headers with their data, and the central directory, which repeats each header's fields and adds
 * the offset where it starts. The directory and the end record follow the last entry, since only
 * then are their offset and size settled.
 */
#include "StoredZip.h"

#include <array>
#include <cstdint>
#include <limits>

#include "Failures.h"

namespace sonafex {

namespace {

void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

// Low half first, so 0x04034B50 goes out as the bytes 50 4B 03 04.
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// 1980-01-01 00:00, the earliest time a zip can state: the page knows no
// better time for a file it made, and a fixed one keeps the bytes repeatable.
constexpr unsigned kDosTime = 0;
// Years since 1980 from bit 9, the month from bit 5, then the day. Month and day count from 1, so
// this comes to 33, not 0.
constexpr unsigned kDosDate = (0 << 9) | (1 << 5) | 1;
// Bit 11: the names are UTF-8.
constexpr unsigned kUtf8Names = 1u << 11;

}  // namespace

std::uint32_t zipCrc32(const std::string& bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> made{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string storedZip(const std::vector<StoredZipEntry>& entries) {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  // The end record counts entries in 16 bits, and 0xFFFF there points to the 64-bit extension, so
  // 65534 entries are the most.
  if (entries.size() >= 0xFFFF) throw Failure("Too many files for one zip.");
  std::string out;
  std::string directory;
  for (const StoredZipEntry& entry : entries) {
    // Checked before the casts below, which would silently cut a larger value.
    if (entry.bytes.size() >= kLimit || entry.path.size() >= 0xFFFF || out.size() >= kLimit)
      throw Failure("\"" + entry.path + "\" is too large for a zip.");
    const std::uint32_t crc = zipCrc32(entry.bytes);
    const auto size = static_cast<std::uint32_t>(entry.bytes.size());
    // Taken before the header is appended, as the directory must point at the header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034B50);
    put16(out, 20);  // version needed: 2.0
    put16(out, kUtf8Names);
    put16(out, 0);  // stored
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    // Compressed and original size, equal because the data is stored.
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<unsigned>(entry.path.size()));
    put16(out, 0);
    out += entry.path;
    out += entry.bytes;

    put32(directory, 0x02014B50);
    put16(directory, 20);  // made by: MS-DOS, 2.0
    put16(directory, 20);
    put16(directory, kUtf8Names);
    put16(directory, 0);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<unsigned>(entry.path.size()));
    put16(directory, 0);  // extra
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.path;
  }
  // Also catches a last entry that took the data past the limit, which the loop checks only before
  // appending.
  if (out.size() + directory.size() >= kLimit) throw Failure("The changed libraries are too large for one zip.");
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk, then in all: the same for a one-part archive.
  put16(out, static_cast<unsigned>(entries.size()));
  put16(out, static_cast<unsigned>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

}  // namespace sonafex
