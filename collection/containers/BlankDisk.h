// A new blank floppy, as the Atari's own Format makes it: a boot sector that
// does not boot, with a serial number of its own and the parameter block of
// the size chosen, two empty FATs, an empty root folder, every other byte 0.
#pragma once

#include <cstdint>
#include <string>

#include "Fat12Writer.h"

namespace sonafex {

/// The sizes a blank disk may have, in KB: single- and double-sided 80 tracks
/// of 9 sectors (360, 720), of 10 sectors (800) and high density (1440).
bool blankDiskSize(unsigned kilobytes);

/// The sectors of a blank disk of that size (blankDiskSize() must take it),
/// with the volume label (up to 11 letters, digits or the marks a disk name
/// may hold, stored in upper case) when one is given, stamped when.
/// DiskChangeError with a sentence saying what a label may hold.
std::string blankDisk(unsigned kilobytes, const std::string& label, std::uint32_t serial, DosStamp when);

/// The sectors per track and the sides of that size, for an .msa of it.
unsigned blankSectorsPerTrack(unsigned kilobytes);
unsigned blankSides(unsigned kilobytes);

/// A serial number for a new disk, drawn at random.
std::uint32_t randomDiskSerial();

}  // namespace sonafex
