#include "ArchiveStream.h"

#ifndef _WIN32
#include <locale.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "ArchiveLibrary.h"
#include "ContainerFormat.h"
#include "LittleEndian.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

enum class Kind { Zip, Tar, TarGz, TarBz2, TarXz, Lha, SevenZip };

bool endsWithIgnoringCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char want, char have) { return want == (have >= 'A' && have <= 'Z' ? have + 32 : have); });
}

Kind kindOfName(const std::string& name) {
  if (endsWithIgnoringCase(name, ".zip")) return Kind::Zip;
  if (endsWithIgnoringCase(name, ".lzh") || endsWithIgnoringCase(name, ".lha")) return Kind::Lha;
  if (endsWithIgnoringCase(name, ".7z")) return Kind::SevenZip;
  if (endsWithIgnoringCase(name, ".tar.gz") || endsWithIgnoringCase(name, ".tgz")) return Kind::TarGz;
  if (endsWithIgnoringCase(name, ".tar.bz2") || endsWithIgnoringCase(name, ".tbz2")) return Kind::TarBz2;
  if (endsWithIgnoringCase(name, ".tar.xz") || endsWithIgnoringCase(name, ".txz")) return Kind::TarXz;
  return Kind::Tar;
}

std::string notOfKind(Kind kind) {
  switch (kind) {
    case Kind::Zip:
      return "it is not a zip archive";
    case Kind::Tar:
      return "it is not a tar archive";
    case Kind::TarGz:
      return "it is not a gzip-compressed tar archive";
    case Kind::TarBz2:
      return "it is not a bzip2-compressed tar archive";
    case Kind::TarXz:
      return "it is not an xz-compressed tar archive";
    case Kind::Lha:
      return "it is not an LHA archive";
    case Kind::SevenZip:
      break;
  }
  return "it is not a 7z archive";
}

// The compressions a tar is read through. A tar named for one of them must be
// compressed with it; a plain ".tar" may be compressed with any.
struct Compression {
  Kind kind;
  int code;          // libarchive's filter code
  const char* name;  // as a message names it
  decltype(ArchiveCalls::archive_read_support_filter_gzip) ArchiveCalls::*support;
};

constexpr Compression kCompressions[] = {
    {Kind::TarGz, ARCHIVE_FILTER_GZIP, "gzip", &ArchiveCalls::archive_read_support_filter_gzip},
    {Kind::TarBz2, ARCHIVE_FILTER_BZIP2, "bzip2", &ArchiveCalls::archive_read_support_filter_bzip2},
    {Kind::TarXz, ARCHIVE_FILTER_XZ, "xz", &ArchiveCalls::archive_read_support_filter_xz},
};

// The compression an archive of this kind is named for; none for a plain
// tar and the other kinds.
const Compression* compressionOf(Kind kind) {
  for (const Compression& compression : kCompressions)
    if (compression.kind == kind) return &compression;
  return nullptr;
}

// True when libarchive decompresses it with a library built into it. Where
// it lacks one it says ARCHIVE_WARN and would start an outside program for
// the archive instead, which Sonafex never lets an archive's bytes do; asked
// once, of an archive object of its own, since a filter set up cannot be
// taken back.
bool builtIn(const Compression& compression) {
  static const std::vector<bool> answers = [] {
    const ArchiveCalls& la = archiveCalls();
    std::vector<bool> built;
    for (const Compression& each : kCompressions) {
      struct archive* probe = la.archive_read_new();
      built.push_back((la.*each.support)(probe) == ARCHIVE_OK);
      la.archive_read_free(probe);
    }
    return built;
  }();
  return answers[static_cast<std::size_t>(&compression - kCompressions)];
}

// libarchive turns an entry's name into the thread's multibyte charset, and
// gives no name at all for one that charset cannot hold: in the C locale
// (sonafex-list's) every name past ASCII, from a 7z's UTF-16 as from a UTF-8
// header. While it works, the thread's charset is UTF-8, as Sonafex keeps
// its paths; C.UTF-8 is built into the C library.
class Utf8Names {
 public:
#ifndef _WIN32
  Utf8Names() {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) before_ = uselocale(utf8);
  }
  ~Utf8Names() {
    if (before_ != static_cast<locale_t>(0)) uselocale(before_);
  }

 private:
  locale_t before_ = static_cast<locale_t>(0);
#else
  // Windows' libarchive turns names into UTF-8 with the system's own calls,
  // whatever the locale.
  Utf8Names() {}
#endif
};

// The archive's bytes, in a file on disk or in memory.
class Source {
 public:
  explicit Source(const std::string& path) : file_(std::in_place, path) {
    FileStamp stamp;
    size_ = file_->stamp(stamp) ? stamp.size : 0;
  }
  explicit Source(const std::string* bytes) : memory_(bytes), size_(bytes->size()) {}
  std::uint64_t size() const { return size_; }
  const std::string* memory() const { return memory_; }
  /// Up to count bytes from offset on, fewer only at the end.
  std::size_t readAt(char* buffer, std::size_t count, std::uint64_t offset) {
    if (offset >= size_) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (memory_ != nullptr) {
      std::memcpy(buffer, memory_->data() + offset, count);
      return count;
    }
    return file_->readAt(buffer, count, offset);
  }

 private:
  std::optional<RecordFile> file_;
  const std::string* memory_ = nullptr;
  std::uint64_t size_ = 0;
};

// libarchive over the bytes of a source from begin to end: the whole archive,
// or one entry of it, so that reading that entry never touches the others.
class Reader {
 public:
  Reader(Source& source, std::uint64_t begin, std::uint64_t end, Kind kind)
      : source_(source), begin_(begin), end_(std::max(begin, std::min(end, source.size()))), at_(begin_) {
    switch (kind) {
      case Kind::Zip:
        // Never the seekable zip reader: it would read the whole central
        // directory again for each entry.
        la_.archive_read_support_format_zip_streamable(archive_);
        break;
      case Kind::Lha:
        la_.archive_read_support_format_lha(archive_);
        // An LHA header says nothing of its names' charset, and libarchive
        // takes them for Shift JIS, refusing the whole archive at the first
        // name that is not. Read as Latin-1, every name is some text, one
        // for each byte string, so every entry is listed and can be named.
        la_.archive_read_set_format_option(archive_, "lha", "hdrcharset", "ISO-8859-1");
        break;
      case Kind::SevenZip:
        la_.archive_read_support_format_7zip(archive_);
        break;
      case Kind::Tar:
      case Kind::TarGz:
      case Kind::TarBz2:
      case Kind::TarXz:
        la_.archive_read_support_format_tar(archive_);
        // State has refused a tar named for a compression that is not built in.
        for (const Compression& compression : kCompressions)
          if ((kind == Kind::Tar || kind == compression.kind) && builtIn(compression))
            (la_.*compression.support)(archive_);
#ifdef _WIN32
        // A tar header without a pax charset takes its names for the system's
        // code page on Windows; Linux reads them as UTF-8, as tar writes them there.
        la_.archive_read_set_format_option(archive_, "tar", "hdrcharset", "UTF-8");
#endif
        break;
    }
    la_.archive_read_set_read_callback(archive_, &Reader::readBlock);
    la_.archive_read_set_skip_callback(archive_, &Reader::skip);
    la_.archive_read_set_seek_callback(archive_, &Reader::seek);
    la_.archive_read_set_callback_data(archive_, this);
  }
  ~Reader() { la_.archive_read_free(archive_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  struct archive* get() const { return archive_; }
  /// False when libarchive knows no archive of its kind in the bytes.
  bool open() {
    if (la_.archive_read_open1(archive_) == ARCHIVE_OK) return true;
    rethrowReadFailure();
    return false;
  }
  /// A failure of the file under libarchive is the file's failure, in its words.
  void rethrowReadFailure() const {
    if (error_) std::rethrow_exception(error_);
  }
  [[noreturn]] void fail(const std::string& what) const {
    rethrowReadFailure();
    const char* words = la_.archive_error_string(archive_);
    std::string message = what;
    if (words != nullptr && *words != '\0') message += ": " + std::string(words);
    throw ContainerError(message);
  }
  /// The current entry's bytes, at most limit of them.
  std::string data(std::uint64_t limit) const {
    std::string bytes;
    char block[64 * 1024];
    for (;;) {
      const la_ssize_t got = la_.archive_read_data(archive_, block, sizeof block);
      if (got == 0) return bytes;
      if (got < 0) fail("the entry cannot be unpacked");
      if (bytes.size() + static_cast<std::uint64_t>(got) > limit)
        throw ContainerError("the entry unpacks to more than the " + std::to_string(limit >> 20) +
                             " MB Sonafex reads from an archive");
      bytes.append(block, static_cast<std::size_t>(got));
    }
  }

 private:
  static la_ssize_t readBlock(struct archive* archive, void* data, const void** buffer) {
    auto& self = *static_cast<Reader*>(data);
    const std::uint64_t left = self.end_ - self.at_;
    if (self.source_.memory() != nullptr) {
      *buffer = self.source_.memory()->data() + self.at_;
      self.at_ = self.end_;
      return static_cast<la_ssize_t>(left);
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, left));
    if (self.block_.size() < want) self.block_.resize(want);
    try {
      const std::size_t got = self.source_.readAt(self.block_.data(), want, self.at_);
      self.at_ += got;
      *buffer = self.block_.data();
      return static_cast<la_ssize_t>(got);
    } catch (...) {
      self.error_ = std::current_exception();
      archiveCalls().archive_set_error(archive, EIO, "the file cannot be read");
      return -1;
    }
  }
  static la_int64_t skip(struct archive*, void* data, la_int64_t request) {
    auto& self = *static_cast<Reader*>(data);
    const std::uint64_t step = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)),
                                                       self.end_ - self.at_);
    self.at_ += step;
    return static_cast<la_int64_t>(step);
  }
  static la_int64_t seek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto& self = *static_cast<Reader*>(data);
    const std::int64_t base = whence == SEEK_SET   ? static_cast<std::int64_t>(self.begin_)
                              : whence == SEEK_CUR ? static_cast<std::int64_t>(self.at_)
                                                   : static_cast<std::int64_t>(self.end_);
    const std::int64_t to = std::clamp<std::int64_t>(base + offset, static_cast<std::int64_t>(self.begin_),
                                                     static_cast<std::int64_t>(self.end_));
    self.at_ = static_cast<std::uint64_t>(to);
    return static_cast<la_int64_t>(self.at_ - self.begin_);
  }

  static constexpr std::size_t kBlock = 64 * 1024;
  Source& source_;
  std::uint64_t begin_, end_, at_;
  std::vector<char> block_;
  std::exception_ptr error_;
  const ArchiveCalls& la_ = archiveCalls();
  struct archive* archive_ = la_.archive_read_new();
};


constexpr std::uint32_t kLocalMark = 0x04034B50;

// A file with no zip end record: a zip cut short when it starts like one.
class NoEndRecord : public ContainerError {
 public:
  using ContainerError::ContainerError;
};

// A zip's central directory: every entry's name and where its local header
// lies, read before any entry, so that the entries can be taken in any order.
// Stale local headers that the directory no longer lists (a zip updated in
// place) are never met.
class ZipDirectory {
 public:
  explicit ZipDirectory(Source& source) {
    const std::uint64_t size = source.size();
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndSize + 0xFFFF));
    std::string end(tail, '\0');
    if (source.readAt(end.data(), tail, size - tail) != tail) throw ContainerError(notOfKind(Kind::Zip));
    // A file shorter than the end record has none.
    std::size_t at = tail < kEndSize ? 0 : tail - kEndSize + 1;
    bool found = false;
    while (!found && at > 0) found = little32(end.data() + --at) == kEndMark;
    if (!found)
      throw NoEndRecord(notOfKind(Kind::Zip) + " (it has no end of central directory record)");
    const char* record = end.data() + at;
    std::uint64_t count = little16(record + 10);
    std::uint64_t directorySize = little32(record + 12);
    std::uint64_t directoryAt = little32(record + 16);
    // More than 65,535 entries, or more than 4 GB: the zip64 end record holds the numbers.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryAt == 0xFFFFFFFF) {
      const std::uint64_t endAt = size - tail + at;
      char locator[20];
      char end64[56];
      if (endAt < sizeof locator || source.readAt(locator, sizeof locator, endAt - sizeof locator) != sizeof locator ||
          little32(locator) != kLocatorMark)
        throw ContainerError("the archive is damaged: its zip64 end record is missing");
      if (source.readAt(end64, sizeof end64, little64(locator + 8)) != sizeof end64 || little32(end64) != kEnd64Mark)
        throw ContainerError("the archive is damaged: its zip64 end record is missing");
      count = little64(end64 + 32);
      directorySize = little64(end64 + 40);
      directoryAt = little64(end64 + 48);
    }
    if (directoryAt > size || size - directoryAt < directorySize)
      throw ContainerError("the archive is damaged: its central directory lies past its end");
    if (directorySize > kDirectoryLimit)
      throw ContainerError("its central directory holds more than the " + std::to_string(kDirectoryLimit >> 20) +
                           " MB Sonafex reads");
    directory_.resize(static_cast<std::size_t>(directorySize));
    if (source.readAt(directory_.data(), directory_.size(), directoryAt) != directory_.size())
      throw ContainerError("the archive is damaged: it ends too soon");
    remaining_ = count;
    // Each entry's bytes end where the next local header, or the directory, begins.
    ends_.push_back(directoryAt);
    for (std::size_t from = 0; from + kEntrySize <= directory_.size() && little32(directory_.data() + from) == kEntryMark;) {
      const Fields fields = fieldsAt(from);
      if (fields.localAt < directoryAt) ends_.push_back(fields.localAt);
      from = fields.next;
    }
    std::sort(ends_.begin(), ends_.end());
  }

  bool next(ArchiveEntry& entry) {
    if (remaining_ == 0) {
      std::string().swap(directory_);
      return false;
    }
    if (directory_.size() - next_ < kEntrySize || little32(directory_.data() + next_) != kEntryMark)
      throw ContainerError("the archive is damaged: its central directory is cut short");
    const Fields fields = fieldsAt(next_);
    if (fields.next > directory_.size())
      throw ContainerError("the archive is damaged: its central directory is cut short");
    next_ = fields.next;
    --remaining_;
    entry.stored = fields.name;
    entry.path = cleanArchivePath(fields.name);
    entry.size = fields.size > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(fields.size);
    entry.position = fields.localAt > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(fields.localAt);
    entry.encrypted = fields.encrypted;
    entry.regularFile = fields.regularFile;
    entry.nameUnreadable = false;
    return true;
  }

  /// True when two entries of the directory point to one local header: each
  /// would unpack the same bytes again, the way a zip bomb multiplies them.
  bool shared(std::uint64_t position) const {
    const auto [from, to] = std::equal_range(ends_.begin(), ends_.end(), position);
    return to - from > 1;
  }

  /// Where the bytes of the entry whose local header lies at position end.
  std::uint64_t endOf(std::uint64_t position) const {
    const auto after = std::upper_bound(ends_.begin(), ends_.end(), position);
    return after == ends_.end() ? ends_.back() : *after;
  }

 private:
  struct Fields {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t localAt = 0;
    bool encrypted = false;
    bool regularFile = false;
    std::size_t next = 0;  // the next record's offset; past the directory when cut short
  };

  // The fields of the record at from, which holds at least its fixed part.
  Fields fieldsAt(std::size_t from) const {
    const char* record = directory_.data() + from;
    const std::size_t nameSize = little16(record + 28);
    const std::size_t extraSize = little16(record + 30);
    const std::size_t commentSize = little16(record + 32);
    Fields fields;
    fields.next = from + kEntrySize + nameSize + extraSize + commentSize;
    if (fields.next > directory_.size()) return fields;
    fields.name.assign(record + kEntrySize, nameSize);
    fields.encrypted = (little16(record + 8) & 1) != 0;
    fields.size = little32(record + 24);
    std::uint64_t packed = little32(record + 20);
    fields.localAt = little32(record + 42);
    // zip64: the sizes and the offset that did not fit, in this order.
    for (const char* extra = record + kEntrySize + nameSize; extra + 4 <= record + kEntrySize + nameSize + extraSize;) {
      const std::size_t length = little16(extra + 2);
      const char* field = extra + 4;
      const char* fieldEnd = std::min(field + length, record + kEntrySize + nameSize + extraSize);
      if (little16(extra) == 1) {
        for (std::uint64_t* value : {&fields.size, &packed, &fields.localAt}) {
          if (*value != 0xFFFFFFFF) continue;
          if (field + 8 > fieldEnd) break;
          *value = little64(field);
          field += 8;
        }
      }
      extra += 4 + length;
    }
    // A folder ends in a separator; a link made on Unix says so in its mode.
    const bool unix = static_cast<unsigned char>(record[5]) == 3;
    const std::uint32_t type = (little32(record + 38) >> 16) & 0170000;
    fields.regularFile = !fields.name.empty() && fields.name.back() != '/' && fields.name.back() != '\\' &&
                         (!unix || type == 0 || type == 0100000);
    return fields;
  }

  static constexpr std::uint32_t kEndMark = 0x06054B50;
  static constexpr std::uint32_t kLocatorMark = 0x07064B50;
  static constexpr std::uint32_t kEnd64Mark = 0x06064B50;
  static constexpr std::uint32_t kEntryMark = 0x02014B50;
  static constexpr std::size_t kEndSize = 22;
  static constexpr std::size_t kEntrySize = 46;
  // The central directory of 100,000 libraries is some 7 MB.
  static constexpr std::uint64_t kDirectoryLimit = 16u << 20;

  std::string directory_;
  std::size_t next_ = 0;
  std::uint64_t remaining_ = 0;
  std::vector<std::uint64_t> ends_;
};

}  // namespace

struct ArchiveStream::State {
  static constexpr std::uint64_t kSlack = 4096;
  Source source;
  Kind kind;
  std::optional<ZipDirectory> zip;     // a zip
  std::unique_ptr<Reader> reader;      // any other kind, read straight through
  bool direct = false;
  bool cutShort = false;  // a zip without its end record, read through its local headers
  std::int64_t current = -1;           // the position of the entry next() gave last
  std::vector<std::uint64_t> headers;  // where every header met lies, when direct

  State(Source&& from, Kind of) : source(std::move(from)), kind(of) {
    if (kind == Kind::Zip) {
      try {
        zip.emplace(source);
        direct = true;
        return;
      } catch (const NoEndRecord&) {
        // A zip cut short keeps its local headers: the entries before the cut
        // are still listed, read straight through, and the cut is reported.
        char start[4] = {};
        if (source.readAt(start, sizeof start, 0) != sizeof start || little32(start) != kLocalMark) throw;
        cutShort = true;
      }
    }
    const Compression* named = compressionOf(kind);
    if (named != nullptr && !builtIn(*named))
      throw ContainerError(std::string("this build of Sonafex cannot read ") + named->name +
                           "-compressed tar archives: its libarchive would start an outside program for them, and "
                           "Sonafex runs none");
    reader = std::make_unique<Reader>(source, 0, source.size(), kind);
    if (!reader->open()) throw ContainerError(notOfKind(kind));
    struct archive* archive = reader->get();
    const ArchiveCalls& la = archiveCalls();
    const int filters = la.archive_filter_count(archive);
    bool compressed = false;
    bool asNamed = named == nullptr;
    for (int filter = 0; filter < filters; ++filter) {
      const int code = la.archive_filter_code(archive, filter);
      compressed = compressed || code != ARCHIVE_FILTER_NONE;
      asNamed = asNamed || code == named->code;
    }
    if (!asNamed) throw ContainerError(notOfKind(kind));
    // An uncompressed tar or LHA archive has each entry's header where the
    // walk can go straight to it; a compressed stream and a 7z's solid blocks do not.
    direct = !compressed && (kind == Kind::Tar || kind == Kind::Lha);
  }

  // The entry whose header lies at position, read by a reader of its own.
  std::string readAt(std::int64_t position, std::uint64_t limit) {
    if (position < 0) throw ContainerError("the entry cannot be found in the archive");
    const auto at = static_cast<std::uint64_t>(position);
    std::uint64_t end = source.size();
    if (zip) {
      if (zip->shared(at))
        throw ContainerError("the entry's bytes are another entry's too, as in a zip bomb, and Sonafex does not read them");
      end = zip->endOf(at);
    } else {
      const auto after = std::upper_bound(headers.begin(), headers.end(), at);
      if (after != headers.end()) end = *after;
    }
    // A little past the entry's end: libarchive's LHA decoder asks for more
    // bytes once it has had all of the entry's, before it ends.
    Reader one(source, at, end + kSlack, kind);
    if (!one.open()) throw ContainerError("the entry cannot be unpacked: its header is missing");
    const ArchiveCalls& la = archiveCalls();
    struct archive_entry* header = nullptr;
    if (la.archive_read_next_header(one.get(), &header) < ARCHIVE_WARN) one.fail("the entry cannot be unpacked");
    if (la.archive_entry_is_encrypted(header) != 0)
      throw ContainerError("the entry is encrypted, and Sonafex reads no encrypted entries");
    return one.data(limit);
  }
};

ArchiveStream::ArchiveStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

ArchiveStream::~ArchiveStream() = default;

std::unique_ptr<ArchiveStream> ArchiveStream::openFile(const std::string& path) {
  const Utf8Names names;
  // RecordFile opens without waiting and takes only a regular file, so a
  // named pipe under an archive's name is refused rather than waited on.
  return std::unique_ptr<ArchiveStream>(new ArchiveStream(std::make_unique<State>(Source(path), kindOfName(path))));
}

std::unique_ptr<ArchiveStream> ArchiveStream::openMemory(const std::string& bytes, const std::string& name) {
  const Utf8Names names;
  return std::unique_ptr<ArchiveStream>(new ArchiveStream(std::make_unique<State>(Source(&bytes), kindOfName(name))));
}

bool ArchiveStream::next(ArchiveEntry& entry) {
  const Utf8Names names;
  State& s = *state_;
  if (s.zip) {
    if (!s.zip->next(entry)) return false;
    s.current = entry.position;
    return true;
  }
  const ArchiveCalls& la = archiveCalls();
  struct archive_entry* header = nullptr;
  const int status = la.archive_read_next_header(s.reader->get(), &header);
  if (status == ARCHIVE_EOF && s.cutShort)
    throw ContainerError("the archive is damaged: it has no end of central directory record");
  if (status == ARCHIVE_EOF) return false;
  if (status < ARCHIVE_WARN) s.reader->fail("the archive is damaged");
  // The name as UTF-8 whatever the locale: libarchive converts it from the
  // archive's own charset (UTF-16 in a 7z, UTF-8 in a pax header).
  const char* name = la.archive_entry_pathname_utf8(header);
  if (name == nullptr) name = la.archive_entry_pathname(header);
  entry.nameUnreadable = name == nullptr;
  entry.stored = name != nullptr ? name : "";
  entry.path = cleanArchivePath(entry.stored);
  entry.size = la.archive_entry_size_is_set(header) ? la.archive_entry_size(header) : -1;
  entry.regularFile = la.archive_entry_filetype(header) == AE_IFREG;
  entry.encrypted = la.archive_entry_is_encrypted(header) != 0;
  entry.position = -1;
  if (s.direct) {
    entry.position = la.archive_read_header_position(s.reader->get());
    if (entry.position >= 0) s.headers.push_back(static_cast<std::uint64_t>(entry.position));
  }
  s.current = entry.position;
  return true;
}

std::string ArchiveStream::read(std::uint64_t limit) {
  const Utf8Names names;
  State& s = *state_;
  if (s.zip) return s.readAt(s.current, limit);
  return s.reader->data(limit);
}

bool ArchiveStream::direct() const {
  return state_->direct;
}

std::string ArchiveStream::readAt(std::int64_t position, std::uint64_t limit) {
  const Utf8Names names;
  return state_->readAt(position, limit);
}

}  // namespace sonafex
