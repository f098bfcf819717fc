/*
 * Turns NativeFile's error returns into exceptions, so a caller gets either an open file and byte
 * counts or a throw.
 */
#include "RecordFile.h"

#include "Failures.h"

namespace sonafex {

RecordFile::RecordFile(const std::string& path, NativeFile::Access access) {
  OsError error;
  if (!file_.open(path, access, error))
    throw EFOpenError(NativeFile::absolutePath(path), error.text);
}

std::size_t RecordFile::read(char* buffer, std::size_t size) {
  OsError error;
  const std::int64_t got = file_.read(buffer, size, error);
  // Tested before the cast, since -1 as a size_t would look like a huge count.
  if (got < 0) throw EInOutError(error);
  return static_cast<std::size_t>(got);
}

}  // namespace sonafex

namespace sonafex {

std::size_t RecordFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
  OsError error;
  const std::int64_t got = file_.readAt(buffer, size, offset, error);
  // Only a refused read throws; a short count passes through, so the caller must compare it with
  // size.
  if (got < 0) throw EInOutError(error);
  return static_cast<std::size_t>(got);
}

}  // namespace sonafex
