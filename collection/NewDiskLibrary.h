// New Library on Disk, as both collection windows offer it: the patches
// chosen written as a new library on a disk image, an existing one or one
// made for them as a blank disk, ready for a floppy emulator's stick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CollectionModel.h"
#include "ImageSave.h"

namespace sonafex {

/// The size, in KB, of the blank disk made when the image named does not exist.
inline constexpr unsigned kNewDiskKilobytes = 720;

/// Writes the patches (in this order, pending edits included) as a new
/// library named name (an 8.3 name; '/' or '\' between folders that exist on
/// the disk) on the disk image at image: an existing .st or .msa, or, when
/// there is no such file, a blank disk of kNewDiskKilobytes made first.
/// Returns the new library's path. SaveError (a whole sentence) when refused,
/// the name in the words `build` uses: NewNameRefused when only the name is
/// at fault, so that another may be asked for. A new disk is written once,
/// with the library on it, and gets no backup; nothing is made when refused.
std::string writeLibraryOnDisk(CollectionModel& model, const std::string& image, const std::string& name,
                               const std::vector<std::uint32_t>& patches);

}  // namespace sonafex
