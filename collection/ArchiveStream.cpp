/*
 * Unpacks an archive one entry at a time through libarchive, from a file on disk or from bytes in
 * memory. Both ways of opening end in the same State, which owns the libarchive handle and its
 * position. The caller steps with next, then may call read for the entry just reached; data left
 * unread is skipped by the following next. Failures leave as ContainerError.
 */
#include "ArchiveStream.h"

#include <archive.h>
#include <archive_entry.h>

#include "ContainerFormat.h"
#ifdef _WIN32
#include "win32/SystemPath.h"
#endif

namespace sonafex {

struct ArchiveStream::State {
  struct archive* archive = archive_read_new();
  State() {
    // Only the formats Sonafex names, and only filters built into libarchive:
    // "all" would let a crafted file start an outside program.
    archive_read_support_format_zip(archive);
    archive_read_support_format_lha(archive);
    archive_read_support_format_7zip(archive);
    archive_read_support_format_tar(archive);
    archive_read_support_filter_gzip(archive);
  }
  ~State() { archive_read_free(archive); }
  [[noreturn]] void fail(const std::string& what) const {
    // These words belong to the archive, which unwinding may free, so they are copied into the
    // message before the throw.
    const char* words = archive_error_string(archive);
    std::string message = what;
    if (words != nullptr && *words != '\0') message += ": " + std::string(words);
    throw ContainerError(message);
  }
};

ArchiveStream::ArchiveStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

ArchiveStream::~ArchiveStream() = default;

std::unique_ptr<ArchiveStream> ArchiveStream::openFile(const std::string& path) {
  auto state = std::make_unique<State>();
#ifdef _WIN32
  // The narrow call takes the system's code page; the wide one reaches every
  // name Windows allows, long ones too, as the other readers do.
  const int opened = archive_read_open_filename_w(state->archive, win32::systemPath(path).c_str(), 64 * 1024);
#else
  const int opened = archive_read_open_filename(state->archive, path.c_str(), 64 * 1024);
#endif
  if (opened != ARCHIVE_OK)
    state->fail("the archive cannot be opened");
  return std::unique_ptr<ArchiveStream>(new ArchiveStream(std::move(state)));
}

// libarchive reads bytes in place without copying, so the caller must keep the string alive and
// unchanged as long as the stream.
std::unique_ptr<ArchiveStream> ArchiveStream::openMemory(const std::string& bytes) {
  auto state = std::make_unique<State>();
  if (archive_read_open_memory(state->archive, bytes.data(), bytes.size()) != ARCHIVE_OK)
    state->fail("the archive cannot be opened");
  return std::unique_ptr<ArchiveStream>(new ArchiveStream(std::move(state)));
}

bool ArchiveStream::next(ArchiveEntry& entry) {
  struct archive_entry* header = nullptr;
  const int status = archive_read_next_header(state_->archive, &header);
  if (status == ARCHIVE_EOF) return false;
  // A mere warning still yields a usable header; only codes below ARCHIVE_WARN end the walk.
  if (status < ARCHIVE_WARN) state_->fail("the archive is damaged");
  const char* name = archive_entry_pathname_utf8(header);
  if (name == nullptr) name = archive_entry_pathname(header);
  entry.path = cleanArchivePath(name != nullptr ? name : "");
  // Some archives don't state a size before the data; -1 marks that, so 0 still means an empty
  // entry.
  entry.size = archive_entry_size_is_set(header) ? archive_entry_size(header) : -1;
  entry.regularFile = archive_entry_filetype(header) == AE_IFREG;
  entry.encrypted = archive_entry_is_encrypted(header) != 0;
  return true;
}

std::string ArchiveStream::read(std::uint64_t limit) {
  std::string bytes;
  char block[64 * 1024];
  for (;;) {
    const la_ssize_t got = archive_read_data(state_->archive, block, sizeof block);
    if (got == 0) return bytes;
    if (got < 0) state_->fail("the entry cannot be unpacked");
    // Checked before appending, so bytes never outgrows limit: with 100000, a first block of 65536
    // fits and a second full one throws. Exactly limit bytes pass.
    if (bytes.size() + static_cast<std::uint64_t>(got) > limit)
      throw ContainerError("the entry unpacks to more than the " + std::to_string(limit >> 20) +
                           " MB Sonafex reads from an archive");
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace sonafex
