/*
 * Builds a floppy image in memory from a row of a fixed size table. The label is checked before
 * the image is made, so a refused one leaves nothing half built. Boot sector fields go in first,
 * then the checksum test, which needs them all in place, then the FATs and the optional label
 * entry. The size queries read the same table, so they agree with the image.
 */
#include "BlankDisk.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string_view>

#include "LittleEndian.h"

namespace sonafex {

namespace {

// kilobytes must equal 40 * sectorsPerTrack * sides (80 tracks of 512-byte sectors): 40 * 9 * 2 =
// 720. rootEntries stays a multiple of 16, since 32-byte entries must fill whole sectors: 112 take
// 7.
struct Geometry {
  unsigned kilobytes;
  unsigned sectorsPerTrack;
  unsigned sides;
  unsigned rootEntries;
  unsigned sectorsPerFat;
  unsigned char media;
};

// 80 tracks each; 360 and 720 as the blank disks hmsa makes, 1440 as its
// high-density one, 800 the double-sided one with a tenth sector a track.
constexpr Geometry kGeometries[] = {
    {360, 9, 1, 112, 5, 0xF8},
    {720, 9, 2, 112, 5, 0xF9},
    {800, 10, 2, 112, 5, 0xF9},
    {1440, 18, 2, 224, 9, 0xF0},
};
constexpr unsigned kTracks = 80;
constexpr std::size_t kSectorSize = 512;

const Geometry& geometryOf(unsigned kilobytes) {
  for (const Geometry& geometry : kGeometries)
    if (geometry.kilobytes == kilobytes) return geometry;
  // Reached for any size not in the table, so callers ask blankDiskSize() first.
  throw std::invalid_argument("no blank disk of " + std::to_string(kilobytes) + " KB");
}

// The Atari runs a boot sector whose big-endian words add up to 0x1234.
unsigned bootSum(const std::string& disk) {
  unsigned sum = 0;
  for (std::size_t at = 0; at < kSectorSize; at += 2)
    sum += static_cast<unsigned char>(disk[at]) << 8 | static_cast<unsigned char>(disk[at + 1]);
  // Only the low 16 bits count. Byte 8 is the high half of its word, so raising it by one moves
  // this sum by 0x100, even when it wraps from 0xFF to 0.
  return sum & 0xFFFF;
}

std::string labelBytes(const std::string& label) {
  const bool fits = !label.empty() && label.size() <= 11 && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("_-!#$%&'()@^`{}~").find(c) != std::string_view::npos;
  });
  if (!fits)
    throw DiskChangeError("\"" + label +
                          "\" cannot be the label of an Atari disk: a label is 1 to 11 letters or digits, and may "
                          "also hold _ - ! # $ % & ' ( ) @ ^ ` { } ~, but no blanks, dots or other marks");
  // Short labels keep the trailing blanks: "Bass1" becomes "BASS1" and six spaces.
  std::string stored(11, ' ');
  std::transform(label.begin(), label.end(), stored.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  return stored;
}

}  // namespace

bool blankDiskSize(unsigned kilobytes) {
  return std::any_of(std::begin(kGeometries), std::end(kGeometries),
                     [&](const Geometry& geometry) { return geometry.kilobytes == kilobytes; });
}

unsigned blankSectorsPerTrack(unsigned kilobytes) {
  return geometryOf(kilobytes).sectorsPerTrack;
}

unsigned blankSides(unsigned kilobytes) {
  return geometryOf(kilobytes).sides;
}

std::uint32_t randomDiskSerial() {
  std::random_device device;
  // Masked to 24 bits, as the boot sector has three bytes for it.
  return device() & 0xFFFFFF;
}

std::string blankDisk(unsigned kilobytes, const std::string& label, std::uint32_t serial, DosStamp when) {
  const Geometry& geometry = geometryOf(kilobytes);
  const std::string storedLabel = label.empty() ? std::string() : labelBytes(label);
  const unsigned sectors = kTracks * geometry.sectorsPerTrack * geometry.sides;
  std::string disk(std::size_t{sectors} * kSectorSize, '\0');
  // A branch the Atari never takes (the sector is not executable), the
  // filler its Format writes, then the serial number.
  disk[0] = static_cast<char>(0xE9);
  std::fill_n(disk.begin() + 2, 6, 'N');
  // Low byte first: 0x123456 is stored as 56 34 12, and bits above the 24th are dropped.
  for (int k = 0; k < 3; ++k) disk[8 + k] = static_cast<char>(serial >> (8 * k) & 0xFF);
  putLittle16(disk.data() + 0x0B, kSectorSize);
  disk[0x0D] = 2;  // sectors per cluster
  putLittle16(disk.data() + 0x0E, 1);  // reserved sectors: the boot sector
  disk[0x10] = 2;  // FATs
  putLittle16(disk.data() + 0x11, geometry.rootEntries);
  putLittle16(disk.data() + 0x13, sectors);
  disk[0x15] = static_cast<char>(geometry.media);
  putLittle16(disk.data() + 0x16, geometry.sectorsPerFat);
  putLittle16(disk.data() + 0x18, geometry.sectorsPerTrack);
  putLittle16(disk.data() + 0x1A, geometry.sides);
  // A serial that happens to make the sector executable is changed by one.
  while (bootSum(disk) == 0x1234) disk[8] = static_cast<char>(disk[8] + 1);

  for (unsigned fat = 0; fat < 2; ++fat) {
    // The boot sector is sector 0, so with 5 sectors per FAT the copies start at sectors 1 and 6.
    const std::size_t at = kSectorSize * (1 + fat * geometry.sectorsPerFat);
    // These three bytes fill the reserved 12-bit entries 0 and 1; the zeros after them mark every
    // cluster free.
    disk[at] = static_cast<char>(geometry.media);
    disk[at + 1] = static_cast<char>(0xFF);
    disk[at + 2] = static_cast<char>(0xFF);
  }
  if (!storedLabel.empty()) {
    // The root folder follows both FATs: sector 11 with 5 sectors each, 19 with 9.
    const std::size_t root = kSectorSize * (1 + 2 * geometry.sectorsPerFat);
    std::copy(storedLabel.begin(), storedLabel.end(), disk.begin() + root);
    // Attribute 0x08 marks a volume label, not a file; its start cluster and size stay 0.
    disk[root + 11] = 0x08;
    putLittle16(disk.data() + root + 22, when.time);
    putLittle16(disk.data() + root + 24, when.date);
  }
  return disk;
}

}  // namespace sonafex
