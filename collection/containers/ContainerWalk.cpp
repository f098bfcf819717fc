#include "ContainerWalk.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <functional>
#include <filesystem>
#include <map>
#include <system_error>

#include "ArchiveStream.h"
#include "Charset.h"
#include "CollectionSource.h"
#include "Failures.h"
#include "Fat12Volume.h"
#include "MsaImage.h"
#include "InPlaceWrite.h"
#include "NativeFile.h"
#include "PartitionTable.h"
#include "RecordFile.h"

namespace sonafex {

namespace fs = std::filesystem;

namespace {

bool endsWithIgnoringCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char want, char have) { return want == (have >= 'A' && have <= 'Z' ? have + 32 : have); });
}

// Entries of an archive read straight through, held back until their turn
// comes so that they are listed in sorted order.
constexpr std::uint64_t kHeldBackLimit = 4u << 20;

// A name inside a container is whatever bytes its maker chose: it is shown
// with stand-ins for control characters and for bytes that are not UTF-8, so
// no row, message or window ever carries a terminal's escape or a line end
// out of an archive.
std::string insidePath(const std::string& shown, const std::string& inner) {
  std::string path = shown;
  path += kInsideSeparator;
  for (const char c : visibleText(inner)) path += c == '/' ? kInsideSeparator : c;
  return path;
}

// A .st image on disk is read where its sectors lie: the boot sector, the
// FAT, the folders and the clusters of the files wanted, not the empty
// sectors. They lie close together on a disk written front to back, so each
// read the system is asked for takes a window of them: a read from the page
// cache costs far more in the call than in the copy of a few sectors more.
class FileImage : public ImageBytes {
 public:
  explicit FileImage(const std::string& path, NativeFile::Access access = NativeFile::Access::ReadRecords)
      : file_(path, access) {
    FileStamp stamp;
    if (file_.stamp(stamp)) size_ = stamp.size;
  }
  std::uint64_t size() const override { return size_; }
  void readAt(char* buffer, std::size_t size, std::uint64_t offset) const override {
    if (size == 0) return;
    if (!inWindow(size, offset)) {
      // A file's clusters past the window go straight into place; a window
      // is for the small reads (boot sector, FAT, folders) and what follows them.
      if (size >= kStraight) {
        readFromFile(buffer, size, offset);
        return;
      }
      fill(offset, windowFrom(offset, size));
    }
    std::memcpy(buffer, window_.get() + (offset - windowAt_), size);
  }
  // A file's clusters past the window become the window, just as many of
  // them: read there and appended, they are copied once, where reading them
  // in place would clear the room for them first.
  void appendTo(std::string& out, std::size_t size, std::uint64_t offset) const override {
    if (size == 0) return;
    if (!inWindow(size, offset)) {
      if (size > kWindow) {
        ImageBytes::appendTo(out, size, offset);
        return;
      }
      fill(offset, size >= kStraight ? size : windowFrom(offset, size));
    }
    out.append(window_.get() + (offset - windowAt_), size);
  }

 private:
  static constexpr std::size_t kWindow = 64 * 1024;
  static constexpr std::size_t kStraight = 4 * 1024;
  bool inWindow(std::size_t size, std::uint64_t offset) const {
    return offset >= windowAt_ && offset - windowAt_ <= windowSize_ && windowAt_ + windowSize_ - offset >= size;
  }
  // A whole window from offset on for a small read, or what the image has left.
  std::uint64_t windowFrom(std::uint64_t offset, std::size_t size) const {
    return std::max<std::uint64_t>(size, std::min<std::uint64_t>(kWindow, size_ > offset ? size_ - offset : 0));
  }
  // The window anew: wanted bytes (at most kWindow) from offset on.
  void fill(std::uint64_t offset, std::uint64_t wanted) const {
    // Left uninitialised: every byte used is read first. (Not
    // make_unique_for_overwrite, which the web build's standard library lacks.)
    if (!window_) window_.reset(new char[kWindow]);
    windowAt_ = offset;
    windowSize_ = 0;
    readFromFile(window_.get(), static_cast<std::size_t>(wanted), offset);
    windowSize_ = static_cast<std::size_t>(wanted);
  }
  void readFromFile(char* buffer, std::size_t size, std::uint64_t offset) const {
    if (file_.readAt(buffer, size, offset) != size)
      throw ContainerError("the image ends before byte " + std::to_string(offset + size) +
                           " that it needs (a truncated image)");
  }

  mutable RecordFile file_;
  std::uint64_t size_ = 0;
  mutable std::unique_ptr<char[]> window_;
  mutable std::uint64_t windowAt_ = 0;
  mutable std::size_t windowSize_ = 0;
};

std::string readWholeFile(const std::string& path, std::uint64_t limit) {
  RecordFile file(path);
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const std::size_t got = file.read(block, sizeof block);
    if (bytes.size() + got > limit)
      throw ContainerError("the file holds more than the " + std::to_string(limit >> 20) +
                           " MB of any floppy image Sonafex reads");
    bytes.append(block, got);
    if (got < sizeof block) return bytes;
  }
}

}  // namespace

std::string cleanArchivePath(const std::string& name) {
  std::string clean;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t slash = name.find_first_of("/\\", from);
    if (slash == std::string::npos) slash = name.size();
    const std::string part = name.substr(from, slash - from);
    if (!part.empty() && part != "." && part != "..") {
      if (!clean.empty()) clean += '/';
      clean += part;
    }
    from = slash + 1;
  }
  return clean;
}

bool unsafeArchivePath(const std::string& name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return true;
  // A drive, "C:" or "C:\", is a place outside the archive on Windows.
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return true;
  std::size_t from = 0;
  while (from <= name.size()) {
    std::size_t slash = name.find_first_of("/\\", from);
    if (slash == std::string::npos) slash = name.size();
    if (name.compare(from, slash - from, "..") == 0) return true;
    from = slash + 1;
  }
  return false;
}

ContainerKind containerKindOfName(const std::string& name) {
  if (endsWithIgnoringCase(name, ".st")) return ContainerKind::StImage;
  if (endsWithIgnoringCase(name, ".msa")) return ContainerKind::MsaImage;
  for (const std::string_view suffix : {".img", ".hd", ".vhd", ".acsi", ".scsi", ".ide"})
    if (endsWithIgnoringCase(name, suffix)) return ContainerKind::HardDisk;
#if defined(SONAFEX_ZIP_ONLY)
  // The web page's own reader knows only .zip; other archives are files it
  // does not take.
  if (endsWithIgnoringCase(name, ".zip")) return ContainerKind::Archive;
#else
  for (const std::string_view suffix :
       {".zip", ".lzh", ".lha", ".7z", ".tar", ".tar.gz", ".tgz", ".tar.bz2", ".tbz2", ".tar.xz", ".txz"})
    if (endsWithIgnoringCase(name, suffix)) return ContainerKind::Archive;
#endif
  return ContainerKind::None;
}

ContainerKind containerKindOfPath(const std::string& path) {
  const ContainerKind kind = containerKindOfName(path);
  if (kind != ContainerKind::None) return kind;
  std::error_code failed;
  return fs::is_block_file(pathFromUtf8(path), failed) ? ContainerKind::HardDisk : ContainerKind::None;
}

ContainerWalk::ContainerWalk(bool withSemanticFiles, InputWalk::Visit visit, InputWalk::Report report)
    : withSemanticFiles_(withSemanticFiles), visit_(std::move(visit)), report_(std::move(report)) {}

ContainerWalk::Role ContainerWalk::roleOf(const std::string& name) const {
  if (endsWithIgnoringCase(name, ".lib")) return Role::Library;
  if (withSemanticFiles_ && endsWithIgnoringCase(name, ".sem")) return Role::Semantic;
  if (containerKindOfName(name) != ContainerKind::None) return Role::Container;
  return Role::Skip;
}

bool ContainerWalk::leadsToWanted(const std::string& shown) const {
  if (stopped_) return false;
  if (!wanted_) return true;
  return *wanted_ == shown || (wanted_->size() > shown.size() && wanted_->starts_with(shown) &&
                               (*wanted_)[shown.size()] == kInsideSeparator);
}

void ContainerWalk::walk(const std::string& path) {
  container_ = path;
  depth_ = 1;
  const ContainerKind kind = containerKindOfPath(path);
  try {
    // An image found with a journal beside it was cut off midway through a
    // change: it is put back as it was before anything is read from it.
    if (kind != ContainerKind::Archive) {
      const JournalRecovery recovery = recoverImageJournal(path);
      if (recovery.outcome != JournalRecovery::Outcome::None) noticeImageRecovery(recovery.sentence);
    }
    if (kind == ContainerKind::StImage) {
      walkImageFile(path);
    } else if (kind == ContainerKind::HardDisk) {
      const FileImage image(path, NativeFile::Access::ReadDisk);
      walkHardDisk(path, image);
    } else if (kind == ContainerKind::MsaImage) {
      const std::string bytes = readWholeFile(path, kNestedLimit);
      walkImage(path, MsaImage(bytes));
    } else {
      walkArchive(path, nullptr, path);
    }
  } catch (const ContainerError& error) {
    report_(path + ": " + error.what());
  } catch (const SaveError& error) {
    report_(error.what());  // the journal's words, a whole sentence about the image
  } catch (const Failure& failure) {
    report_(readFailureSentence(path, failure));
  }
}

void ContainerWalk::walkTo(const std::string& path, const std::string& wanted) {
  // Named as a walk shows it, or by its raw bytes.
  wanted_ = wanted.starts_with(path)
                ? path + visibleText(insidePath(std::string_view(wanted).substr(path.size()), kInsideSeparator))
                : wanted;
  walk(path);
}

std::string insidePath(std::string_view rest, char separator) {
  std::string inside;
  while (!rest.empty()) {
    std::size_t end = rest.find_first_of(std::string{'/', kInsideSeparator});
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view part = rest.substr(0, end);
    if (!part.empty() && part != ".") (inside += separator) += part;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return inside;
}

void ContainerWalk::walkImageFile(const std::string& path) {
  FileImage image(path);
  walkImage(path, image);
}

void ContainerWalk::walkImage(const std::string& shown, const ImageBytes& image) {
  const Fat12Volume volume(image);
  volume.walk(
      [&](const Fat12File& file) {
        const Role role = roleOf(file.path.substr(file.path.rfind('/') + 1));
        const std::string path = insidePath(shown, file.path);
        if (role == Role::Skip || !leadsToWanted(path)) return;
        std::string bytes;
        try {
          bytes = volume.read(file);
        } catch (const ContainerError& error) {
          report_(path + ": " + error.what());
          return;
        }
        found(path, role, std::move(bytes));
      },
      [&](const std::string& inside, const std::string& message) {
        const std::string path = insidePath(shown, inside);
        if (leadsToWanted(path) || !wanted_) report_(path + ": " + message);
      });
}

void ContainerWalk::walkHardDisk(const std::string& shown, const ImageBytes& disk) {
  const PartitionMap map = readPartitions(disk);
  for (const PassedOver& passed : map.passedOver)
    if (!wanted_) report_(passed.letter.empty() ? shown + ": " + passed.message
                                               : shown + kInsideSeparator + passed.letter + ": " + passed.message);
  for (const Partition& partition : map.partitions) {
    // A disk with no table is one file system, named as a floppy's files are.
    const std::string drive = partition.letter.empty() ? shown : shown + kInsideSeparator + partition.letter;
    if (!leadsToWanted(drive)) continue;
    try {
      walkImage(drive, ImageSlice(disk, partition.offset, partition.size));
    } catch (const ContainerError& error) {
      report_(drive + ": " + error.what());
    }
  }
}

struct ContainerWalk::Pending {
  std::string inner;
  std::size_t index;        // its place in the archive's own order
  std::int64_t position;    // for a direct read
  std::int64_t size;        // as its header says; -1 when it does not
  bool encrypted;
  Role role;
};

void ContainerWalk::walkArchive(const std::string& shown, const std::string* bytes, const std::string& file) {
  const auto open = [&] {
    return bytes != nullptr ? ArchiveStream::openMemory(*bytes, shown) : ArchiveStream::openFile(file);
  };
  // The headers first (a zip's central directory), to learn the names and sort them.
  std::unique_ptr<ArchiveStream> stream = open();
  std::vector<Pending> pending;
  {
    ArchiveEntry entry;
    std::size_t index = 0;
    try {
      while (stream->next(entry)) {
        const std::size_t at = index++;
        if (entry.nameUnreadable) {
          if (!wanted_)
            report_(shown + ": entry " + std::to_string(at + 1) +
                    " has a name that cannot be read, and Sonafex leaves it out");
          continue;
        }
        if (!entry.regularFile) continue;
        const std::string clean = cleanArchivePath(entry.stored);
        if (clean.empty() || roleOf(clean.substr(clean.rfind('/') + 1)) == Role::Skip) continue;
        // Shown as stored, "z.zip/../X.LIB" would name a file outside the
        // archive on any command line, and read without its ".." it would
        // pass for another entry: it is named and left out.
        if (unsafeArchivePath(entry.stored)) {
          if (!wanted_)
            report_(shown + ": the entry \"" + entry.stored +
                    "\" has a path that leads out of the archive, and Sonafex leaves it out");
          continue;
        }
        if (!leadsToWanted(insidePath(shown, clean))) continue;
        pending.push_back({clean, at, entry.position, entry.size, entry.encrypted,
                           roleOf(clean.substr(clean.rfind('/') + 1))});
      }
    } catch (const ContainerError& error) {
      // What came before the damage is still listed.
      if (!wanted_) report_(shown + ": " + error.what());
    }
  }
  // Sorted as a folder is: part by part, so '/' goes before any other byte.
  std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
    return std::lexicographical_compare(a.inner.begin(), a.inner.end(), b.inner.begin(), b.inner.end(),
                                        [](char x, char y) {
                                          const int left = x == '/' ? -1 : static_cast<unsigned char>(x);
                                          const int right = y == '/' ? -1 : static_cast<unsigned char>(y);
                                          return left < right;
                                        });
  });
  // Two entries under one name (a tar appended to, a zip written twice): the
  // last in the archive is read, as an extraction would leave it, and the
  // name is reported so that no entry goes unread unsaid.
  {
    std::vector<Pending> unique;
    unique.reserve(pending.size());
    for (std::size_t from = 0; from < pending.size();) {
      std::size_t to = from + 1;
      while (to < pending.size() && pending[to].inner == pending[from].inner) ++to;
      if (to - from > 1)
        report_(insidePath(shown, pending[from].inner) + ": the archive holds " + std::to_string(to - from) +
                " entries of this name, and Sonafex reads only the last of them");
      unique.push_back(std::move(pending[to - 1]));
      from = to;
    }
    pending = std::move(unique);
  }

  struct Read {
    std::string bytes;
    std::optional<std::string> error;
  };
  const auto readEntry = [](const Pending& entry, const std::function<std::string(std::uint64_t)>& read) {
    Read result;
    const std::uint64_t limit = entry.role == Role::Container ? kNestedLimit : kEntryLimit;
    if (entry.encrypted) {
      result.error = "the entry is encrypted, and Sonafex reads no encrypted entries";
    } else if (entry.size >= 0 && static_cast<std::uint64_t>(entry.size) > limit) {
      result.error = "the entry says it holds " + std::to_string(entry.size) + " bytes, more than the " +
                     std::to_string(limit >> 20) + " MB Sonafex reads from an archive";
    } else {
      try {
        result.bytes = read(limit);
      } catch (const ContainerError& error) {
        result.error = error.what();
      }
    }
    return result;
  };
  const auto deliver = [&](std::size_t which, Read read) {
    const std::string path = insidePath(shown, pending[which].inner);
    if (read.error)
      report_(path + ": " + *read.error);
    else
      found(path, pending[which].role, std::move(read.bytes));
  };

  // A zip, a tar or an LHA archive: each entry straight from where it lies.
  if (stream->direct()) {
    for (std::size_t which = 0; which < pending.size() && !stopped_; ++which)
      deliver(which, readEntry(pending[which], [&](std::uint64_t limit) {
                return stream->readAt(pending[which].position, limit);
              }));
    return;
  }

  // A compressed tar or a 7z is read straight through once more. Entries met
  // before their turn are held back, if the headers show that all of them
  // fit at once; otherwise the archive's own order is kept, since any other
  // order would cost a reading of the archive for every few entries.
  std::vector<std::pair<std::size_t, std::size_t>> turnOfIndex;  // in the archive's order
  turnOfIndex.reserve(pending.size());
  for (std::size_t turn = 0; turn < pending.size(); ++turn) turnOfIndex.emplace_back(pending[turn].index, turn);
  std::sort(turnOfIndex.begin(), turnOfIndex.end());
  bool sorted = true;
  {
    std::map<std::size_t, std::uint64_t> held;
    std::uint64_t heldBytes = 0;
    std::size_t next = 0;
    for (const auto& [index, turn] : turnOfIndex) {
      if (turn != next) {
        const std::uint64_t size = pending[turn].size >= 0 ? static_cast<std::uint64_t>(pending[turn].size) : kEntryLimit;
        heldBytes += size;
        held.emplace(turn, size);
        if (heldBytes > kHeldBackLimit) {
          sorted = false;
          break;
        }
        continue;
      }
      for (++next; !held.empty() && held.begin()->first == next; ++next) {
        heldBytes -= held.begin()->second;
        held.erase(held.begin());
      }
    }
  }
  if (pending.empty()) return;
  // Windows opens an archive for reading without sharing: the first reading
  // lets go of it before the second opens it.
  stream.reset();
  const std::unique_ptr<ArchiveStream> again = open();
  std::map<std::size_t, Read> heldBack;
  std::uint64_t heldBytes = 0;
  std::vector<bool> done(pending.size());
  std::size_t next = 0;  // the first turn not yet delivered
  std::size_t met = 0;   // of turnOfIndex
  const auto deliverTurn = [&](std::size_t turn, Read read) {
    deliver(turn, std::move(read));
    done[turn] = true;
    while (next < pending.size() && done[next]) ++next;
  };
  ArchiveEntry entry;
  for (std::size_t index = 0; met < turnOfIndex.size() && !stopped_; ++index) {
    try {
      if (!again->next(entry)) break;
    } catch (const ContainerError&) {
      break;
    }
    if (turnOfIndex[met].first != index) continue;
    const std::size_t turn = turnOfIndex[met++].second;
    Read read = readEntry(pending[turn], [&](std::uint64_t limit) { return again->read(limit); });
    // Headers that understate their entries cannot make the holding grow past its bound.
    if (!sorted || turn == next || heldBytes + read.bytes.size() > kHeldBackLimit) {
      deliverTurn(turn, std::move(read));
    } else {
      heldBytes += read.bytes.size();
      heldBack.emplace(turn, std::move(read));
    }
    while (!heldBack.empty() && !stopped_ && heldBack.begin()->first == next) {
      heldBytes -= heldBack.begin()->second.bytes.size();
      const std::size_t held = heldBack.begin()->first;
      Read bytesHeld = std::move(heldBack.begin()->second);
      heldBack.erase(heldBack.begin());
      deliverTurn(held, std::move(bytesHeld));
    }
  }
  // The archive no longer reaches all its entries: what was held is still listed.
  for (auto& [turn, read] : heldBack) {
    if (stopped_) break;
    deliverTurn(turn, std::move(read));
  }
  const auto unread = static_cast<std::size_t>(std::count(done.begin(), done.end(), false));
  if (unread > 0 && !stopped_ && !wanted_)
    report_(shown + ": the archive is damaged; " + std::to_string(unread) + " of its files could not be read");
}

void ContainerWalk::found(const std::string& shown, Role role, std::string bytes) {
  if (role == Role::Container) {
    openNested(shown, std::move(bytes));
    return;
  }
  if (wanted_) {
    if (*wanted_ != shown) return;
    stopped_ = true;
  }
  InputFile file{shown, role == Role::Semantic ? InputKind::Semantic : InputKind::Library};
  file.bytes = std::make_shared<const std::string>(std::move(bytes));
  file.container = container_;
  visit_(file);
}

void ContainerWalk::openNested(const std::string& shown, std::string bytes) {
  if (depth_ >= kContainerDepth) {
    report_(shown + ": nested deeper than " + std::to_string(kContainerDepth) +
            " disk images and archives; Sonafex does not open it");
    return;
  }
  ++depth_;
  try {
    switch (containerKindOfName(shown)) {
      case ContainerKind::StImage:
        walkImage(shown, MemoryImage(bytes));
        break;
      case ContainerKind::MsaImage:
        walkImage(shown, MsaImage(bytes));
        break;
      case ContainerKind::HardDisk:
        walkHardDisk(shown, MemoryImage(bytes));
        break;
      default:
        walkArchive(shown, &bytes, std::string());
        break;
    }
  } catch (const ContainerError& error) {
    report_(shown + ": " + error.what());
  }
  --depth_;
}

namespace {

ImageNotice& imageNotice() {
  static ImageNotice notice = [](const std::string& sentence) { std::fprintf(stderr, "%s\n", sentence.c_str()); };
  return notice;
}

}  // namespace

void setImageNotice(ImageNotice notice) {
  imageNotice() = std::move(notice);
}

void noticeImageRecovery(const std::string& sentence) {
  imageNotice()(sentence);
}

std::string containerOnDisk(const std::string& path) {
  const fs::path whole = pathFromUtf8(path);
  fs::path prefix;
  for (const fs::path& part : whole) {
    prefix /= part;
    // A drive ("Z:") is no file Windows' stat() knows: only what lies below a root is looked at.
    if (!prefix.has_relative_path()) continue;
    std::error_code failed;
    const fs::file_status status = fs::status(prefix, failed);
    if (failed || !fs::exists(status)) return {};
    if (fs::is_directory(status)) continue;
    const std::string found = utf8Path(prefix);
    // The status in hand tells a card's device: no second look at the disk.
    if (prefix == whole || (containerKindOfName(found) == ContainerKind::None && !fs::is_block_file(status)))
      return {};
    return found;
  }
  return {};
}

std::string readContainedFile(const std::string& path) {
  const std::string container = containerOnDisk(path);
  if (container.empty()) throw ContainerError(path + ": it lies in no disk image or archive");
  std::optional<std::string> bytes;
  std::string problem;
  ContainerWalk walk(
      true, [&](const InputFile& file) { bytes = *file.bytes; },
      [&](const std::string& sentence) {
        if (problem.empty()) problem = sentence;
      });
  walk.walkTo(container, path);
  if (!bytes) throw ContainerError(problem.empty() ? path + ": there is no such file in \"" + container + "\"" : problem);
  return std::move(*bytes);
}

std::size_t readLibraryAt(const std::string& path, char* buffer, std::size_t size, std::uint64_t offset) {
  if (containerOnDisk(path).empty()) {
    RecordFile file(path);
    return file.readAt(buffer, size, offset);
  }
  const std::string bytes = readContainedFile(path);
  if (offset >= bytes.size()) return 0;
  const std::size_t got = std::min<std::uint64_t>(size, bytes.size() - offset);
  std::copy_n(bytes.data() + offset, got, buffer);
  return got;
}

std::optional<std::string> containerEditRefusal(const std::string& path) {
  std::string container = containerOnDisk(path);
  // A library name may lead elsewhere: what is written is the real file.
  std::string real = path;
  std::error_code failed;
  if (container.empty()) {
    const fs::path resolved = fs::weakly_canonical(pathFromUtf8(path), failed);
    if (!failed) real = utf8Path(resolved);
  }
  const bool isContainer = container.empty() && containerKindOfName(real) != ContainerKind::None;
  if (container.empty() && !isContainer) return std::nullopt;
  if (isContainer) container = real;
  const bool image = containerKindOfName(container) != ContainerKind::Archive;
  const std::string kind = image ? "disk image" : "archive";
  const std::string never = ", and Sonafex never writes into a disk image or an archive.";
  if (!isContainer)
    return "\"" + path + "\" lies inside the " + kind + " \"" + container + "\"" + never +
           " Copy its patches into a library and change them there.";
  const bool linked = containerKindOfName(path) == ContainerKind::None;
  return (linked ? "\"" + path + "\" leads to \"" + real + "\", which is a " : "\"" + path + "\" is a ") + kind +
         never + " Name a library outside it.";
}

}  // namespace sonafex
