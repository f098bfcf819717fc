// The rollback journal of an in-place write: its format, the order of the
// write's steps, and the recovery that puts a journal's bytes back. The OS
// calls are posix/InPlaceWrite.cpp's and win32/InPlaceWrite.cpp's.
//
// The journal, IMAGE-journal, all numbers little-endian:
//
//   offset  size  what
//        0     8  magic "SFXJOURN"
//        8     4  version, 1
//       12     4  number of ranges that follow
//       16     8  the image's size when the journal was written
//       24        each range: its offset in the image (8), its length (8),
//                 then the image's original bytes there (length)
//   end - 8    8  FNV-1a (64 bits) of every byte before it
//
// The checksum is the last thing written and covers all the rest, so a journal
// cut anywhere, or holding a stray byte, fails it and is known to be from a
// crash before the image was touched: the image is only written once the
// whole journal is on the disk. A journal's lengths are checked against its
// own size and the image's before anything is read by them.
#include "InPlaceWrite.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "InPlaceFile.h"
#include "NativeFile.h"

namespace sonafex {

namespace {

using inplace::OpenFile;
using inplace::Refusal;

std::atomic<InPlaceStepHook> stepHook{nullptr};

void reach(InPlaceStep step) {
  if (const InPlaceStepHook hook = stepHook.load()) hook(step);
}

constexpr char kMagic[8] = {'S', 'F', 'X', 'J', 'O', 'U', 'R', 'N'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kRangeHeaderSize = 16;
constexpr std::size_t kChecksumSize = 8;
// How much of a journal is read at once: a journal of any size is checked and
// put back without being held whole.
constexpr std::size_t kBlock = 1 << 20;

class Fnv1a {
 public:
  void add(const char* data, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
      hash_ ^= static_cast<unsigned char>(data[k]);
      hash_ *= 0x100000001B3ull;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

void appendNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

std::uint64_t numberAt(const char* data, int bytes) {
  std::uint64_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(data[k]);
  return value;
}

std::string nameOf(const std::string& path) {
  const std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string saveSentence(const std::string& image, const std::string& reason) {
  return "Cannot save \"" + NativeFile::absolutePath(image) + "\". " + reason + ".";
}

// The refusal of a recovery: the image is not to be read until it is undone.
std::string undoSentence(const std::string& image, const std::string& reason) {
  return "Cannot read \"" + NativeFile::absolutePath(image) + "\": an interrupted change kept in " +
         nameOf(journalPathFor(image)) + " must be undone first, and it cannot be (" + reason + ").";
}

struct Range {
  std::uint64_t offset;
  const ImagePatch* patch;
};

// The patches that change something, in the image's order; SaveError when one
// lies beyond the image's end or over another, which no caller should ask.
std::vector<Range> rangesOf(const std::vector<ImagePatch>& patches, std::uint64_t imageSize, const std::string& image) {
  std::vector<Range> ranges;
  for (const ImagePatch& patch : patches)
    if (!patch.bytes.empty()) ranges.push_back({patch.offset, &patch});
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
  std::uint64_t reached = 0;
  for (const Range& range : ranges) {
    const std::uint64_t length = range.patch->bytes.size();
    if (range.offset < reached || range.offset > imageSize || length > imageSize - range.offset)
      throw SaveError(saveSentence(image, "A change to it lies beyond its end or over another change"));
    reached = range.offset + length;
  }
  return ranges;
}

std::string journalBytes(const std::vector<Range>& ranges, const std::vector<std::string>& originals,
                         std::uint64_t imageSize) {
  std::size_t total = kHeaderSize + kChecksumSize;
  for (const std::string& original : originals) total += kRangeHeaderSize + original.size();
  std::string bytes;
  bytes.reserve(total);
  bytes.append(kMagic, sizeof kMagic);
  appendNumber(bytes, kVersion, 4);
  appendNumber(bytes, ranges.size(), 4);
  appendNumber(bytes, imageSize, 8);
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    appendNumber(bytes, ranges[k].offset, 8);
    appendNumber(bytes, originals[k].size(), 8);
    bytes += originals[k];
  }
  Fnv1a checksum;
  checksum.add(bytes.data(), bytes.size());
  appendNumber(bytes, checksum.value(), 8);
  return bytes;
}

// A journal as its checksum and structure say it is.
struct JournalCheck {
  bool whole = false;  ///< the checksum holds and every length fits the journal
  std::uint32_t version = 0;
  std::uint32_t rangeCount = 0;
  std::uint64_t imageSize = 0;
  std::uint64_t end = 0;  ///< the largest offset + length of its ranges
};

void readExactly(OpenFile& file, char* buffer, std::size_t size, std::uint64_t offset) {
  if (file.readAt(buffer, size, offset) != size) throw Refusal{"the journal ended early"};
}

JournalCheck checkJournal(OpenFile& journal) {
  JournalCheck check;
  const std::uint64_t size = journal.size();
  if (size < kHeaderSize + kChecksumSize) return check;
  const std::uint64_t body = size - kChecksumSize;
  Fnv1a checksum;
  std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(body, kBlock)), '\0');
  for (std::uint64_t at = 0; at < body;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(body - at, block.size()));
    readExactly(journal, block.data(), want, at);
    checksum.add(block.data(), want);
    at += want;
  }
  char field[kHeaderSize];
  readExactly(journal, field, kChecksumSize, body);
  if (numberAt(field, 8) != checksum.value()) return check;
  readExactly(journal, field, kHeaderSize, 0);
  if (std::memcmp(field, kMagic, sizeof kMagic) != 0) return check;
  check.version = static_cast<std::uint32_t>(numberAt(field + 8, 4));
  check.rangeCount = static_cast<std::uint32_t>(numberAt(field + 12, 4));
  check.imageSize = numberAt(field + 16, 8);
  // A later version may lay its ranges out otherwise: only its checksum is read.
  if (check.version != kVersion) {
    check.whole = true;
    return check;
  }
  std::uint64_t at = kHeaderSize;
  for (std::uint32_t k = 0; k < check.rangeCount; ++k) {
    if (body - at < kRangeHeaderSize) return check;
    readExactly(journal, field, kRangeHeaderSize, at);
    const std::uint64_t offset = numberAt(field, 8);
    const std::uint64_t length = numberAt(field + 8, 8);
    at += kRangeHeaderSize;
    if (length > body - at) return check;
    at += length;
    const std::uint64_t end = offset + length;
    check.end = end < offset ? UINT64_MAX : std::max(check.end, end);
  }
  check.whole = at == body;
  return check;
}

// Writes every range's original bytes back into the image, a block at a time.
void putBack(OpenFile& journal, OpenFile& image, const JournalCheck& check) {
  std::string block;
  char field[kRangeHeaderSize];
  std::uint64_t at = kHeaderSize;
  for (std::uint32_t k = 0; k < check.rangeCount; ++k) {
    readExactly(journal, field, kRangeHeaderSize, at);
    const std::uint64_t offset = numberAt(field, 8);
    const std::uint64_t length = numberAt(field + 8, 8);
    at += kRangeHeaderSize;
    for (std::uint64_t done = 0; done < length;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kBlock));
      block.resize(want);
      readExactly(journal, block.data(), want, at + done);
      image.writeAt(block.data(), want, offset + done);
      done += want;
    }
    at += length;
  }
}

}  // namespace

std::string journalPathFor(const std::string& image) {
  return image + "-journal";
}

std::string blockDeviceMessage(const std::string& path) {
  const std::string absolute = NativeFile::absolutePath(path);
  return "Cannot change \"" + absolute +
         "\" in place: it is a disk or card itself, not an image file. Copy it to an image first (dd if=" + absolute +
         " of=card.img), change the copy, and write it back (dd if=card.img of=" + absolute + ").";
}

void setInPlaceStepHook(InPlaceStepHook hook) {
  stepHook.store(hook);
}

void writeInPlace(LockedFile& image, const std::vector<ImagePatch>& patches) {
  const std::string& path = image.path();
  const std::string journalPath = journalPathFor(path);
  std::optional<OpenFile> borrowed;
  std::vector<Range> ranges;
  std::vector<std::string> originals;
  std::uint64_t imageSize = 0;
  try {
    OpenFile& file = borrowed.emplace(OpenFile::borrow(image));
    imageSize = file.size();
    ranges = rangesOf(patches, imageSize, path);
    if (ranges.empty()) return;
    for (const Range& range : ranges) {
      std::string original(range.patch->bytes.size(), '\0');
      if (file.readAt(original.data(), original.size(), range.offset) != original.size())
        throw Refusal{"It ended while it was read"};
      originals.push_back(std::move(original));
    }
  } catch (const Refusal& refusal) {
    throw SaveError(saveSentence(path, refusal.reason));
  }

  // The journal, whole and on the disk, before the image is touched.
  try {
    OpenFile journal = OpenFile::create(journalPath);
    try {
      const std::string bytes = journalBytes(ranges, originals, imageSize);
      journal.writeAt(bytes.data(), bytes.size(), 0);
      reach(InPlaceStep::JournalWritten);
      journal.flush();
      journal.close();
      inplace::flushFolderOf(journalPath);
    } catch (const Refusal&) {
      try {
        journal.close();
      } catch (const Refusal&) {
      }
      try {
        inplace::removeFile(journalPath);
        inplace::flushFolderOf(journalPath);
      } catch (const Refusal&) {
        // Not whole on the disk, so the next open discards it.
      }
      throw;
    }
  } catch (const Refusal& refusal) {
    if (refusal.alreadyExists)
      throw SaveError(saveSentence(path, "An interrupted change left " + nameOf(journalPath) +
                                             " beside it; open the image again so that it is undone first"));
    throw SaveError(saveSentence(path, refusal.reason));
  }
  reach(InPlaceStep::JournalSynced);

  OpenFile& file = *borrowed;
  try {
    for (const Range& range : ranges) file.writeAt(range.patch->bytes.data(), range.patch->bytes.size(), range.offset);
    reach(InPlaceStep::ImageWritten);
    file.flush();
    reach(InPlaceStep::ImageSynced);
    inplace::removeFile(journalPath);
  } catch (const Refusal& refusal) {
    // Every range goes back, the one that failed too: it may be half written.
    try {
      for (std::size_t k = 0; k < ranges.size(); ++k)
        file.writeAt(originals[k].data(), originals[k].size(), ranges[k].offset);
      file.flush();
      inplace::removeFile(journalPath);
    } catch (const Refusal&) {
      throw SaveError(saveSentence(path, refusal.reason) + " Its old bytes are kept in " + nameOf(journalPath) +
                      " beside it and are put back the next time it is opened.");
    }
    try {
      inplace::flushFolderOf(journalPath);
    } catch (const Refusal&) {
      // A journal that comes back puts back the bytes the image has already.
    }
    OpenFile::restamp(image);
    throw SaveError(saveSentence(path, refusal.reason) + " It is as it was before.");
  }
  reach(InPlaceStep::JournalDeleted);
  OpenFile::restamp(image);
  try {
    inplace::flushFolderOf(journalPath);
  } catch (const Refusal& refusal) {
    // The journal may come back after a power cut and undo the change.
    throw UnconfirmedSave("The change to \"" + NativeFile::absolutePath(path) +
                          "\" was made, but the disk did not confirm it (" + refusal.reason +
                          "); check the disk before relying on it.");
  }
}

JournalRecovery recoverImageJournal(const std::string& image) {
  const std::string journalPath = journalPathFor(image);
  const inplace::Presence presence = inplace::presenceOf(journalPath);
  if (presence == inplace::Presence::Absent) return {};
  if (presence == inplace::Presence::Other)
    throw SaveError(undoSentence(image, nameOf(journalPath) + " is not a file"));
  try {
    inplace::requireWritable(image);
  } catch (const Refusal& refusal) {
    throw SaveError(undoSentence(image, refusal.reason));
  }
  // A journal may be another process's, whose write is under way: it holds
  // the image's lock until its journal is gone.
  LockedFile held(image, LockedFile::Use::ChangeInPlace);
  if (inplace::presenceOf(journalPath) == inplace::Presence::Absent) return {};

  const std::string absolute = NativeFile::absolutePath(image);
  const std::string journalName = nameOf(journalPath);
  try {
    OpenFile journal = OpenFile::openForReading(journalPath);
    const JournalCheck check = checkJournal(journal);
    if (!check.whole) {
      journal.close();
      inplace::removeFile(journalPath);
      try {
        inplace::flushFolderOf(journalPath);
      } catch (const Refusal&) {
        // A journal that comes back is found broken again.
      }
      return {JournalRecovery::Outcome::Discarded,
              absolute + ": " + journalName +
                  ", left by a change interrupted before the image was touched, was removed; the image is as it was."};
    }
    if (check.version != kVersion)
      throw SaveError(undoSentence(image, journalName + " was written by a later version of Sonafex"));
    OpenFile file = OpenFile::borrow(held);
    const std::uint64_t size = file.size();
    // Bytes from another image, which this one cannot hold, are never written into it.
    if (check.end > size || check.end > check.imageSize)
      throw SaveError(
          undoSentence(image, journalName + " holds bytes beyond the image's end, so it is another image's"));
    putBack(journal, file, check);
    if (size > check.imageSize) file.resize(check.imageSize);
    file.flush();
    journal.close();
    inplace::removeFile(journalPath);
  } catch (const Refusal& refusal) {
    throw SaveError(undoSentence(image, refusal.reason));
  }
  try {
    inplace::flushFolderOf(journalPath);
  } catch (const Refusal&) {
    // The image is back and on the disk; a journal that comes back puts back
    // the same bytes again.
  }
  return {JournalRecovery::Outcome::RolledBack,
          absolute + ": an interrupted change was undone from " + journalName + "; the image is as it was before it."};
}

}  // namespace sonafex
