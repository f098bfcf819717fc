// Files changed on a FAT12 or FAT16 disk, as the Atari changes them: a
// file that grows keeps its clusters and takes free ones, lowest first; one
// that shrinks keeps its first clusters and frees its tail; every FAT copy is
// written alike; the folder entry's size, first cluster, date and time follow.
// No other byte of the disk changes: boot sector, other files, deleted and
// long-name entries, the volume label and unused sectors stay as they were.
// A damaged disk is refused whole before anything is changed, so a write can
// never spread the damage. A floppy is held in memory whole; a hard-disk
// partition is read where it lies, only as far as the change needs, and the
// blocks the change writes are held until they are asked for.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ContainerFormat.h"
#include "Fat12Volume.h"

namespace sonafex {

/// A folder entry's time and date: local time, in two-second steps.
struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};
/// Now, as the Atari's clock would stamp it.
DosStamp dosStampNow();

/// A disk that is not written because it is damaged; what() says what is
/// wrong, without the path ("its FAT copies differ ...").
class DamagedDiskError : public ContainerError {
 public:
  using ContainerError::ContainerError;
};

/// A change the disk has no room for; what() says how much is free and how
/// much the change needs, in bytes.
class DiskFullError : public ContainerError {
 public:
  DiskFullError(std::uint64_t bytesFree, std::uint64_t bytesNeeded);
  std::uint64_t bytesFree() const { return free_; }
  std::uint64_t bytesNeeded() const { return needed_; }

 private:
  std::uint64_t free_;
  std::uint64_t needed_;
};

/// A change refused for what it asks: no such file or folder, a name the
/// Atari takes not, a file that is there already, a full root folder, a file
/// the disk marks read-only.
class DiskChangeError : public ContainerError {
 public:
  using ContainerError::ContainerError;
};

/// The eleven bytes of a folder entry's name for name, lower-case letters
/// stored in upper case as the Atari desktop does; DiskChangeError with a
/// sentence saying what a disk name may hold when the Atari takes no such name.
std::string atariShortName(const std::string& name);

/// Bytes a change wrote, at their offset on the disk.
struct DiskPatch {
  std::uint64_t offset = 0;
  std::string bytes;
};

class Fat12Writer {
 public:
  /// disk: every sector in order, as an .st holds them (an .msa decoded).
  /// ContainerError when its parameter block makes no sense; DamagedDiskError
  /// when its FAT copies differ, a cluster chain loops, leaves the disk, runs
  /// into a free or bad cluster or is shared by two files or folders, a folder
  /// contains itself, a file is longer than its chain, or the image ends
  /// before its last cluster.
  explicit Fat12Writer(std::string disk);
  /// A disk read where it lies (a partition of a hard disk); it must outlive
  /// the writer. Refused as the other constructor refuses.
  explicit Fat12Writer(const ImageBytes& disk);
  Fat12Writer(const Fat12Writer&) = delete;
  Fat12Writer& operator=(const Fat12Writer&) = delete;

  /// The file at path (below the root, '/' between folders, names as a walk
  /// shows them; letter case counts only when two names differ in nothing
  /// else) holds bytes from now on. DiskChangeError when there is no such
  /// file or the disk marks it read-only, DiskFullError when the disk has no
  /// room.
  void replace(const std::string& path, std::string_view bytes, DosStamp when);
  /// A new file at path, in a folder that exists, under an 8.3 name (stored
  /// in upper case). It takes the folder's first deleted or unused entry; a
  /// full folder other than the root grows by a cluster. DiskChangeError when
  /// the folder is missing, the name is no Atari name or is taken, or the
  /// root folder is full; DiskFullError when the disk has no room.
  void create(const std::string& path, std::string_view bytes, DosStamp when);
  /// The file's bytes as they stand now; DiskChangeError when there is none.
  std::string read(const std::string& path) const;
  bool exists(const std::string& path) const;
  /// path with each folder's and the file's name as the disk stores it
  /// (a name typed in lower case is found in upper case); DiskChangeError
  /// when there is no such file.
  std::string storedPath(const std::string& path) const;

  /// The whole disk as changed: for a writer made from the disk's bytes.
  const std::string& disk() const { return owned_; }
  /// Every 512-byte block the changes so far have altered, as the disk holds
  /// it now; blocks that follow each other are one patch.
  std::vector<DiskPatch> changes() const;
  std::uint64_t bytesFree() const;
  const Fat12Layout& layout() const { return layout_; }

 private:
  struct Folder {
    bool root = true;
    std::vector<std::uint16_t> clusters;
  };
  struct Found {
    std::uint64_t entry = 0;  ///< the offset of its folder entry
    bool folder = false;
  };
  std::vector<std::uint64_t> slotsOf(const Folder& folder) const;
  std::vector<std::uint16_t> chainOf(std::uint32_t first) const;
  Folder folderAt(const std::vector<std::string>& parts, std::size_t count, const std::string& path) const;
  bool find(const Folder& folder, const std::string& name, Found& found) const;
  Found locateFile(const std::string& path) const;
  /// DiskFullError unless count clusters are free.
  void requireFree(std::size_t count) const;
  std::vector<std::uint16_t> allocate(std::size_t count);
  void resize(std::vector<std::uint16_t>& chain, std::uint64_t size);
  void writeData(const std::vector<std::uint16_t>& chain, std::string_view bytes);
  void stamp(std::uint64_t entry, const std::vector<std::uint16_t>& chain, std::uint64_t size, DosStamp when);
  void storeFat();
  void checkWhole();

  // The disk's bytes, as changed so far.
  std::string get(std::uint64_t offset, std::size_t size) const;
  unsigned byteAt(std::uint64_t at) const;
  void put(std::uint64_t offset, std::string_view bytes);
  std::uint64_t size() const;

  std::string owned_;                      // the whole disk, when it was given so
  const ImageBytes* source_ = nullptr;     // otherwise where it is read
  std::map<std::uint64_t, std::string> blocks_;  // by number: those written, as they stand now
  std::set<std::uint64_t> altered_;        // the blocks whose bytes differ from what was read
  Fat12Layout layout_;
  std::vector<std::uint16_t> fat_;  ///< by cluster number, 0 to clusters + 1
  std::uint64_t usedAtStart_ = 0;   ///< clusters in use when the disk was read
};

}  // namespace sonafex
