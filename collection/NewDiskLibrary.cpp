#include "NewDiskLibrary.h"

#include <algorithm>

#include "BlankDisk.h"
#include "ContainerWalk.h"
#include "ImageSave.h"
#include "InputWalk.h"
#include "MsaWriter.h"
#include "NativeFile.h"

namespace sonafex {

namespace {

std::string sentence(std::string clause) {
  if (!clause.empty() && clause[0] >= 'a' && clause[0] <= 'z') clause[0] = static_cast<char>(clause[0] - 'a' + 'A');
  return clause + ".";
}

}  // namespace

std::string writeLibraryOnDisk(CollectionModel& model, const std::string& image, const std::string& name,
                               const std::vector<std::uint32_t>& patches) {
  // As the disk will hold it: lower-case letters are stored in upper case.
  std::string inside = name;
  for (char& c : inside) {
    if (c == '\\') c = '/';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string shown = inside;
  std::replace(shown.begin(), shown.end(), '/', kInsideSeparator);
  const std::string path = image + kInsideSeparator + shown;
  const std::string refused = "Cannot save \"" + NativeFile::absolutePath(path) + "\". ";
  const ContainerKind kind = containerKindOfPath(image);
  if (kind != ContainerKind::StImage && kind != ContainerKind::MsaImage && kind != ContainerKind::HardDisk)
    throw SaveError(refused +
                    "A disk image's name ends in .st or .msa, which say how the disk is stored, or in .img, .hd, "
                    ".vhd, .acsi, .scsi or .ide for a hard disk, with its drive letter after it (card.img/C/NEW.LIB).");
  // The name is judged before a new disk is made for it.
  const std::size_t last = name.find_last_of("/\\");
  try {
    atariShortName(last == std::string::npos ? name : name.substr(last + 1));
  } catch (const DiskChangeError& refusal) {
    throw newNameRefusal(image + kInsideSeparator + name, refusal);
  }
  FileStamp existing;
  if (stampOf(image, existing) || kind == ContainerKind::HardDisk) {
    // A hard disk is never made here: its save names one that is missing.
    model.writeLibrary(path, patches, false);
    return path;
  }
  // A new disk is made with the library on it and written once: no blank
  // disk is ever on view, nor kept as a backup of what this made.
  std::string records;
  try {
    records = model.copyPatches(patches).records;
  } catch (const Failure& failure) {
    throw SaveError(refused + failure.what());
  }
  std::string disk;
  try {
    disk = blankDisk(kNewDiskKilobytes, "", randomDiskSerial(), dosStampNow());
  } catch (const DiskChangeError& refusal) {
    throw SaveError(refused + sentence(refusal.what()));
  }
  disk = diskWithNewFile(std::move(disk), inside, records, image, path);
  if (kind == ContainerKind::MsaImage)
    disk = encodeMsa(disk, {blankSectorsPerTrack(kNewDiskKilobytes), blankSides(kNewDiskKilobytes), 0, 79});
  NewFile file(image);
  file.write(disk.data(), disk.size());
  file.create();
  return path;
}

}  // namespace sonafex
