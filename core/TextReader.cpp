#include "TextReader.h"

#include "Failures.h"

namespace sonafex {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kLf = 10;
constexpr char kCr = 13;
constexpr char kEof = 26;

}  // namespace

TextReader::TextReader(const std::string& path) : buffer_(kBufferSize) {
  OsError error;
  if (!file_.open(path, NativeFile::Access::ReadText, error)) {
    // No number of the old table fits; the words say it.
    if (error.notRegularFile) throw EFOpenError(NativeFile::absolutePath(path), error.text);
    throw EInOutError(error);
  }
}

bool TextReader::fill() {
  OsError error;
  const std::int64_t got = file_.read(buffer_.data(), buffer_.size(), error);
  if (got < 0) throw EInOutError(error);
  pos_ = 0;
  end_ = static_cast<std::size_t>(got);
  return end_ > 0;
}

int TextReader::peek() {
  if (pos_ == end_ && !fill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

bool TextReader::atEnd() {
  const int next = peek();
  return next < 0 || next == kEof;
}

std::string TextReader::readLine() {
  std::string line;
  for (;;) {
    if (pos_ == end_ && !fill()) return line;
    std::size_t stop = pos_;
    while (stop < end_ && buffer_[stop] != kLf && buffer_[stop] != kCr && buffer_[stop] != kEof) ++stop;
    line.append(buffer_.data() + pos_, stop - pos_);
    pos_ = stop;
    if (pos_ == end_) continue;
    const char special = buffer_[pos_++];
    if (special == kLf) return line;
    if (special == kCr) {
      if (peek() == kLf) {
        ++pos_;
        return line;
      }
      continue;  // a CR that ends no line is dropped
    }
    skipRestOfLine();
    return line;
  }
}

void TextReader::skipRestOfLine() {
  for (;;) {
    if (pos_ == end_ && !fill()) return;
    const char byte = buffer_[pos_];
    // A second Ctrl-Z stays unread, so the next end test finds the end of the file.
    if (byte == kEof) return;
    ++pos_;
    if (byte == kLf) return;
  }
}

void TextReader::close() {
  OsError error;
  if (!file_.close(error)) throw EInOutError(error);
}

}  // namespace sonafex
