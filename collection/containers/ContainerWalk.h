// Disk images and archives walked like folders: the libraries (and, for
// check, semantic files) inside them, in subfolders too, in sorted order, and
// the images and archives inside archives, up to three deep. A file inside is
// named by the container's path, then its path inside, with the system's
// separator: disks/BANK1.MSA/SOUNDS/PADS.LIB. Nothing is ever written into a
// container; a library leaves one by having its patches copied out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ContainerFormat.h"
#include "InputWalk.h"

namespace sonafex {

/// The separator between a container and the path inside it, and between
/// folders inside: the system's own.
#ifdef _WIN32
inline constexpr char kInsideSeparator = '\\';
#else
inline constexpr char kInsideSeparator = '/';
#endif

class ContainerWalk {
 public:
  /// visit gets each file found with its bytes (InputFile::bytes) and the
  /// container on disk (InputFile::container); report gets whole sentences,
  /// "CONTAINER: MESSAGE" or "CONTAINER/INSIDE: MESSAGE", and the walk goes on.
  ContainerWalk(bool withSemanticFiles, InputWalk::Visit visit, InputWalk::Report report);

  /// Walks the container at path on disk (UTF-8).
  void walk(const std::string& path);

  /// Reads only what leads to wanted (a path inside a container, as a walk
  /// names it) and visits that file alone.
  void walkTo(const std::string& path, const std::string& wanted);

 private:
  enum class Role { Skip, Library, Semantic, Container };
  struct Pending;
  Role roleOf(const std::string& name) const;
  bool leadsToWanted(const std::string& shown) const;
  void walkImageFile(const std::string& path);
  void walkImage(const std::string& shown, const ImageBytes& image);
  /// Each FAT partition of a hard disk, named by its drive letter.
  void walkHardDisk(const std::string& shown, const ImageBytes& disk);
  void walkArchive(const std::string& shown, const std::string* bytes, const std::string& file);
  void found(const std::string& shown, Role role, std::string bytes);
  void openNested(const std::string& shown, std::string bytes);

  bool withSemanticFiles_;
  InputWalk::Visit visit_;
  InputWalk::Report report_;
  std::string container_;  // the outermost one, on disk
  int depth_ = 0;
  std::optional<std::string> wanted_;
  bool stopped_ = false;
};

/// Where the sentence goes that says an interrupted change of a disk image
/// was undone as the image was opened: to standard error, unless a program
/// shows it its own way.
using ImageNotice = std::function<void(const std::string&)>;
void setImageNotice(ImageNotice notice);
void noticeImageRecovery(const std::string& sentence);

/// The container on disk that path lies inside, as the path's own first
/// part; empty when it lies in no container.
std::string containerOnDisk(const std::string& path);

/// The part of a path inside a container (what follows the container),
/// separator between its parts. A part that is empty or "." (disk.st//A.LIB,
/// disk.st/./A.LIB, a folder with a slash after it) names where it stands, as
/// it does in a folder, and is left out.
std::string insidePath(std::string_view rest, char separator);

/// The bytes of a file inside a container, found again by its path; the
/// sentence of ContainerError says where and what went wrong.
std::string readContainedFile(const std::string& path);

/// Records read again from a library by its path, inside a container or not:
/// up to size bytes from offset on, fewer at its end. ContainerError, or the
/// core's failures for a library of its own.
std::size_t readLibraryAt(const std::string& path, char* buffer, std::size_t size, std::uint64_t offset);

/// Every edit of a library asks this first: the sentence that refuses it when
/// the library lies inside a disk image or an archive, or is one; nothing
/// when it may be edited.
std::optional<std::string> containerEditRefusal(const std::string& path);

}  // namespace sonafex
