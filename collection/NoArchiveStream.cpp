/*
 * Satisfies the ArchiveStream interface without reading an archive: both openers throw
 * ContainerError, so neither yields a stream to call next() or read() on.
 */
#include "ArchiveStream.h"
#include "ContainerFormat.h"

namespace sonafex {

// Empty, but defined before the destructor, since unique_ptr needs a complete type to delete.
struct ArchiveStream::State {};
ArchiveStream::ArchiveStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArchiveStream::~ArchiveStream() = default;
std::unique_ptr<ArchiveStream> ArchiveStream::openFile(const std::string&) {
  throw ContainerError("archives cannot be read here");
}
std::unique_ptr<ArchiveStream> ArchiveStream::openMemory(const std::string&) {
  throw ContainerError("archives cannot be read here");
}
bool ArchiveStream::next(ArchiveEntry&) { return false; }
std::string ArchiveStream::read(std::uint64_t) { return {}; }

}  // namespace sonafex
