// The libarchive calls the archive reader makes, through one table. Linux
// loads the library the first time an archive is opened rather than at the
// start of every run: with the compression, XML and Unicode libraries it
// brings, it costs each start of sonafex-list a few milliseconds, and most
// runs meet no archive. Windows links its own build in.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace sonafex {

#define SONAFEX_ARCHIVE_CALLS(CALL)                                                                  \
  CALL(archive_entry_filetype)                                                                       \
  CALL(archive_entry_is_encrypted)                                                                   \
  CALL(archive_entry_pathname)                                                                       \
  CALL(archive_entry_pathname_utf8)                                                                  \
  CALL(archive_entry_size)                                                                           \
  CALL(archive_entry_size_is_set)                                                                    \
  CALL(archive_error_string)                                                                         \
  CALL(archive_filter_code)                                                                          \
  CALL(archive_filter_count)                                                                         \
  CALL(archive_read_data)                                                                            \
  CALL(archive_read_free)                                                                            \
  CALL(archive_read_header_position)                                                                 \
  CALL(archive_read_new)                                                                             \
  CALL(archive_read_next_header)                                                                     \
  CALL(archive_read_open1)                                                                           \
  CALL(archive_read_set_callback_data)                                                               \
  CALL(archive_read_set_format_option)                                                               \
  CALL(archive_read_set_read_callback)                                                               \
  CALL(archive_read_set_seek_callback)                                                               \
  CALL(archive_read_set_skip_callback)                                                               \
  CALL(archive_read_support_filter_bzip2)                                                            \
  CALL(archive_read_support_filter_gzip)                                                             \
  CALL(archive_read_support_filter_xz)                                                               \
  CALL(archive_read_support_format_7zip)                                                             \
  CALL(archive_read_support_format_lha)                                                              \
  CALL(archive_read_support_format_tar)                                                              \
  CALL(archive_read_support_format_zip_streamable)                                                   \
  CALL(archive_set_error)

struct ArchiveCalls {
#define SONAFEX_ARCHIVE_CALL(name) decltype(&::name) name = nullptr;
  SONAFEX_ARCHIVE_CALLS(SONAFEX_ARCHIVE_CALL)
#undef SONAFEX_ARCHIVE_CALL
};

/// The calls, the library loaded first where it is loaded at all;
/// ContainerError, naming the library and the system's words, when it cannot
/// be (and again at every later call).
const ArchiveCalls& archiveCalls();

}  // namespace sonafex
