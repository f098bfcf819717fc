/*
 * Codes a whole disk back into .msa bytes, and takes from an existing .msa what that needs besides
 * the sectors: its geometry and whatever follows its last track. Both readers build an MsaImage
 * first, so its ContainerError stops them before a header field is used. encodeMsa then writes the
 * header and goes through the tracks in order, keeping the run-length form from codeTrack only
 * where it is shorter.
 */
#include "MsaWriter.h"

#include <algorithm>
#include <stdexcept>

#include "MsaImage.h"

namespace sonafex {

namespace {

constexpr std::size_t kSectorSize = 512;
constexpr unsigned char kRunMark = 0xE5;
// A run is coded as four bytes, so shorter ones stay as they are; the mark
// itself is always coded as a run, or it would read as one.
constexpr std::size_t kShortestRun = 5;

unsigned big16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

void putBig16(std::string& out, std::size_t value) {
  out += static_cast<char>(value >> 8 & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

// Five zero bytes become E5 00 00 05, while four stay as they are; a lone E5 grows to E5 E5 00 01.
// Once the result is as long as the track it may be unfinished, so the caller must compare sizes
// before using it.
std::string codeTrack(std::string_view track) {
  std::string coded;
  std::size_t k = 0;
  while (k < track.size()) {
    std::size_t run = 1;
    while (k + run < track.size() && track[k + run] == track[k]) ++run;
    if (run >= kShortestRun || static_cast<unsigned char>(track[k]) == kRunMark) {
      coded += static_cast<char>(kRunMark);
      coded += track[k];
      putBig16(coded, run);
    } else {
      coded.append(track.substr(k, run));
    }
    k += run;
    // A track that codes no shorter is stored raw; no need to go on.
    if (coded.size() >= track.size()) break;
  }
  return coded;
}

}  // namespace

MsaGeometry msaGeometryOf(std::string_view msa) {
  const MsaImage check(msa);  // refuses a header that makes no sense
  MsaGeometry geometry;
  geometry.sectorsPerTrack = big16(msa, 2);
  geometry.sides = big16(msa, 4) + 1;
  geometry.firstTrack = big16(msa, 6);
  geometry.lastTrack = big16(msa, 8);
  return geometry;
}

std::string_view msaTrailer(std::string_view msa) {
  return msa.substr(MsaImage(msa).tracksEnd());
}

std::string encodeMsa(std::string_view disk, MsaGeometry geometry, std::string_view trailer) {
  const std::size_t trackSize = std::size_t{geometry.sectorsPerTrack} * kSectorSize;
  const std::size_t tracks = std::size_t{geometry.lastTrack + 1} * geometry.sides;
  if (disk.size() != tracks * trackSize)
    throw std::invalid_argument("the disk is " + std::to_string(disk.size()) + " bytes, not the " +
                                std::to_string(tracks * trackSize) + " of its .msa geometry");
  unsigned firstTrack = geometry.firstTrack;
  const std::string_view before = disk.substr(0, std::size_t{firstTrack} * geometry.sides * trackSize);
  // Data in the tracks the header would leave out forces storing from track 0, since a reader
  // gives tracks before the first stored one as blank.
  if (std::any_of(before.begin(), before.end(), [](char byte) { return byte != 0; })) firstTrack = 0;

  std::string msa;
  putBig16(msa, 0x0E0F);
  putBig16(msa, geometry.sectorsPerTrack);
  putBig16(msa, geometry.sides - 1);
  putBig16(msa, firstTrack);
  putBig16(msa, geometry.lastTrack);
  // The index counts track and side together: with two sides and first track 1 it starts at 2.
  for (std::size_t index = std::size_t{firstTrack} * geometry.sides; index < tracks; ++index) {
    const std::string_view track = disk.substr(index * trackSize, trackSize);
    const std::string coded = codeTrack(track);
    if (coded.size() < track.size()) {
      putBig16(msa, coded.size());
      msa += coded;
    } else {
      putBig16(msa, track.size());
      msa.append(track);
    }
  }
  msa.append(trailer);
  return msa;
}

}  // namespace sonafex
