#include "NewDiskLibrary.h"

#include <filesystem>

#include "BlankDisk.h"
#include "ContainerWalk.h"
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
    if (c == '/' || c == '\\') c = kInsideSeparator;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const std::string path = image + kInsideSeparator + inside;
  const std::string refused = "Cannot save \"" + NativeFile::absolutePath(path) + "\". ";
  const ContainerKind kind = containerKindOfName(image);
  if (kind != ContainerKind::StImage && kind != ContainerKind::MsaImage)
    throw SaveError(refused + "A disk image's name ends in .st or .msa, which say how the disk is stored.");
  // The name is judged before a new disk is made for it.
  const std::size_t last = name.find_last_of("/\\");
  try {
    atariShortName(last == std::string::npos ? name : name.substr(last + 1));
  } catch (const DiskChangeError& refusal) {
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(image + kInsideSeparator + name) + "\". " +
                    sentence(refusal.what()));
  }
  FileStamp existing;
  const bool made = !stampOf(image, existing);
  if (made) {
    std::string disk;
    try {
      disk = blankDisk(kNewDiskKilobytes, "", randomDiskSerial(), dosStampNow());
    } catch (const DiskChangeError& refusal) {
      throw SaveError(refused + sentence(refusal.what()));
    }
    if (kind == ContainerKind::MsaImage)
      disk = encodeMsa(disk, {blankSectorsPerTrack(kNewDiskKilobytes), blankSides(kNewDiskKilobytes), 0, 79});
    NewFile file(image);
    file.write(disk.data(), disk.size());
    file.create();
    stampOf(image, existing);
  }
  try {
    model.writeLibrary(path, patches, false);
  } catch (...) {
    // The blank disk was made for this library alone; taken away only while
    // it is that disk still (a save that failed after its swap left the
    // library on it).
    FileStamp now;
    if (made && stampOf(image, now) && now == existing) {
      std::error_code ignored;
      std::filesystem::remove(pathFromUtf8(image), ignored);
    }
    throw;
  }
  return path;
}

}  // namespace sonafex
