// ArchiveStream for the web page: .zip only, read through its central
// directory, entries stored or deflated (zlib). Every offset, length and
// count from the file is checked against the file before it is used.
#include <zlib.h>

#include <cstring>
#include <optional>

#include "ArchiveStream.h"
#include "ContainerFormat.h"
#include "LittleEndian.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

constexpr std::uint32_t kEndMark = 0x06054B50;
constexpr std::uint32_t kEntryMark = 0x02014B50;
constexpr std::uint32_t kLocalMark = 0x04034B50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kLocalSize = 30;
// The end record sits in the last 22 bytes, or before a comment of at most 64 KB.
constexpr std::size_t kEndSearch = kEndSize + 0xFFFF;
// The central directory of 10,000 libraries is some 600 KB.
constexpr std::uint64_t kDirectoryLimit = 16u << 20;

}  // namespace

struct ArchiveStream::State {
  std::optional<RecordFile> file;
  const std::string* memory = nullptr;
  std::uint64_t size = 0;
  std::string directory;
  std::size_t next = 0;       // into directory
  std::size_t remaining = 0;  // entries not yet read from it
  // The current entry.
  std::uint32_t crc = 0;
  unsigned method = 0;
  std::uint64_t packed = 0;
  std::uint64_t unpacked = 0;
  std::uint64_t localAt = 0;
  bool encrypted = false;

  void readAt(char* buffer, std::size_t count, std::uint64_t offset) {
    if (offset > size || size - offset < count) throw ContainerError("the archive is damaged: it ends too soon");
    if (memory != nullptr)
      std::memcpy(buffer, memory->data() + offset, count);
    else if (file->readAt(buffer, count, offset) != count)
      throw ContainerError("the archive is damaged: it ends too soon");
  }

  void start() {
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSearch));
    std::string end(tail, '\0');
    readAt(end.data(), tail, size - tail);
    // A file shorter than the end record has none.
    std::size_t at = tail < kEndSize ? 0 : tail - kEndSize + 1;
    bool found = false;
    while (!found && at > 0) found = little32(end.data() + --at) == kEndMark;
    if (!found) throw ContainerError("the archive is damaged: no zip end record");
    const char* record = end.data() + at;
    remaining = little16(record + 10);
    const std::uint64_t directorySize = little32(record + 12);
    const std::uint64_t directoryAt = little32(record + 16);
    if (remaining == 0xFFFF || directoryAt == 0xFFFFFFFF)
      throw ContainerError("the archive is a zip64 archive, which Sonafex for Windows does not read");
    if (directorySize > kDirectoryLimit || directoryAt + directorySize > size)
      throw ContainerError("the archive is damaged: its central directory lies past its end");
    directory.resize(directorySize);
    readAt(directory.data(), directory.size(), directoryAt);
  }
};

ArchiveStream::ArchiveStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

ArchiveStream::~ArchiveStream() = default;

std::unique_ptr<ArchiveStream> ArchiveStream::openFile(const std::string& path) {
  auto state = std::make_unique<State>();
  state->file.emplace(path);
  FileStamp stamp;
  state->size = state->file->stamp(stamp) ? stamp.size : 0;
  state->start();
  return std::unique_ptr<ArchiveStream>(new ArchiveStream(std::move(state)));
}

std::unique_ptr<ArchiveStream> ArchiveStream::openMemory(const std::string& bytes, const std::string&) {
  auto state = std::make_unique<State>();
  state->memory = &bytes;
  state->size = bytes.size();
  state->start();
  return std::unique_ptr<ArchiveStream>(new ArchiveStream(std::move(state)));
}

bool ArchiveStream::next(ArchiveEntry& entry) {
  State& s = *state_;
  if (s.remaining == 0) return false;
  if (s.directory.size() - s.next < kEntrySize || little32(s.directory.data() + s.next) != kEntryMark)
    throw ContainerError("the archive is damaged: its central directory is cut short");
  const char* record = s.directory.data() + s.next;
  const std::size_t nameSize = little16(record + 28);
  const std::size_t skip = nameSize + little16(record + 30) + little16(record + 32);
  if (s.directory.size() - s.next - kEntrySize < skip)
    throw ContainerError("the archive is damaged: its central directory is cut short");
  s.encrypted = (little16(record + 8) & 1) != 0;
  s.method = little16(record + 10);
  s.crc = little32(record + 16);
  s.packed = little32(record + 20);
  s.unpacked = little32(record + 24);
  s.localAt = little32(record + 42);
  const std::string name(record + kEntrySize, nameSize);
  s.next += kEntrySize + skip;
  --s.remaining;
  entry.stored = name;
  entry.path = cleanArchivePath(name);
  entry.size = static_cast<std::int64_t>(s.unpacked);
  entry.regularFile = !name.empty() && name.back() != '/' && name.back() != '\\';
  entry.encrypted = s.encrypted;
  return true;
}

std::string ArchiveStream::read(std::uint64_t limit) {
  State& s = *state_;
  if (s.encrypted) throw ContainerError("the entry is encrypted, and Sonafex reads no encrypted entries");
  if (s.unpacked > limit)
    throw ContainerError("the entry unpacks to more than the " + std::to_string(limit >> 20) +
                         " MB Sonafex reads from an archive");
  char local[kLocalSize];
  s.readAt(local, sizeof local, s.localAt);
  if (little32(local) != kLocalMark) throw ContainerError("the entry cannot be unpacked: its local header is missing");
  const std::uint64_t dataAt = s.localAt + kLocalSize + little16(local + 26) + little16(local + 28);
  if (dataAt > s.size || s.size - dataAt < s.packed)
    throw ContainerError("the entry cannot be unpacked: it runs past the end of the archive");
  std::string bytes;
  if (s.method == 0) {
    if (s.packed != s.unpacked) throw ContainerError("the entry cannot be unpacked: its stored sizes differ");
    bytes.resize(s.packed);
    s.readAt(bytes.data(), bytes.size(), dataAt);
  } else if (s.method == 8) {
    z_stream zip{};
    if (inflateInit2(&zip, -MAX_WBITS) != Z_OK) throw ContainerError("the entry cannot be unpacked");
    bytes.resize(s.unpacked);
    char block[64 * 1024];
    std::uint64_t read = 0;
    int status = Z_OK;
    zip.next_out = reinterpret_cast<Bytef*>(bytes.data());
    zip.avail_out = static_cast<uInt>(bytes.size());
    while (status == Z_OK) {
      if (zip.avail_in == 0 && read < s.packed) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, s.packed - read));
        s.readAt(block, count, dataAt + read);
        read += count;
        zip.next_in = reinterpret_cast<Bytef*>(block);
        zip.avail_in = static_cast<uInt>(count);
      }
      // A full output with input left means the entry holds more than it says.
      status = inflate(&zip, Z_NO_FLUSH);
      if (status == Z_BUF_ERROR && zip.avail_in == 0 && read == s.packed) break;
    }
    const bool whole = status == Z_STREAM_END && zip.total_out == s.unpacked;
    inflateEnd(&zip);
    if (!whole) throw ContainerError("the entry cannot be unpacked: its deflated data is damaged");
  } else {
    throw ContainerError("the entry is packed with method " + std::to_string(s.method) +
                         ", which Sonafex for Windows does not read");
  }
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  if (crc != s.crc) throw ContainerError("the entry is damaged: its CRC does not match");
  return bytes;
}

}  // namespace sonafex

namespace sonafex {

// This reader goes through the entries in the central directory's order only.
bool ArchiveStream::direct() const {
  return false;
}

std::string ArchiveStream::readAt(std::int64_t, std::uint64_t) {
  throw ContainerError("the entry cannot be read out of order");
}

}  // namespace sonafex
