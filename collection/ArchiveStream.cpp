#include "ArchiveStream.h"

#include <archive.h>
#include <archive_entry.h>

#include "ContainerFormat.h"

namespace sonafex {

ArchiveStream::ArchiveStream() : archive_(archive_read_new()) {
  // Only the formats Sonafex names, and only filters built into libarchive:
  // "all" would let a crafted file start an outside program.
  archive_read_support_format_zip(archive_);
  archive_read_support_format_lha(archive_);
  archive_read_support_format_7zip(archive_);
  archive_read_support_format_tar(archive_);
  archive_read_support_filter_gzip(archive_);
}

ArchiveStream::~ArchiveStream() {
  archive_read_free(archive_);
}

void ArchiveStream::fail(const std::string& what) {
  const char* words = archive_error_string(archive_);
  std::string message = what;
  if (words != nullptr && *words != '\0') message += ": " + std::string(words);
  throw ContainerError(message);
}

std::unique_ptr<ArchiveStream> ArchiveStream::openFile(const std::string& path) {
  std::unique_ptr<ArchiveStream> stream(new ArchiveStream());
  if (archive_read_open_filename(stream->archive_, path.c_str(), 64 * 1024) != ARCHIVE_OK)
    stream->fail("the archive cannot be opened");
  return stream;
}

std::unique_ptr<ArchiveStream> ArchiveStream::openMemory(const std::string& bytes) {
  std::unique_ptr<ArchiveStream> stream(new ArchiveStream());
  if (archive_read_open_memory(stream->archive_, bytes.data(), bytes.size()) != ARCHIVE_OK)
    stream->fail("the archive cannot be opened");
  return stream;
}

bool ArchiveStream::next(ArchiveEntry& entry) {
  struct archive_entry* header = nullptr;
  const int status = archive_read_next_header(archive_, &header);
  if (status == ARCHIVE_EOF) return false;
  if (status < ARCHIVE_WARN) fail("the archive is damaged");
  const char* name = archive_entry_pathname_utf8(header);
  if (name == nullptr) name = archive_entry_pathname(header);
  std::string path = name != nullptr ? name : "";
  // Backslashes are folder separators in archives made on DOS and Windows.
  for (char& c : path)
    if (c == '\\') c = '/';
  // "." and ".." are dropped, so a name inside never reads as a path
  // outside its archive.
  std::string clean;
  std::size_t from = 0;
  while (from <= path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(from, slash - from);
    if (!part.empty() && part != "." && part != "..") {
      if (!clean.empty()) clean += '/';
      clean += part;
    }
    from = slash + 1;
  }
  entry.path = std::move(clean);
  entry.size = archive_entry_size_is_set(header) ? archive_entry_size(header) : -1;
  entry.regularFile = archive_entry_filetype(header) == AE_IFREG;
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  return true;
}

std::string ArchiveStream::read(std::uint64_t limit) {
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const la_ssize_t got = archive_read_data(archive_, block, sizeof block);
    if (got == 0) return bytes;
    if (got < 0) fail("the entry cannot be unpacked");
    if (bytes.size() + static_cast<std::uint64_t>(got) > limit)
      throw ContainerError("the entry unpacks to more than the " + std::to_string(limit >> 20) +
                           " MB Sonafex reads from an archive");
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace sonafex
