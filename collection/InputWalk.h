// Turns the PATHs of a collection action into the files to read, one at a
// time and in a stable order: a file stands for itself, a folder for every
// library (and, for check, semantic file) below it, in sorted order; a disk
// image or an archive, given or met, is walked like a folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ContainerFormat.h"

namespace sonafex {

enum class InputKind { Library, Semantic };

struct InputFile {
  std::string path;  ///< UTF-8, as given or joined from the given folder
  InputKind kind;
  /// A file inside a disk image or an archive comes with its bytes, read as
  /// the walk passed it; a file of its own is read from path.
  std::shared_ptr<const std::string> bytes = nullptr;
  /// The image or archive on disk that holds it; empty for a file of its own.
  std::string container = std::string();
};

/// A path as UTF-8 text, and back; the program keeps paths as UTF-8 strings.
std::string utf8Path(const std::filesystem::path& path);
std::filesystem::path pathFromUtf8(const std::string& text);

/// A ".sem" name in any letter case names a semantic file, anything else a library.
InputKind kindOfName(const std::string& name);

class InputWalk {
 public:
  using Visit = std::function<void(const InputFile&)>;
  /// Gets a whole sentence naming the folder and saying the OS's words.
  using Report = std::function<void(const std::string&)>;

  /// withSemanticFiles: folders also yield their *.sem files.
  InputWalk(bool withSemanticFiles, Visit visit, Report report);

  /// Visits every file of paths in order. Folders are searched for *.lib (any
  /// letter case) with their entries sorted by name; links to files are read,
  /// links to folders are not followed, so a loop of links cannot trap the walk.
  /// Anything else under a library's name (a pipe, a device) is visited, for
  /// its reader to refuse.
  void walk(const std::vector<std::string>& paths);

  /// True when a folder walk reads a file of this name.
  static bool findsName(const std::string& name, bool withSemanticFiles);

  /// A disk image on disk (.st, .msa) met by the walk goes to image instead of
  /// being walked here: its caller walks it with a ContainerWalk of its own,
  /// on another thread if it likes, and keeps its files in their place.
  using Image = std::function<void(const std::string&)>;
  void handImagesTo(Image image) { image_ = std::move(image); }

 private:
  void walkFolder(const std::filesystem::path& root);
  /// A file the walk meets or is given: a library or semantic file is
  /// visited, a disk image or an archive walked.
  void visitFile(const std::string& path, ContainerKind kind);
  /// True when a folder walk takes a file of this name: what findsName says,
  /// and disk images and archives.
  bool takesName(const std::string& name) const;

  bool withSemanticFiles_;
  Visit visit_;
  Report report_;
  Image image_;
};

}  // namespace sonafex
