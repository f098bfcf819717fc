// The .msa floppy image: a 10-byte big-endian header (0x0E0F, sectors per
// track, sides minus one, first and last track), then each track with a
// 2-byte length, raw when the length is a whole track, otherwise run-length
// coded (0xE5, the byte, a 2-byte count).
#pragma once

#include <string>
#include <string_view>

namespace sonafex {

/// True when bytes start with the .msa header's mark.
bool looksLikeMsa(std::string_view bytes);

/// The disk's sectors in order, as an .st image holds them; tracks before the
/// first one stored are blank. ContainerError when the header makes no sense,
/// a track runs past its length or past the file, or the disk would be larger
/// than any floppy.
std::string decodeMsa(std::string_view bytes);

}  // namespace sonafex
