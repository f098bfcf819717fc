/*
 * Finds libraries, and semantic files if asked, inside disk images and archives, and hands each to
 * visit_ with its bytes in memory. walk opens the container on disk and sends it to walkImage or
 * walkArchive; both pass what they read to found, which either visits it or opens it as a nested
 * container through the same two methods. wanted_ narrows a walk to one path, and stopped_ ends it
 * once that file is met. The functions at the end use this to read a single contained file, and to
 * explain why such a file cannot be edited.
 */
#include "ContainerWalk.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "ArchiveStream.h"
#include "CollectionSource.h"
#include "Failures.h"
#include "Fat12Volume.h"
#include "MsaImage.h"
#include "NativeFile.h"
#include "RecordFile.h"

namespace sonafex {

namespace fs = std::filesystem;

namespace {

// Only the letters of name are lowered, and only A to Z, so suffix must be given in lower case.
bool endsWithIgnoringCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char want, char have) { return want == (have >= 'A' && have <= 'Z' ? have + 32 : have); });
}

// Entries of an archive held back until their turn comes, so a walk in
// sorted order does not read the archive again for each one out of place.
constexpr std::uint64_t kHeldBackLimit = 4u << 20;

// Shown paths are compared as plain text with the wanted one, so the slashes of the inner path
// have to become the same separator as the one that joins the two.
std::string insidePath(const std::string& shown, const std::string& inner) {
  std::string path = shown;
  path += kInsideSeparator;
  for (const char c : inner) path += c == '/' ? kInsideSeparator : c;
  return path;
}

// Sorting by parts keeps a folder's files together. As plain text "a-b/x" comes before "a/x",
// because '-' is less than '/'; as parts, "a" comes before "a-b".
std::vector<std::string> partsOf(const std::string& inner) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = inner.find('/', from);
    parts.push_back(inner.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) return parts;
    from = slash + 1;
  }
}

// A .st image on disk is read where its sectors lie: the boot sector, the
// FAT, the folders and the clusters of the files wanted, nothing else.
class FileImage : public ImageBytes {
 public:
  FileImage(const std::string& path, std::uint64_t size) : file_(path), size_(size) {}
  std::uint64_t size() const override { return size_; }
  // Either fills the whole buffer or throws, so callers never work on a partly filled one.
  void readAt(char* buffer, std::size_t size, std::uint64_t offset) const override {
    if (file_.readAt(buffer, size, offset) != size)
      throw ContainerError("the image ends before byte " + std::to_string(offset + size) +
                           " that it needs (a truncated image)");
  }

 private:
  mutable RecordFile file_;
  std::uint64_t size_;
};

std::string readWholeFile(const std::string& path, std::uint64_t limit) {
  RecordFile file(path);
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const std::size_t got = file.read(block, sizeof block);
    // Tested before the block is appended, so the string never grows past the limit, whatever size
    // the file turns out to have.
    if (bytes.size() + got > limit)
      throw ContainerError("the file holds more than the " + std::to_string(limit >> 20) +
                           " MB of any floppy image Sonafex reads");
    bytes.append(block, got);
    if (got < sizeof block) return bytes;
  }
}

}  // namespace

// Makes a relative path with single forward slashes. Parts that are empty, "." or ".." are dropped
// and not resolved: "..\A//B.LIB" becomes "A/B.LIB", and "a/../b" becomes "a/b". The result is
// empty if nothing else remains.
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

// Goes by the name alone and never opens the file. A bare ".gz" is no container here; only
// ".tar.gz" is.
ContainerKind containerKindOfName(const std::string& name) {
  if (endsWithIgnoringCase(name, ".st")) return ContainerKind::StImage;
  if (endsWithIgnoringCase(name, ".msa")) return ContainerKind::MsaImage;
  for (const std::string_view suffix : {".zip", ".lzh", ".lha", ".7z", ".tar", ".tar.gz", ".tgz"})
    if (endsWithIgnoringCase(name, suffix)) return ContainerKind::Archive;
  return ContainerKind::None;
}

ContainerWalk::ContainerWalk(bool withSemanticFiles, InputWalk::Visit visit, InputWalk::Report report)
    : withSemanticFiles_(withSemanticFiles), visit_(std::move(visit)), report_(std::move(report)) {}

ContainerWalk::Role ContainerWalk::roleOf(const std::string& name) const {
  if (endsWithIgnoringCase(name, ".lib")) return Role::Library;
  if (withSemanticFiles_ && endsWithIgnoringCase(name, ".sem")) return Role::Semantic;
  if (containerKindOfName(name) != ContainerKind::None) return Role::Container;
  return Role::Skip;
}

// True for the wanted file and for each container on the way to it. The separator must follow the
// prefix, or "a.st" would seem to lead to "a.stx". Without a wanted path everything qualifies.
bool ContainerWalk::leadsToWanted(const std::string& shown) const {
  if (stopped_) return false;
  if (!wanted_) return true;
  return *wanted_ == shown || (wanted_->size() > shown.size() && wanted_->starts_with(shown) &&
                               (*wanted_)[shown.size()] == kInsideSeparator);
}

// container_ keeps the outermost file for every file found, however deeply nested. Errors that
// reach this point end this container with a report and are not passed on to the caller.
void ContainerWalk::walk(const std::string& path) {
  container_ = path;
  depth_ = 1;
  const ContainerKind kind = containerKindOfName(path);
  try {
    if (kind == ContainerKind::StImage) {
      walkImageFile(path);
    } else if (kind == ContainerKind::MsaImage) {
      const std::string bytes = readWholeFile(path, kNestedLimit);
      walkImage(path, MsaImage(bytes));
    } else {
      walkArchive(path, nullptr, path);
    }
  } catch (const ContainerError& error) {
    report_(path + ": " + error.what());
  } catch (const Failure& failure) {
    report_(readFailureSentence(path, failure));
  }
}

// wanted_ and stopped_ stay set afterwards, so another search needs a new ContainerWalk.
void ContainerWalk::walkTo(const std::string& path, const std::string& wanted) {
  wanted_ = wanted;
  walk(path);
}

void ContainerWalk::walkImageFile(const std::string& path) {
  std::error_code failed;
  const std::uintmax_t size = fs::file_size(pathFromUtf8(path), failed);
  // On failure file_size returns the largest possible value, which must not pass for a size, so 0
  // is used.
  FileImage image(path, failed ? 0 : size);
  walkImage(path, image);
}

void ContainerWalk::walkImage(const std::string& shown, const ImageBytes& image) {
  const Fat12Volume volume(image);
  volume.walk(
      [&](const Fat12File& file) {
        // For a file in the top folder rfind gives npos, and adding 1 wraps to 0, so the whole
        // path is taken as the name.
        const Role role = roleOf(file.path.substr(file.path.rfind('/') + 1));
        const std::string path = insidePath(shown, file.path);
        if (role == Role::Skip || !leadsToWanted(path)) return;
        std::string bytes;
        // Caught for each file, so one with damaged clusters is reported and the walk goes on to
        // the next.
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

struct ContainerWalk::Pending {
  std::vector<std::string> parts;
  std::string inner;
  std::size_t index;  // its place in the archive's stream
  Role role;
};

void ContainerWalk::walkArchive(const std::string& shown, const std::string* bytes, const std::string& file) {
  // Every pass opens the archive anew and starts at its first entry. With bytes given, the archive
  // is read from memory and file is not used.
  const auto open = [&] { return bytes != nullptr ? ArchiveStream::openMemory(*bytes) : ArchiveStream::openFile(file); };
  // A first pass reads the headers only, to learn the names and sort them.
  std::vector<Pending> pending;
  {
    const std::unique_ptr<ArchiveStream> stream = open();
    ArchiveEntry entry;
    std::size_t index = 0;
    try {
      while (stream->next(entry)) {
        // Counts every entry, including those passed over below, because the later passes find an
        // entry again by this number.
        const std::size_t at = index++;
        if (!entry.regularFile || entry.path.empty()) continue;
        const Role role = roleOf(entry.path.substr(entry.path.rfind('/') + 1));
        if (role == Role::Skip || !leadsToWanted(insidePath(shown, entry.path))) continue;
        pending.push_back({partsOf(entry.path), entry.path, at, role});
      }
    } catch (const ContainerError& error) {
      // What came before the damage is still listed.
      if (!wanted_) report_(shown + ": " + error.what());
    }
  }
  // Entries with the same path keep their archive order, since the sort is stable.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const Pending& a, const Pending& b) { return a.parts < b.parts; });
  std::map<std::size_t, std::size_t> turnOfIndex;
  for (std::size_t turn = 0; turn < pending.size(); ++turn) turnOfIndex.emplace(pending[turn].index, turn);

  // Then the entries in sorted order: those met before their turn are held
  // back while they fit, the rest are read on a later pass.
  struct Read {
    std::string bytes;
    std::optional<std::string> error;
  };
  std::size_t turn = 0;
  // Each round reads the archive once from the start. For an archive holding C, A, B the turns are
  // 2, 0, 1: C is held back, A and B are delivered as they come, and C follows from memory. Had C
  // been too large to hold, a second round would read it.
  while (turn < pending.size() && !stopped_) {
    const std::size_t turnBefore = turn;
    std::map<std::size_t, Read> heldBack;
    std::uint64_t heldBytes = 0;
    // Errors are delivered in turn like contents, so reports and files reach the caller in one
    // sorted order.
    const auto deliver = [&](std::size_t which, Read read) {
      const std::string path = insidePath(shown, pending[which].inner);
      if (read.error)
        report_(path + ": " + *read.error);
      else
        found(path, pending[which].role, std::move(read.bytes));
    };
    const std::unique_ptr<ArchiveStream> stream = open();
    ArchiveEntry entry;
    std::size_t index = 0;
    for (;;) {
      try {
        if (!stream->next(entry)) break;
      } catch (const ContainerError&) {
        break;
      }
      const auto at = turnOfIndex.find(index++);
      if (at == turnOfIndex.end() || at->second < turn || heldBack.count(at->second)) continue;
      const std::size_t which = at->second;
      const bool now = which == turn;
      // A negative size means the archive does not state it; such an entry is read first and
      // measured afterwards. The entry whose turn it is never gets skipped for lack of room, which
      // is why a round can always advance while the archive is readable.
      if (!now && entry.size >= 0 && heldBytes + static_cast<std::uint64_t>(entry.size) > kHeldBackLimit) continue;
      Read read;
      const std::uint64_t limit = pending[which].role == Role::Container ? kNestedLimit : kEntryLimit;
      if (entry.encrypted) {
        read.error = "the entry is encrypted, and Sonafex reads no encrypted entries";
      } else if (entry.size >= 0 && static_cast<std::uint64_t>(entry.size) > limit) {
        read.error = "the entry says it holds " + std::to_string(entry.size) + " bytes, more than the " +
                     std::to_string(limit >> 20) + " MB Sonafex reads from an archive";
      } else {
        try {
          read.bytes = stream->read(limit);
        } catch (const ContainerError& error) {
          read.error = error.what();
        }
      }
      if (!now) {
        // What does not fit is dropped here and read again on a later round, when its turn is
        // nearer.
        if (heldBytes + read.bytes.size() > kHeldBackLimit) continue;
        heldBytes += read.bytes.size();
        heldBack.emplace(which, std::move(read));
        continue;
      }
      deliver(turn++, std::move(read));
      // Each delivery may make the next held entry due, so this goes on until a turn is missing
      // from heldBack. The bytes given back make room for entries further on.
      for (auto held = heldBack.find(turn); held != heldBack.end() && !stopped_; held = heldBack.find(turn)) {
        heldBytes -= held->second.bytes.size();
        deliver(turn++, std::move(held->second));
        heldBack.erase(held);
      }
      if (stopped_ || turn == pending.size()) break;
    }
    if (turn == turnBefore && turn < pending.size()) {
      // The archive no longer reaches the entry whose turn it is: a second
      // pass would meet the same end.
      if (!wanted_)
        report_(shown + ": the archive is damaged; " + std::to_string(pending.size() - turn) +
                " of its files could not be read");
      return;
    }
  }
}

// Containers are opened even during a search, since only those leading to the wanted path get this
// far. Other files must match that path exactly, and the match sets stopped_ so that the loops
// above end.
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
  // Shared ownership lets a visitor keep the contents after the walk has moved on.
  file.bytes = std::make_shared<const std::string>(std::move(bytes));
  file.container = container_;
  visit_(file);
}

// The container on disk is depth 1, so the limit counts it too. bytes belongs to this call and
// stays alive for the whole nested walk, which may reopen the archive several times.
void ContainerWalk::openNested(const std::string& shown, std::string bytes) {
  if (depth_ >= kContainerDepth) {
    report_(shown + ": nested deeper than " + std::to_string(kContainerDepth) +
            " disk images and archives; Sonafex does not open it");
    return;
  }
  ++depth_;
  // A damaged nested container is reported here and its neighbours are still walked; catching the
  // error also lets depth_ be lowered again. Any other exception leaves depth_ raised, and walk
  // sets it back to 1 at its next start.
  try {
    switch (containerKindOfName(shown)) {
      case ContainerKind::StImage:
        walkImage(shown, MemoryImage(bytes));
        break;
      case ContainerKind::MsaImage:
        walkImage(shown, MsaImage(bytes));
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

// Follows the path from its root to the first part that is not a folder. For "disks/a.zip/b.lib"
// that is "disks/a.zip", which is returned. The result is empty if a part is missing, if that file
// is no container by name, or if it is the whole path. A folder named like an archive is simply
// passed through.
std::string containerOnDisk(const std::string& path) {
  const fs::path whole = pathFromUtf8(path);
  fs::path prefix;
  for (const fs::path& part : whole) {
    prefix /= part;
    std::error_code failed;
    const fs::file_status status = fs::status(prefix, failed);
    if (failed || !fs::exists(status)) return {};
    if (fs::is_directory(status)) continue;
    const std::string found = utf8Path(prefix);
    if (containerKindOfName(found) == ContainerKind::None || prefix == whole) return {};
    return found;
  }
  return {};
}

// Semantic files are included so that either kind can be read. If the walk finds nothing, the
// first report becomes the error, or a general sentence when there was none.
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
  if (!bytes) throw ContainerError(problem.empty() ? path + ": it is no longer there" : problem);
  return std::move(*bytes);
}

// Returns the number of bytes copied, which is less than size near the end and 0 beyond it: 100
// bytes asked at offset 200 of a 250-byte file give 50. For a contained file every call reads the
// whole file out of its container, so many small reads are costly.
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

// No value means the path may be edited. containerOnDisk is empty both for an ordinary file and
// for a container itself, so the second case is told apart by name.
std::optional<std::string> containerEditRefusal(const std::string& path) {
  std::string container = containerOnDisk(path);
  const bool isContainer = container.empty() && containerKindOfName(path) != ContainerKind::None;
  if (container.empty() && !isContainer) return std::nullopt;
  if (isContainer) container = path;
  const bool image = containerKindOfName(container) != ContainerKind::Archive;
  const std::string kind = image ? "disk image" : "archive";
  const std::string where = isContainer ? "\"" + path + "\" is a " + kind
                                        : "\"" + path + "\" lies inside the " + kind + " \"" + container + "\"";
  return where +
         ", and Sonafex never writes into a disk image or an archive. Copy its patches into a library "
         "and change them there.";
}

}  // namespace sonafex
