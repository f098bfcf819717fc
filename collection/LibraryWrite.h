// One way to write a library's new bytes to where the library lives: a file
// of its own, through the safe save of that file, or a file on a disk image,
// through the safe save of the image. Libraries opened on one image through
// one OpenImages share one read of it, so that libraries changed together on
// a disk are one write of the image.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LibraryEdit.h"

namespace sonafex {

class ImageChange;

/// The disk images held by one save, by their absolute path. It belongs to
/// that save alone: two saves (on two threads, say) never share an image's
/// pending changes. It holds no image: one is let go with its last library.
class OpenImages {
 public:
  std::shared_ptr<ImageChange> open(const std::string& image, const std::string& forPath);

 private:
  std::map<std::string, std::weak_ptr<ImageChange>> images_;
};

/// A library opened to be written anew, held against other Sonafex edits
/// (for a library on a disk image, its image is held).
class LibraryHandle {
 public:
  /// SaveError (a whole sentence) when it cannot be opened; a library in an
  /// archive is refused with words that say to copy the image out first.
  /// A library on an image shares the image's read and pending changes with
  /// the others opened through images while any of them is held.
  LibraryHandle(const std::string& path, OpenImages& images);
  /// A library whose image is shared with no other.
  explicit LibraryHandle(const std::string& path);
  LibraryHandle(const LibraryHandle&) = delete;
  LibraryHandle& operator=(const LibraryHandle&) = delete;
  ~LibraryHandle();

  const std::string& path() const { return path_; }
  /// Its size is the library's; the rest tells the file (or image) apart.
  const FileStamp& stamp() const { return stamp_; }
  std::size_t readAt(char* buffer, std::size_t size, std::uint64_t offset);
  /// False when the file, or the image, was written since it was opened.
  bool unchanged() const;
  /// The file on disk as it was opened: the library's own, or its image.
  FileStamp fileStamp() const;
  bool onImage() const { return image_ != nullptr; }
  /// True while its new bytes wait for room that another library of its
  /// image may free (see ImageChange::replace()).
  bool waitsForRoom() const;
  /// True when both lie on one image, whose one write carries both changes.
  bool sharesImageWith(const LibraryHandle& other) const { return image_ != nullptr && image_ == other.image_; }

 private:
  friend class PreparedRewrite;
  friend std::unique_ptr<class PreparedRewrite> prepareRewrite(LibraryHandle&, const std::vector<RecordRun>&);
  std::string path_;
  std::unique_ptr<LockedFile> file_;
  std::shared_ptr<ImageChange> image_;
  std::string inside_;
  std::string bytes_;  // a library on an image, as read
  FileStamp stamp_;
};

/// What tells a file apart whatever name leads to it: its device and inode
/// (volume and index), or its absolute path where those cannot be read.
std::string fileIdentity(const std::string& path);

/// True when the two paths name one library (on one image, one file there).
bool sameLibrary(const std::string& first, const std::string& second);

/// A library's new content made beside it, not yet in its place.
class PreparedRewrite {
 public:
  ~PreparedRewrite();
  /// Puts it in the library's place (for a library on an image, saves the
  /// image with every change made to it so far, once): prepare(), then swapIn().
  void replace(LibraryHandle& library) {
    prepare(library);
    swapIn(library);
  }
  /// As NewFile::prepare(): all but the swap, the library left as it is.
  void prepare(LibraryHandle& library);
  /// As NewFile::swapIn(): the swap and the folder's flush.
  void swapIn(LibraryHandle& library);

 private:
  friend std::unique_ptr<PreparedRewrite> prepareRewrite(LibraryHandle&, const std::vector<RecordRun>&);
  std::unique_ptr<NewFile> file_;
};

/// As prepareRewrite() of a LockedFile, for a library wherever it lives.
std::unique_ptr<PreparedRewrite> prepareRewrite(LibraryHandle& library, const std::vector<RecordRun>& runs);
/// As rewriteLibrary() of a LockedFile, for a library wherever it lives.
void rewriteLibrary(LibraryHandle& library, const std::vector<RecordRun>& runs);

}  // namespace sonafex
