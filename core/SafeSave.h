// Saving a file without ever truncating the only copy: the new bytes go to a
// new file beside it, which is flushed to the disk and then swapped in by one
// atomic rename. A crash at any moment leaves the old file whole or the new
// one whole. The OS calls live in posix/ and win32/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Failures.h"
#include "NativeFile.h"

namespace sonafex {

namespace inplace {
class OpenFile;
}

/// A save that could not be made; what() is a whole sentence for the user.
/// The file, its backup and its folder are as they were before the save.
class SaveError : public Failure {
 public:
  explicit SaveError(const std::string& message) : Failure(message) {}
};

/// A save whose new file took the library's place, but whose folder the disk
/// did not confirm as written: the change was made and may not last.
class UnconfirmedSave : public SaveError {
 public:
  explicit UnconfirmedSave(const std::string& message) : SaveError(message) {}
};

/// When a save keeps the bytes it replaces as a numbered backup
/// (NAME.1.bak, NAME.2.bak, ...) besides the NAME.bak of the oldest original.
enum class KeepReplaced {
  /// When they may be no Sonafex save's: another program changed the library
  /// since Sonafex last saved it, or that cannot be told.
  WhenChangedElsewhere,
  /// Always, as a restore does: it throws away what a save made.
  Always,
};

/// The sentence of a save refused because the file changed after it was read.
inline std::string changedOnDiskMessage(const std::string& path) {
  return "Cannot save \"" + NativeFile::absolutePath(path) +
         "\". It changed on disk after it was read; open it again to edit it.";
}

/// The sentence of a save refused because the path names a pipe, a device or
/// the like, which a save would replace by a file.
std::string notRegularFileMessage(const std::string& path);

/// The stamp of the file at path now; nothing when it cannot be read.
bool stampOf(const std::string& path, FileStamp& stamp);

/// The points of a save at which tests stop the process, to show that each
/// leaves the old or the new file whole.
enum class SaveStep { NewFileMade, NewFileWritten, NewFileSynced, BackupMade, Swapped, FolderSynced };
using SaveStepHook = void (*)(SaveStep);
/// For tests only: called at each step of every save in this process.
void setSaveStepHook(SaveStepHook hook);

/// A file opened for an edit, held against other Sonafex edits of it until
/// it is closed or replaced. A second edit waits for the first as long as
/// the first goes on writing (and a few seconds more), then works on what the
/// first one saved. Where the file system has no locks, the edit goes on
/// without one. Only a regular file is opened.
class LockedFile {
 public:
  /// What the edit does to the file.
  enum class Use {
    /// Reads it and puts a new file in its place (NewFile): the file is opened for reading.
    Replace,
    /// Changes its bytes where they lie (writeInPlace): opened for reading and writing.
    /// A disk or card itself (a block device) is refused without being opened.
    ChangeInPlace,
  };
  /// SaveError when the file cannot be opened or stays held by another edit.
  explicit LockedFile(const std::string& path, Use use = Use::Replace);
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();

  const std::string& path() const { return path_; }
  const FileStamp& stamp() const { return stamp_; }
  /// Up to size bytes from offset; fewer only at the end. SaveError on a refused read.
  std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset);
  /// False when the file was written, or another file put under its name,
  /// since it was opened.
  bool unchanged() const;

 private:
  friend class NewFile;
  friend class inplace::OpenFile;
  std::string path_;
  std::intptr_t handle_;
  FileStamp stamp_;
  unsigned permissions_ = 0;
  Use use_ = Use::Replace;
};

/// A new file in the folder of a target path, under a name no folder walk
/// takes for a library; removed again unless it was put in place. A target
/// reached through a symbolic link is the link's target, in its own folder.
class NewFile {
 public:
  explicit NewFile(const std::string& targetPath);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile();

  void write(const char* data, std::size_t size);
  /// Makes old's bytes the library's original in NAME.bak (unless a backup is
  /// there already: it keeps the oldest original; SaveError when something
  /// else is in its place), then, as its last step, checks that old is
  /// unchanged on disk and puts this file in old's place with old's owner,
  /// group, extended attributes and permission bits, and syncs the folder.
  /// prepare() and swapIn() one after the other.
  void replace(LockedFile& old, KeepReplaced keep = KeepReplaced::WhenChangedElsewhere) {
    prepare(old, keep);
    swapIn(old);
  }
  /// Everything of replace() that leaves the library as it is: old's access
  /// onto this file, this file flushed, the backups made and flushed.
  /// SaveError leaves the library, its backups and the folder as they were
  /// (the backups made here go again when this object goes unplaced).
  void prepare(LockedFile& old, KeepReplaced keep = KeepReplaced::WhenChangedElsewhere);
  /// The rest: the last look at old, the swap and the folder's flush.
  /// SaveError before the swap leaves everything as it was; UnconfirmedSave
  /// after it says the swap was made but not confirmed by the disk.
  void swapIn(LockedFile& old);
  /// Puts this file at its target path, which must not exist (SaveError when
  /// it does, leaving it untouched).
  void create();
  /// Puts this file at its target path, replacing what is there with no
  /// backup: for an output that every run makes again.
  void put();

 private:
  void flush();
  bool keepBytesOf(LockedFile& old, const std::string& path);
  /// Writes all of old's bytes into this file (for a backup that is a copy).
  void copyBytesOf(LockedFile& old);
  /// Keeps old's bytes as the first free numbered backup from number on;
  /// false when a hundred numbers in a row are taken.
  bool keepNumberedBackup(LockedFile& old, unsigned number);
  std::string target_;
  std::string path_;
  std::intptr_t handle_;
  bool placed_ = false;
  bool prepared_ = false;
  std::vector<std::string> backupsMade_;
};

/// The name of the backup kept beside a library: "bank.lib" gives "bank.lib.bak".
std::string backupPathFor(const std::string& path);
/// The name of a numbered backup: "bank.lib" and 2 give "bank.lib.2.bak".
std::string numberedBackupPathFor(const std::string& path, unsigned number);

}  // namespace sonafex
