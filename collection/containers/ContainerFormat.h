// What the readers of disk images and archives share: which names they take,
// the limits that keep a hostile file from costing gigabytes, and the one
// exception they throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sonafex {

enum class ContainerKind { None, StImage, MsaImage, HardDisk, Archive };

/// ".st" and ".msa" name floppy images; ".img", ".hd", ".vhd" (a fixed VHD,
/// whose footer follows the sectors), ".acsi", ".scsi" and ".ide" hard-disk
/// images, and so does a block device (a card in a reader); ".zip", ".lzh", ".lha", ".7z", ".tar",
/// ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz" and ".txz" archives (the
/// web page: ".zip" only); any letter case.
ContainerKind containerKindOfName(const std::string& name);
/// As containerKindOfName(), and a hard disk for a block device at path.
ContainerKind containerKindOfPath(const std::string& path);

/// Containers inside containers are opened this deep, the outermost counting one.
inline constexpr int kContainerDepth = 3;
/// The most a library or semantic file inside a container may hold: far past
/// any real library, and small enough that a lie costs no more than this.
inline constexpr std::uint64_t kEntryLimit = 16u << 20;
/// A hard-disk image up to this size is saved as a floppy is, whole into a
/// new file; a bigger one is changed in place under a journal.
inline constexpr std::uint64_t kCopiedHardDiskLimit = 64u << 20;
/// The most a disk image or archive inside an archive may hold, read into
/// memory; with three levels held at once a hostile nest stays within 64 MB.
inline constexpr std::uint64_t kNestedLimit = 8u << 20;

/// A container or one of its entries that cannot be read: what is wrong, in
/// words, without the path (the caller puts it in front).
class ContainerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Random access to a disk image's bytes, on disk or in memory.
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  virtual std::uint64_t size() const = 0;
  /// Exactly size bytes from offset on; ContainerError when the image ends first.
  virtual void readAt(char* buffer, std::size_t size, std::uint64_t offset) const = 0;
  /// The same bytes appended to out. This one makes the room and reads into
  /// it; an image that holds the bytes already copies them across once,
  /// without clearing the room first (a file's bytes are most of what a
  /// catalogue of disks copies).
  virtual void appendTo(std::string& out, std::size_t size, std::uint64_t offset) const;
};

class MemoryImage : public ImageBytes {
 public:
  explicit MemoryImage(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t size() const override { return bytes_.size(); }
  void readAt(char* buffer, std::size_t size, std::uint64_t offset) const override;
  void appendTo(std::string& out, std::size_t size, std::uint64_t offset) const override;

 private:
  void check(std::size_t size, std::uint64_t offset) const;
  const std::string& bytes_;
};

}  // namespace sonafex
