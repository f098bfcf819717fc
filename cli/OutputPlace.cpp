#include "OutputPlace.h"

#include <filesystem>

#include "ContainerFormat.h"
#include "ContainerWalk.h"
#include "Fat12Writer.h"
#include "ImageSave.h"
#include "InputWalk.h"
#include "NativeFile.h"

namespace sonafex {

namespace fs = std::filesystem;

namespace {

std::string containerWord(const std::string& name) {
  return containerKindOfName(name) == ContainerKind::Archive ? "an archive" : "a disk image";
}

// What Sonafex takes a file of this name for, if anything.
std::string readAs(const std::string& name) {
  if (containerKindOfName(name) != ContainerKind::None) return containerWord(name);
  if (InputWalk::findsName(name, false)) return "a library";
  if (InputWalk::findsName(name, true)) return "a semantic file";
  return {};
}

}  // namespace

std::optional<std::string> insideContainerRefusal(const std::string& path) {
  const std::string container = containerOnDisk(path);
  if (container.empty()) return std::nullopt;
  return "Cannot save \"" + NativeFile::absolutePath(path) + "\". \"" + NativeFile::absolutePath(container) +
         "\" is " + containerWord(container) +
         ", not a folder; Sonafex writes no file into a disk image or an archive.";
}

std::optional<std::string> readableNameRefusal(const std::string& path) {
  const fs::path given = pathFromUtf8(path);
  std::string kind = readAs(utf8Path(given.filename()));
  std::string leadsTo;
  std::error_code failed;
  // A link is judged by what it leads to: the save writes there.
  if (kind.empty() && fs::is_symlink(fs::symlink_status(given, failed))) {
    const fs::path real = fs::weakly_canonical(given, failed);
    if (!failed) {
      kind = readAs(utf8Path(real.filename()));
      if (!kind.empty()) leadsTo = " leads to \"" + utf8Path(real) + "\", which";
    }
  }
  if (kind.empty()) return std::nullopt;
  return "the output file \"" + path + "\"" + leadsTo + " has the name of " + kind +
         ", and Sonafex would read the text written there as one; give it another name";
}

std::optional<std::string> libraryNameRefusal(const std::string& path) {
  const auto place = imagePlaceOf(path);
  if (!place) return std::nullopt;
  const std::string name = place->inside.substr(place->inside.rfind('/') + 1);
  if (InputWalk::findsName(name, false)) return std::nullopt;
  try {
    atariShortName(name);
  } catch (const DiskChangeError&) {
    return std::nullopt;
  }
  // The disk keeps the name in capitals, and so does the file selector.
  std::string shown = name.substr(0, name.find('.')) + ".LIB";
  for (char& c : shown)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return "Cannot save \"" + NativeFile::absolutePath(path) +
         "\". The Atari's file selector shows a library only when its name ends in .LIB, so it would never show \"" +
         name + "\"; name it \"" + shown + "\".";
}

std::optional<std::string> missingImageRefusal(const std::string& path) {
  const fs::path whole = pathFromUtf8(path);
  fs::path prefix;
  for (const fs::path& part : whole) {
    prefix /= part;
    // A drive ("Z:") is no file to look for: only what lies below a root is.
    if (!prefix.has_relative_path() || prefix == whole) continue;
    std::error_code failed;
    const bool there = fs::exists(prefix, failed);
    if (failed) return std::nullopt;  // the save says what stands in the way
    if (there) continue;
    const std::string image = utf8Path(prefix);
    const ContainerKind kind = containerKindOfName(image);
    if (kind == ContainerKind::HardDisk)
      return "Cannot save \"" + NativeFile::absolutePath(path) + "\". There is no hard-disk image \"" + image +
             "\"; Sonafex makes none: partition and format one on the Atari, or with parted and mkfs.fat -A.";
    if (kind != ContainerKind::StImage && kind != ContainerKind::MsaImage) return std::nullopt;
    // Quoted so that the command can be copied as it stands, in a shell or a Command Prompt.
    const std::string typed = image.find(' ') == std::string::npos ? image : "\"" + image + "\"";
    return "Cannot save \"" + NativeFile::absolutePath(path) + "\". There is no disk image \"" + image +
           "\"; 'sonafex-list format " + typed + "' makes a blank one.";
  }
  return std::nullopt;
}

}  // namespace sonafex
