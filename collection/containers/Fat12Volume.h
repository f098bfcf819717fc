// The FAT file system of an Atari floppy image (.st, or an .msa once decoded)
// or of a hard-disk partition: FAT12, or FAT16 where there are more clusters
// than twelve bits number, with the logical sectors of 512 to 8,192 bytes that
// Atari partitions use. The boot sector's parameter block is the truth,
// checked for sense (Atari boot sectors start with a 68000 branch and need not
// carry the 0x55AA mark); every cluster number and length read from the image
// is checked before it is used, so a damaged disk is a message, never a crash
// or a hang.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ContainerFormat.h"

namespace sonafex {

/// Where the parts of a FAT12 or FAT16 disk lie, from its boot sector's parameter
/// block, checked for sense: what the reader and the writer both go by.
struct Fat12Layout {
  std::uint32_t bytesPerSector = 0;
  std::uint32_t sectorsPerCluster = 0;
  std::uint32_t fats = 0;
  std::uint32_t sectorsPerFat = 0;
  std::uint32_t rootEntries = 0;
  std::uint64_t fatOffset = 0;   ///< of the first FAT
  std::uint64_t rootOffset = 0;
  std::uint64_t dataOffset = 0;
  std::uint32_t clusters = 0;  ///< data clusters, numbered 2 to clusters + 1
  bool fat16 = false;          ///< as the count of clusters decides, the way every FAT reader does

  /// A link this high or higher ends a chain; one less marks a bad cluster.
  std::uint32_t firstEndMark() const { return fat16 ? 0xFFF8 : 0xFF8; }
  std::uint32_t badMark() const { return fat16 ? 0xFFF7 : 0xFF7; }

  std::uint64_t clusterSize() const { return std::uint64_t{sectorsPerCluster} * bytesPerSector; }
  std::uint64_t fatSize() const { return std::uint64_t{sectorsPerFat} * bytesPerSector; }
  std::uint64_t clusterOffset(std::uint32_t cluster) const { return dataOffset + (cluster - 2) * clusterSize(); }
};

/// ContainerError when the parameter block makes no sense or the image is
/// too short to hold the FATs and the root folder.
Fat12Layout readFat12Layout(const ImageBytes& image);

/// The link of cluster in a FAT's bytes: twelve bits a cluster or sixteen.
std::uint32_t fatLink(const Fat12Layout& layout, const char* fat, std::uint32_t cluster);

/// A folder entry's 8.3 name as the Atari showed it: the blanks that pad each
/// part dropped, bytes past ASCII in the Atari's own characters (UTF-8).
std::string fat12EntryName(const char* entry);

struct Fat12File {
  std::string path;  ///< below the root, '/' between folders, the 8.3 names as stored
  std::uint32_t size = 0;
  std::uint16_t firstCluster = 0;
};

class Fat12Volume {
 public:
  /// Reads the boot sector and the first FAT; ContainerError when the
  /// parameter block makes no sense or the image is too short to hold them.
  explicit Fat12Volume(const ImageBytes& image);

  /// A problem met in one file or folder: its path below the root, and what.
  using Report = std::function<void(const std::string& inside, const std::string& message)>;
  /// Calls visit for every file of every folder, entries sorted by name and
  /// folders entered where they stand, like a folder walk. Deleted entries,
  /// volume labels and the long-name entries a PC adds are passed over.
  void walk(const std::function<void(const Fat12File&)>& visit, const Report& report) const;

  /// The file's bytes, following its cluster chain only as far as its size
  /// needs; ContainerError when the chain loops, leaves the disk or ends first.
  std::string read(const Fat12File& file) const;

 private:
  struct Entry {
    std::string name;
    std::uint32_t size;
    std::uint16_t firstCluster;
    bool folder;
  };
  std::uint32_t next(std::uint32_t cluster) const;
  /// The clusters of a chain, at most limit of them; ContainerError on a loop or a bad link.
  std::vector<std::uint16_t> chain(std::uint32_t first, std::uint64_t limit) const;
  /// used: the clusters of the folders read so far; a folder that shares one
  /// is refused, so no cluster is read as a folder twice.
  std::vector<Entry> readFolder(std::uint32_t firstCluster, bool root, std::vector<bool>& used) const;

  const ImageBytes& image_;
  Fat12Layout layout_;
  std::string fat_;
  // What read() has read so far: files that share clusters could otherwise
  // make a small image cost its size many thousand times over.
  mutable std::uint64_t filesRead_ = 0;
};

}  // namespace sonafex
