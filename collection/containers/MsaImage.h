// The .msa floppy image: a 10-byte big-endian header (0x0E0F, sectors per
// track, sides minus one, first and last track), then each track with a
// 2-byte length, raw when the length is a whole track, otherwise run-length
// coded (0xE5, the byte, a 2-byte count).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ContainerFormat.h"

namespace sonafex {

/// The disk's sectors in order, as an .st image holds them, decoded a track
/// at a time as they are read: a catalogue needs only the tracks of the boot
/// sector, the FAT, the folders and the libraries. Tracks before the first
/// one stored are blank.
class MsaImage : public ImageBytes {
 public:
  /// bytes must outlive the image. ContainerError when the header makes no
  /// sense, a track runs past the file, or the disk would be larger than any
  /// floppy.
  explicit MsaImage(std::string_view bytes);
  std::uint64_t size() const override { return size_; }
  /// Where the last stored track ends in the file: what follows belongs to
  /// no track.
  std::size_t tracksEnd() const { return tracksEnd_; }
  /// ContainerError too when a track read unpacks to more or less than a track.
  void readAt(char* buffer, std::size_t size, std::uint64_t offset) const override;
  void appendTo(std::string& out, std::size_t size, std::uint64_t offset) const override;

 private:
  /// Calls take(track bytes, count) for each stretch of size bytes from offset on.
  template <typename Take>
  void stretches(std::size_t size, std::uint64_t offset, Take take) const;
  const std::string& track(std::size_t index) const;

  std::string_view bytes_;
  std::size_t trackSize_ = 0;
  unsigned sides_ = 1;
  std::uint64_t size_ = 0;
  std::size_t tracksEnd_ = 0;
  std::vector<std::string_view> coded_;  // by track and side; empty before the first stored
  mutable std::vector<std::string> decoded_;
  mutable std::vector<bool> done_;
};

/// The whole disk at once.
std::string decodeMsa(std::string_view bytes);

}  // namespace sonafex
