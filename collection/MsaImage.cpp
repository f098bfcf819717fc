/*
 * Turns a packed floppy image into a plain run of sectors. decodeMsa checks the header fields
 * first, sizes the whole disk from them, then walks the stored tracks with one cursor, copying or
 * expanding each into its own slot. Input that does not add up ends in a ContainerError, so a
 * caller gets a full-size image or none.
 */
#include "MsaImage.h"

#include <cstdint>

#include "ContainerFormat.h"

namespace sonafex {

namespace {

constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kHeaderSize = 10;
// An extra-density disk has 36 sectors a track and 84 tracks at the most; this
// leaves room for odd formats while keeping a lying header cheap.
constexpr unsigned kMostSectorsPerTrack = 64;
constexpr unsigned kMostTracks = 256;

// Needs at + 1 inside the view, since operator[] does not check it. The casts to unsigned char
// keep bytes from 0x80 up from being sign-extended.
unsigned big16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

}  // namespace

bool looksLikeMsa(std::string_view bytes) {
  return bytes.size() >= 2 && big16(bytes, 0) == 0x0E0F;
}

std::string decodeMsa(std::string_view bytes) {
  if (bytes.size() < kHeaderSize)
    throw ContainerError("the file is " + std::to_string(bytes.size()) + " bytes, too short for an .msa header");
  if (!looksLikeMsa(bytes)) throw ContainerError("the file does not start with the .msa mark 0E0F");
  const unsigned sectorsPerTrack = big16(bytes, 2);
  const unsigned sides = big16(bytes, 4) + 1;
  const unsigned firstTrack = big16(bytes, 6);
  const unsigned lastTrack = big16(bytes, 8);
  if (sectorsPerTrack == 0 || sectorsPerTrack > kMostSectorsPerTrack)
    throw ContainerError("the .msa header gives " + std::to_string(sectorsPerTrack) + " sectors per track");
  if (sides > 2) throw ContainerError("the .msa header gives " + std::to_string(sides) + " sides");
  if (firstTrack > lastTrack || lastTrack >= kMostTracks)
    throw ContainerError("the .msa header gives tracks " + std::to_string(firstTrack) + " to " +
                         std::to_string(lastTrack));
  const std::size_t trackSize = std::size_t{sectorsPerTrack} * kSectorSize;
  // Sized from track 0 even when firstTrack is higher, so each slot lies at its true offset. With
  // 9 sectors, 2 sides and last track 79 that is 80 * 2 * 4608 = 737280 bytes.
  std::string image(std::size_t{lastTrack + 1} * sides * trackSize, '\0');
  std::size_t at = kHeaderSize;
  for (unsigned track = firstTrack; track <= lastTrack; ++track) {
    for (unsigned side = 0; side < sides; ++side) {
      const std::string where = "track " + std::to_string(track) + (sides > 1 ? " side " + std::to_string(side) : "");
      // at never passes bytes.size(), so the subtraction cannot wrap.
      if (bytes.size() - at < 2) throw ContainerError("the file ends before " + where + " (a truncated image)");
      const std::size_t length = big16(bytes, at);
      at += 2;
      if (bytes.size() - at < length)
        throw ContainerError(where + " says it holds " + std::to_string(length) + " bytes, past the end of the file");
      const std::string_view coded = bytes.substr(at, length);
      at += length;
      char* out = image.data() + (std::size_t{track} * sides + side) * trackSize;
      // A raw track is told by its length alone; 0xE5 is an ordinary byte in it.
      if (length == trackSize) {
        std::copy(coded.begin(), coded.end(), out);
        continue;
      }
      std::size_t made = 0;
      std::size_t k = 0;
      while (k < coded.size()) {
        if (static_cast<unsigned char>(coded[k]) != 0xE5) {
          if (made == trackSize) throw ContainerError(where + " unpacks to more than a track");
          out[made++] = coded[k++];
          continue;
        }
        // A run takes four bytes: E5 00 12 00 gives 0x1200 = 4608 zeros, a whole track of 9
        // sectors. A single 0xE5 has to be coded as a run too.
        if (coded.size() - k < 4) throw ContainerError(where + " has a run cut short by the end of its length");
        const char value = coded[k + 1];
        const std::size_t count = big16(coded, k + 2);
        k += 4;
        // Compared with the room left before filling, so out is never written past this track's
        // slot.
        if (count > trackSize - made) throw ContainerError(where + " unpacks to more than a track");
        std::fill(out + made, out + made + count, value);
        made += count;
      }
      if (made != trackSize)
        throw ContainerError(where + " unpacks to " + std::to_string(made) + " bytes, not a track of " +
                             std::to_string(trackSize));
    }
  }
  return image;
}

}  // namespace sonafex
