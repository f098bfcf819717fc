/*
 * Checks the name list, the libraries and the semantic files of a source and passes what it finds
 * to a callback. checkAll runs the name list first and then lets the source walk the inputs,
 * sending each to the check for its kind. The findings go through report, which also sets the flag
 * that checkAll returns. libraries_ and firstSeen_ are shared by all libraries, so a name is
 * compared across files and not only within one. File contents are read inside readReporting of
 * the source.
 */
#include "CollectionCheck.h"

#include <algorithm>
#include <string_view>

#include "LibraryScan.h"
#include "Listings.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

constexpr unsigned char kLf = 10;
constexpr unsigned char kCr = 13;
constexpr unsigned char kEof = 26;

// Sixty-four bits on every build: two different sounds under one name pass
// for one with odds of one in 2^64, and the table keeps eight bytes a name
// rather than the 238 of the sound itself.
std::uint64_t soundHash(const char* record) {
  // Only the sound part is hashed, so records that differ just in name or semantic numbers count
  // as the same sound.
  const std::string_view sound(record + kSoundOffset, kSoundSize);
  if constexpr (sizeof(std::size_t) >= sizeof(std::uint64_t)) {
    return std::hash<std::string_view>()(sound);
  } else {
    // FNV-1a, where the library's hash has 32 bits (the web build).
    std::uint64_t hash = 14695981039346656037ull;
    // Without the cast a byte from 0x80 up could be sign-extended and would change the upper bits
    // of the hash as well.
    for (const char byte : sound) hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    return hash;
  }
}

std::string plural(std::uint64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Follows the line rules of the name list over its raw bytes and tells, line
// by line, what those rules drop: lone CRs, text after a Ctrl-Z, and
// everything after the Ctrl-Z that ends the file.
class DroppedBytes {
 public:
  using Report = std::function<void(std::uint64_t line, const std::string& message)>;
  explicit DroppedBytes(Report report) : report_(std::move(report)) {}

  // All state is kept between calls, so a CR at the end of one block and the LF at the start of
  // the next still form one line end. finish() must follow the last block.
  void feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) take(static_cast<unsigned char>(data[i]));
  }

  void finish() {
    // A CR as the very last byte has no LF to pair with and counts as lone.
    if (pendingCr_) {
      pendingCr_ = false;
      ++loneCrs_;
    }
    if (mode_ == Mode::Ended) {
      if (afterEnd_ > 0)
        report_(line_,
                "a Ctrl-Z ends the list here; the " + plural(afterEnd_, "byte", "bytes") + " after it are ignored");
      return;
    }
    // A last line without an LF has not been closed yet, and its dropped bytes would go
    // unreported.
    if (!atLineStart_ || loneCrs_ > 0) endLine();
  }

 private:
  // Skipping begins at a Ctrl-Z inside a line and lasts to the next LF; Ended begins at a Ctrl-Z
  // that opens a line, or at a second one while skipping, and is final.
  enum class Mode { Text, Skipping, Ended };

  void take(unsigned char byte) {
    if (mode_ == Mode::Ended) {
      ++afterEnd_;
      return;
    }
    // What a CR means is decided by the byte after it. If that is no LF, the CR is lone and the
    // byte is still handled below: CR CR LF gives one lone CR and one line end.
    if (pendingCr_) {
      pendingCr_ = false;
      if (byte == kLf) {
        endLine();
        return;
      }
      ++loneCrs_;
    }
    if (mode_ == Mode::Skipping) {
      if (byte == kEof) {
        // A second Ctrl-Z ends the skipping and, left unread, the file.
        endLine();
        // Has to follow endLine(), which sets the mode back to Text.
        mode_ = Mode::Ended;
      } else if (byte == kLf) {
        // The CR of a closing CR LF was counted as skipped but belongs to the line end: after a
        // Ctrl-Z, x y CR LF counts 3 and reports 2.
        if (lastWasCr_) --skipped_;
        endLine();
      } else {
        ++skipped_;
        lastWasCr_ = byte == kCr;
      }
      return;
    }
    if (atLineStart_ && byte == kEof) {
      mode_ = Mode::Ended;
      return;
    }
    atLineStart_ = false;
    if (byte == kLf) {
      endLine();
    } else if (byte == kCr) {
      pendingCr_ = true;
    } else if (byte == kEof) {
      mode_ = Mode::Skipping;
      skipped_ = 0;
      // Cleared so that an LF directly after the Ctrl-Z does not take one from a count of 0.
      lastWasCr_ = false;
    }
  }

  // Reports go out before line_ advances, so they carry the number of the line just closed.
  void endLine() {
    if (loneCrs_ > 0)
      report_(line_, plural(loneCrs_, "lone CR is", "lone CRs are") + " dropped from name " + std::to_string(line_));
    if (skipped_ > 0)
      report_(line_, "the " + plural(skipped_, "byte", "bytes") + " after a Ctrl-Z are dropped from name " +
                         std::to_string(line_));
    ++line_;
    loneCrs_ = 0;
    skipped_ = 0;
    atLineStart_ = true;
    mode_ = Mode::Text;
  }

  Report report_;
  Mode mode_ = Mode::Text;
  std::uint64_t line_ = 1;
  std::uint64_t loneCrs_ = 0;
  std::uint64_t skipped_ = 0;
  std::uint64_t afterEnd_ = 0;
  bool atLineStart_ = true;
  bool pendingCr_ = false;
  bool lastWasCr_ = false;
};

}  // namespace

CollectionCheck::CollectionCheck(CollectionSource& source, Finding finding)
    : source_(source), finding_(std::move(finding)) {}

// found_ is not cleared here, so a second call on the same object still returns true after an
// earlier finding.
bool CollectionCheck::checkAll() {
  checkNameList();
  source_.walkInputs(true, [&](const InputFile& file) {
    if (file.kind == InputKind::Semantic)
      checkSemanticFile(file);
    else
      checkLibrary(file);
  });
  return found_;
}

// Goes through the converter of the source, so a name reads here as that converter writes it.
std::string CollectionCheck::quoted(std::string_view bytes) const {
  return '"' + source_.converter().utf8Text(bytes) + '"';
}

void CollectionCheck::report(const std::string& file, std::optional<std::uint64_t> record, const std::string& message) {
  found_ = true;
  finding_(file, record, message);
}

void CollectionCheck::checkNameList() {
  if (!source_.nameTable().listRead()) return;
  const std::string& file = source_.nameTable().path();
  const SemanticNameList& names = source_.nameTable().names();
  // The raw bytes need a pass of their own, because the names as read no longer contain what the
  // line rules dropped.
  scanNameListBytes();
  // The keys are views, so the names must stay in place while the loop runs.
  std::unordered_map<std::string_view, std::size_t> firstLine;
  for (std::size_t index = 0; index < names.count(); ++index) {
    const std::string& name = names.at(index);
    const std::uint64_t line = index + 1;
    if (name.empty()) {
      report(file, line, "name " + std::to_string(line) + " is empty");
      // Empty names stay out of the table, so several of them are not also reported as repeats.
      continue;
    }
    const auto [first, isNew] = firstLine.emplace(name, line);
    if (!isNew)
      report(file, line,
             "name " + std::to_string(line) + " " + quoted(name) + " repeats name " + std::to_string(first->second));
  }
  if (names.count() > 255) {
    report(file, 256,
           "names 256 to " + std::to_string(names.count()) + " cannot be reached by any number (only 1 to 255 can)");
  }
}

void CollectionCheck::scanNameListBytes() {
  const std::string& file = source_.nameTable().path();
  DroppedBytes dropped([&](std::uint64_t line, const std::string& message) { report(file, line, message); });
  source_.readReporting(file, [&] {
    RecordFile bytes(file);
    std::vector<char> block(64 * 1024);
    for (;;) {
      const std::size_t got = bytes.read(block.data(), block.size());
      dropped.feed(block.data(), got);
      // A short block marks the end. A file of exactly 64 KiB takes a second read, which brings 0
      // bytes.
      if (got < block.size()) break;
    }
    dropped.finish();
  });
}

void CollectionCheck::checkLibrary(const InputFile& input) {
  const std::string& path = input.path;
  // The index is taken before the push, so it is the position of this path. Places in firstSeen_
  // keep this number instead of the path.
  const auto file = static_cast<std::uint32_t>(libraries_.size());
  libraries_.push_back(path);
  source_.readReporting(path, [&] {
    const LibraryScan scan =
        scanLibrary(input, [&](std::uint64_t number, const char* record) { checkRecord(file, number, record); });
    // The total in the message is rebuilt from the scan: 3 records and 10 ignored bytes give 778.
    if (scan.ignoredBytes > 0) {
      report(path, std::nullopt,
             "the " + plural(scan.ignoredBytes, "byte", "bytes") + " after the last whole record are ignored (" +
                 std::to_string(scan.records * kLibraryRecordSize + scan.ignoredBytes) +
                 " bytes is not a multiple of 256)");
    }
  });
}

void CollectionCheck::checkRecord(std::uint32_t file, std::uint64_t number, const char* record) {
  const std::string& path = libraries_[file];
  const std::string_view name(record, kLibraryNameSize);
  std::size_t zeros = 0;
  std::size_t controls = 0;
  for (const char byte : name) {
    // As a signed char, a byte from 0x80 up would be negative and pass for a control byte.
    const auto value = static_cast<unsigned char>(byte);
    if (value == 0)
      ++zeros;
    else if (value < 32 || value == 127)
      ++controls;
  }
  if (zeros + controls > 0) {
    std::string what;
    if (zeros > 0) what = plural(zeros, "zero byte", "zero bytes");
    if (zeros > 0 && controls > 0) what += " and ";
    if (controls > 0) what += plural(controls, "control byte", "control bytes");
    std::string hex;
    appendHex(hex, name);
    report(path, number, "name " + quoted(name) + " holds " + what + " (hex " + hex + ")");
  }
  if (source_.nameTable().listRead()) {
    const std::size_t count = source_.nameTable().names().count();
    for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) {
      const unsigned value = static_cast<unsigned char>(record[kLibrarySemanticsOffset + slot]);
      // 0 never exceeds the count, so it is accepted even with an empty list. With 40 names, 40
      // passes and 41 is reported.
      if (value > count) {
        report(path, number,
               "slot " + std::to_string(slot + 1) + " holds number " + std::to_string(value) + ", past the " +
                   plural(count, "name", "names") + " of the list");
      }
    }
  }
  NameKey key;
  std::copy(name.begin(), name.end(), key.begin());
  const std::uint64_t sound = soundHash(record);
  // The first record with a name stays the reference. Later ones are compared with it and not with
  // each other, so two later copies of a second sound are both reported.
  const auto [first, isNew] = firstSeen_.try_emplace(key, Place{file, static_cast<std::uint32_t>(number), sound});
  if (isNew) return;
  const Place& seen = first->second;
  // A copy kept on purpose (a bank for a gig, a disk for a stick) is no
  // fault: twins lists those. A name that stands for two sounds is.
  if (seen.sound == sound) return;
  if (seen.file == file) {
    report(path, number, "name " + quoted(name) + " repeats record " + std::to_string(seen.record));
  } else {
    report(path, number,
           "name " + quoted(name) + " is also record " + std::to_string(seen.record) + " of " + libraries_[seen.file]);
  }
}

void CollectionCheck::checkSemanticFile(const InputFile& input) {
  const std::string& path = input.path;
  constexpr std::uint64_t kExpected = kSemanticRecordSize * kSemanticEntries;
  source_.readReporting(path, [&] {
    std::uint64_t size = 0;
    // Input held in memory knows its size; a file on disk is read to its end and counted.
    if (input.bytes) {
      size = input.bytes->size();
    } else {
      RecordFile file(path);
      std::vector<char> block(64 * 1024);
      for (;;) {
        const std::size_t got = file.read(block.data(), block.size());
        size += got;
        if (got < block.size()) break;
      }
    }
    if (size == kExpected) return;
    const std::string length = std::to_string(size) + " bytes, not " + std::to_string(kExpected);
    if (size > kExpected) {
      report(path, std::nullopt,
             length + ": the " + plural(size - kExpected, "byte", "bytes") + " after entry 255 are ignored");
      return;
    }
    const std::uint64_t whole = size / kSemanticRecordSize;
    std::uint64_t firstMissing = whole + 1;
    std::string message = length + ": ";
    // With 100 whole entries and part of another, entry 101 is cut short and 102 to 255 lie past
    // the end. If entry 255 itself is cut, firstMissing becomes 256 and neither branch below adds
    // anything.
    if (size % kSemanticRecordSize != 0) {
      message += "entry " + std::to_string(firstMissing) + " is cut short";
      ++firstMissing;
      if (firstMissing <= kSemanticEntries) message += " and ";
    }
    // The last entry alone needs the singular. An empty file takes the other branch, with entries
    // 1 to 255.
    if (firstMissing == kSemanticEntries)
      message += "entry 255 lies past its end";
    else if (firstMissing < kSemanticEntries)
      message += "entries " + std::to_string(firstMissing) + " to 255 lie past its end";
    report(path, std::nullopt, message);
  });
}

}  // namespace sonafex
