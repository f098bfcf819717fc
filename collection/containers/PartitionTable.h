// The partitions of an Atari hard disk or memory card, from its first sector:
// an Atari root sector (four entries, the eight more that ICD's driver adds,
// and XGM entries leading to a chain of extended root sectors), a DOS
// partition table (with its chain of extended ones), or no table at all, the
// disk being one FAT file system like a floppy. Partitions are named by the
// drive letters TOS gives them, in its order: C, D, E, ... Every number read
// is checked against the image before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ContainerFormat.h"

namespace sonafex {

struct Partition {
  /// The drive letter ("C"); empty when the disk is one file system with no
  /// table, whose files are named as a floppy's are.
  std::string letter;
  std::uint64_t offset = 0;  ///< bytes from the disk's start
  std::uint64_t size = 0;    ///< bytes, no further than the image reaches
};

/// A partition passed over: its drive letter when TOS gives it one (the
/// message is then about that drive), and what is wrong, in words that
/// name it when it has no letter ("partition 3 (LNX) ...").
struct PassedOver {
  std::string letter;
  std::string message;
};

struct PartitionMap {
  /// The partitions that hold a FAT file system, in drive-letter order.
  std::vector<Partition> partitions;
  std::vector<PassedOver> passedOver;
};

/// The partitions of disk. ContainerError, beginning "not an Atari hard-disk
/// image: ", when its first sector holds no partition table and no FAT file
/// system. Where it carries an Atari root sector and a DOS table both, the
/// table whose entries lie within the image and hold FAT file systems is
/// used; the Atari one when both do, as the Atari itself reads that one.
PartitionMap readPartitions(const ImageBytes& disk);

/// Part of an image, read as an image of its own.
class ImageSlice : public ImageBytes {
 public:
  ImageSlice(const ImageBytes& whole, std::uint64_t offset, std::uint64_t size)
      : whole_(whole), offset_(offset), size_(size) {}
  std::uint64_t size() const override { return size_; }
  void readAt(char* buffer, std::size_t size, std::uint64_t offset) const override;
  void appendTo(std::string& out, std::size_t size, std::uint64_t offset) const override;

 private:
  void check(std::size_t size, std::uint64_t offset) const;
  const ImageBytes& whole_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

}  // namespace sonafex
