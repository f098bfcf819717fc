// An .msa coded again after its disk was changed: the geometry of its header
// kept, each track run-length coded where that is shorter and raw otherwise,
// so that other .msa readers (the emulators, hmsa) decode the same sectors.
#pragma once

#include <string>
#include <string_view>

namespace sonafex {

/// What an .msa's header says of its disk.
struct MsaGeometry {
  unsigned sectorsPerTrack = 9;
  unsigned sides = 2;
  unsigned firstTrack = 0;
  unsigned lastTrack = 79;
};

/// The geometry of the .msa whose bytes these are; ContainerError when its
/// header makes no sense (as MsaImage reads it).
MsaGeometry msaGeometryOf(std::string_view msa);

/// The bytes an .msa holds after its last track, which no reader of its
/// disk sees (a tool's note, a copy cut or padded): kept when it is coded
/// again. ContainerError as msaGeometryOf.
std::string_view msaTrailer(std::string_view msa);

/// disk (every sector in order, as decodeMsa() gives it) coded as an .msa of
/// that geometry, then trailer. Tracks before the first one stored stay out
/// while they are blank. std::invalid_argument when disk is not the size the
/// geometry gives.
std::string encodeMsa(std::string_view disk, MsaGeometry geometry, std::string_view trailer = {});

}  // namespace sonafex
