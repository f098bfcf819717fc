/*
 * Collects text lines in a fixed buffer and passes it to a NativeFile each time it fills. put
 * copies and handOver writes; refused_ remembers a failed write, after which neither close nor the
 * destructor sends leftover bytes.
 */
#include "ExportFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Failures.h"

namespace sonafex {

ExportFile::ExportFile(const std::string& name) {
  OsError error;
  if (!file_.open(name, NativeFile::Access::CreateText, error)) throw EInOutError(error);
}

ExportFile::~ExportFile() {
  if (!file_.isOpen()) return;
  OsError ignored;
  // After a refused write the buffer holds the tail of a line whose head was
  // lost; writing it would only garble the file.
  if (!refused_ && used_ > 0) file_.write(buffer_.data(), used_, ignored);
  file_.close(ignored);
}

void ExportFile::handOver() {
  OsError error;
  // The count goes to zero before the write, so a refusal does not leave the buffer full.
  const std::size_t size = std::exchange(used_, 0);
  if (!file_.write(buffer_.data(), size, error)) {
    refused_ = true;
    throw EInOutError(error);
  }
}

void ExportFile::put(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t room = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_.data() + used_, data, room);
    used_ += room;
    data += room;
    size -= room;
    if (used_ == kBufferSize) handOver();
  }
}

void ExportFile::writeLine(std::string_view text) {
  put(text.data(), text.size());
  put("\r\n", 2);
}

void ExportFile::close() {
  OsError error;
  bool handed = true;
  if (used_ > 0 && !refused_) {
    handed = file_.write(buffer_.data(), used_, error);
    used_ = 0;
  }
  OsError closeError;
  // The file is closed even after a refused write, whose error, being the earlier one, is then
  // thrown.
  const bool closed = file_.close(closeError);
  if (!handed) throw EInOutError(error);
  if (!closed) throw EInOutError(closeError);
}

}  // namespace sonafex
