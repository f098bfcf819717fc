/*
 * Reads a disk image packed track by track and gives back its plain sectors. The constructor
 * checks the header and walks the track lengths once, noting where each track's coded bytes lie
 * but unpacking none. A read goes through stretches(), which cuts the range at track borders and
 * asks track() for each piece; track() unpacks on first use and keeps the result. Damage inside a
 * track therefore shows only when that track is read, as a ContainerError.
 */
#include "MsaImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sonafex {

namespace {

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kHeaderSize = 10;
// An extra-density disk has 36 sectors a track and no disk more than 86
// tracks; a lying header costs no more than this.
constexpr unsigned kMostSectorsPerTrack = 64;
constexpr unsigned kMostTracks = 86;

// High byte first. Nothing is checked here: the caller must know that at + 1 lies inside bytes.
unsigned big16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

// Tracks are numbered with the sides interleaved: on two sides, index 5 is track 2 side 1.
std::string placeOf(std::size_t index, unsigned sides) {
  return "track " + std::to_string(index / sides) + (sides > 1 ? " side " + std::to_string(index % sides) : "");
}

}  // namespace

MsaImage::MsaImage(std::string_view bytes) : bytes_(bytes) {
  if (bytes.size() < kHeaderSize)
    throw ContainerError("the file is " + std::to_string(bytes.size()) + " bytes, too short for an .msa header");
  if (big16(bytes, 0) != 0x0E0F) throw ContainerError("the file does not start with the .msa mark 0E0F");
  const unsigned sectorsPerTrack = big16(bytes, 2);
  sides_ = big16(bytes, 4) + 1;
  const unsigned firstTrack = big16(bytes, 6);
  const unsigned lastTrack = big16(bytes, 8);
  if (sectorsPerTrack == 0 || sectorsPerTrack > kMostSectorsPerTrack)
    throw ContainerError("the .msa header gives " + std::to_string(sectorsPerTrack) + " sectors per track");
  if (sides_ > 2) throw ContainerError("the .msa header gives " + std::to_string(sides_) + " sides");
  if (firstTrack > lastTrack || lastTrack >= kMostTracks)
    throw ContainerError("the .msa header gives tracks " + std::to_string(firstTrack) + " to " +
                         std::to_string(lastTrack));
  trackSize_ = std::size_t{sectorsPerTrack} * kSectorSize;
  // With 9 sectors, two sides and tracks 0 to 79 this makes 160 tracks of 4608 bytes, 737280 in
  // all.
  const std::size_t tracks = std::size_t{lastTrack + 1} * sides_;
  size_ = std::uint64_t{tracks} * trackSize_;
  coded_.resize(tracks);
  decoded_.resize(tracks);
  done_.resize(tracks);
  std::size_t at = kHeaderSize;
  // Tracks before firstTrack keep a null view, which track() turns into zeros, so offsets still
  // count from track 0.
  for (std::size_t index = std::size_t{firstTrack} * sides_; index < tracks; ++index) {
    // at never passes the end of bytes, so this subtraction cannot wrap.
    if (bytes.size() - at < 2)
      throw ContainerError("the file ends before " + placeOf(index, sides_) + " (a truncated image)");
    const std::size_t length = big16(bytes, at);
    at += 2;
    if (bytes.size() - at < length)
      throw ContainerError(placeOf(index, sides_) + " says it holds " + std::to_string(length) +
                           " bytes, past the end of the file");
    coded_[index] = bytes.substr(at, length);
    at += length;
  }
  // Bytes after the last track are not refused; this marks where they would begin.
  tracksEnd_ = at;
}

const std::string& MsaImage::track(std::size_t index) const {
  // The vectors keep their size after the constructor, so a reference handed out earlier stays
  // good while other tracks are unpacked.
  if (done_[index]) return decoded_[index];
  std::string& out = decoded_[index];
  const std::string_view coded = coded_[index];
  // Named only when something is wrong: most tracks are not.
  const auto where = [&] { return placeOf(index, sides_); };
  // A length equal to the track size means plain bytes, where E5 has no special meaning. A stored
  // length of 0 is not a null view: it unpacks to nothing and is refused below.
  if (coded.data() == nullptr || coded.size() == trackSize_) {
    out = coded.data() == nullptr ? std::string(trackSize_, '\0') : std::string(coded);
  } else {
    out.reserve(trackSize_);
    std::size_t k = 0;
    while (k < coded.size()) {
      if (static_cast<unsigned char>(coded[k]) != 0xE5) {
        // Patches are mostly bytes of their own: the stretch up to the next
        // run goes over at once.
        const void* run = std::memchr(coded.data() + k, 0xE5, coded.size() - k);
        const std::size_t end = run == nullptr ? coded.size() : static_cast<std::size_t>(
                                                                    static_cast<const char*>(run) - coded.data());
        if (end - k > trackSize_ - out.size()) throw ContainerError(where() + " unpacks to more than a track");
        out.append(coded.data() + k, end - k);
        k = end;
        continue;
      }
      if (coded.size() - k < 4) throw ContainerError(where() + " has a run cut short by the end of its length");
      // A run is E5, the byte, then a 16-bit count: E5 00 12 00 gives 4608 zeros. A single E5 of
      // data must be coded as a run too.
      const std::size_t count = big16(coded, k + 2);
      if (count > trackSize_ - out.size()) throw ContainerError(where() + " unpacks to more than a track");
      out.append(count, coded[k + 1]);
      k += 4;
    }
    if (out.size() != trackSize_)
      throw ContainerError(where() + " unpacks to " + std::to_string(out.size()) + " bytes, not a track of " +
                           std::to_string(trackSize_));
  }
  done_[index] = true;
  return out;
}

template <typename Take>
void MsaImage::stretches(std::size_t size, std::uint64_t offset, Take take) const {
  // offset is compared first so that size_ - offset cannot wrap.
  if (offset > size_ || size_ - offset < size)
    throw ContainerError("the image ends at byte " + std::to_string(size_) + ", before byte " +
                         std::to_string(offset + size) + " that it needs (a truncated image)");
  while (size > 0) {
    const std::size_t index = static_cast<std::size_t>(offset / trackSize_);
    const std::size_t within = static_cast<std::size_t>(offset % trackSize_);
    // With tracks of 4608 bytes, 512 bytes at offset 4400 come as 208 from track index 0 and 304
    // from index 1.
    const std::size_t count = std::min(size, trackSize_ - within);
    take(track(index).data() + within, count);
    offset += count;
    size -= count;
  }
}

// When a later track is damaged, the pieces before it are already in buffer.
void MsaImage::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  stretches(size, offset, [&](const char* bytes, std::size_t count) {
    std::memcpy(buffer, bytes, count);
    buffer += count;
  });
}

void MsaImage::appendTo(std::string& out, std::size_t size, std::uint64_t offset) const {
  stretches(size, offset, [&](const char* bytes, std::size_t count) { out.append(bytes, count); });
}

// Reads every track, so damage anywhere in them throws and no partial disk is returned.
std::string decodeMsa(std::string_view bytes) {
  const MsaImage image(bytes);
  std::string disk(image.size(), '\0');
  image.readAt(disk.data(), disk.size(), 0);
  return disk;
}

}  // namespace sonafex
