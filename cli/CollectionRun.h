// What every collection action shares: its options, the name list, the
// converter, the output, and the failures met on the way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CatalogOptions.h"
#include "CategoryTable.h"
#include "Charset.h"
#include "Failures.h"
#include "InputWalk.h"
#include "OutputSink.h"
#include "RecordFile.h"
#include "SemanticNameList.h"

namespace sonafex {

class CollectionRun {
 public:
  explicit CollectionRun(CatalogOptions options);

  /// Reads the name list. A missing default list is one warning; any other
  /// failure is reported and marks the run failed, keeping the names read.
  void loadNames();
  /// Refuses an -o target that is one of the inputs (UsageError), then opens
  /// the output.
  void openOutput();
  /// Walks the inputs, calling visit for each file that is not the output;
  /// a folder that cannot be read is reported and marks the run failed.
  void walkInputs(bool withSemanticFiles, const InputWalk::Visit& visit);
  /// Shows a failure on standard error and marks the run failed.
  void reportFailure(const std::string& sentence);
  /// Runs read with the file's failures (open or read) reported, not thrown.
  template <typename Read>
  void readReporting(const std::string& path, Read&& read);
  /// Hands on the rest of the output; false when the run had failures.
  bool finish();

  const CatalogOptions& options() const { return options_; }
  const SemanticNameList& names() const { return names_; }
  bool namesRead() const { return namesRead_; }
  const TextConverter& converter() const { return converter_; }
  const CategoryTable& categories() const { return *categories_; }
  OutputSink& out() { return *out_; }

 private:
  void reportReadFailure(const std::string& path, const std::exception& failure);

  CatalogOptions options_;
  SemanticNameList names_;
  bool namesRead_ = false;
  TextConverter converter_;
  std::optional<CategoryTable> categories_;  // made once the list is read
  std::unique_ptr<OutputSink> out_;
  bool failed_ = false;
};

/// What reading a library found besides its records.
struct LibraryScan {
  std::uint64_t records = 0;
  std::uint64_t ignoredBytes = 0;  ///< after the last whole record
};

/// Reads a library front to back in large blocks, calling onRecord(number,
/// record) for each whole 256-byte record, number 1-based. Failures are the
/// core's: EFOpenError, EInOutError.
template <typename OnRecord>
LibraryScan scanLibrary(const std::string& path, OnRecord&& onRecord) {
  constexpr std::size_t kRecordsPerRead = 256;
  constexpr std::size_t kRecordSize = 256;
  RecordFile file(path);
  constexpr std::size_t kBlockSize = kRecordsPerRead * kRecordSize;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  LibraryScan scan;
  for (;;) {
    const std::size_t got = file.read(block.get(), kBlockSize);
    for (std::size_t at = 0; at + kRecordSize <= got; at += kRecordSize) onRecord(++scan.records, block.get() + at);
    if (got < kBlockSize) {
      scan.ignoredBytes = got % kRecordSize;
      return scan;
    }
  }
}

template <typename Read>
void CollectionRun::readReporting(const std::string& path, Read&& read) {
  try {
    read();
  } catch (const Failure& failure) {
    reportReadFailure(path, failure);
  }
}

}  // namespace sonafex
