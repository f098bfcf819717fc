/*
 * Gathers output text in one buffer and passes it on, in order, to a new file, to a pipe or device
 * that already exists, or to standard output. The constructors choose the place by setting at most
 * one of the two file pointers, and handOn branches on which one is set. Failures of all three
 * come out as OutputFailure. A run has to end with finish(), since the destructor hands on nothing
 * the buffer still holds.
 */
#include "OutputSink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace sonafex {

OutputSink::OutputSink() {
  buffer_.reserve(kBlockSize * 2);
}

OutputSink::OutputSink(const std::string& path) : path_(path) {
  std::error_code failed;
  const auto status = std::filesystem::status(std::filesystem::path(std::u8string(path.begin(), path.end())), failed);
  // status() follows links, so a link to a device counts as the device. A path that does not exist
  // yet takes the other branch.
  if (!failed && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    file_ = std::make_unique<NativeFile>();
    OsError error;
    if (!file_->open(path, NativeFile::Access::CreateText, error))
      throw OutputFailure("cannot create \"" + path + "\": " + error.text);
  } else {
    try {
      newFile_ = std::make_unique<NewFile>(path);
    } catch (const SaveError& refusal) {
      throw OutputFailure(refusal.what());
    }
  }
  buffer_.reserve(kBlockSize * 2);
}

OutputSink::~OutputSink() = default;

void OutputSink::handOver() {
  if (buffer_.empty()) return;
  // The buffer is emptied whatever happens, so a failure is reported once.
  struct Emptied {
    std::string& buffer;
    ~Emptied() { buffer.clear(); }
  } emptied{buffer_};
  handOn(buffer_.data(), buffer_.size());
}

void OutputSink::write(const char* data, std::size_t size) {
  if (buffer_.size() + size < kBlockSize) {
    buffer_.append(data, size);
    return;
  }
  // What is buffered goes first, to keep the order: with 60 KiB waiting and 10 KiB given, the 60
  // go on and the 10 start the emptied buffer.
  handOver();
  if (size < kBlockSize)
    buffer_.append(data, size);
  else
    handOn(data, size);
}

void OutputSink::handOn(const char* data, std::size_t size) {
  if (size == 0) return;
  if (newFile_) {
    try {
      newFile_->write(data, size);
    } catch (const SaveError& refusal) {
      throw OutputFailure(refusal.what());
    }
    return;
  }
  if (file_) {
    OsError error;
    if (!file_->write(data, size, error)) throw OutputFailure("cannot write to \"" + path_ + "\": " + error.text);
    return;
  }
  // Straight to the descriptor: stdio would split each block into three writes.
  OsError error;
  if (!NativeFile::writeStandardOutput(data, size, error))
    throw OutputFailure("cannot write to standard output: " + error.text);
}

void OutputSink::finish() {
  handOver();
  if (newFile_) {
    try {
      newFile_->put();
    } catch (const SaveError& refusal) {
      throw OutputFailure(refusal.what());
    }
  }
  if (file_) {
    OsError error;
    if (!file_->close(error)) throw OutputFailure("cannot write to \"" + path_ + "\": " + error.text);
  }
}

}  // namespace sonafex
