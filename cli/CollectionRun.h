// What every collection action shares: its options, the name list, the
// converter, the output, and the failures met on the way.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CatalogOptions.h"
#include "CategoryTable.h"
#include "Charset.h"
#include "CollectionSource.h"
#include "Failures.h"
#include "InputWalk.h"
#include "LibraryScan.h"
#include "NameTable.h"
#include "OutputSink.h"

namespace sonafex {

class CollectionRun : public CollectionSource {
 public:
  explicit CollectionRun(CatalogOptions options);

  /// Reads the name list. A missing default list is one warning; any other
  /// failure is reported and marks the run failed, keeping the names read.
  void loadNames();
  /// Refuses an -o target that is one of the inputs (UsageError), then opens
  /// the output.
  void openOutput();
  /// UsageError when input is the -o file that was there before the run,
  /// under any name.
  void refuseOutputAmong(const std::string& input) const;
  /// Standard output, for an action that writes no -o file through the sink.
  void openStandardOutput();
  /// Walks the inputs, calling visit for each file that is not the output;
  /// a folder that cannot be read is reported and marks the run failed.
  void walkInputs(bool withSemanticFiles, const InputWalk::Visit& visit) override;
  /// The same, with the walk's failures given to report instead, and the
  /// disk images on disk given to image when it is set, for the caller to
  /// walk (visiting what admits takes).
  void walkInputs(bool withSemanticFiles, const InputWalk::Visit& visit, const InputWalk::Report& report,
                  const InputWalk::Image& image = nullptr);
  /// False for the output file, which the run made empty and is no input;
  /// UsageError when file, or the container that holds it, is the -o file
  /// that was there before. Safe to call from any thread.
  bool admits(const InputFile& file) const;
  /// Shows a failure on standard error and marks the run failed.
  void reportFailure(const std::string& sentence);
  /// Runs read with the file's failures (open or read) reported, not thrown.
  void readReporting(const std::string& path, const std::function<void()>& read) override;
  /// Added to the report of an output that could not be written: what the
  /// run did all the same.
  void noteOnOutputFailure(std::string note) { outputFailureNote_ = std::move(note); }
  /// Hands on the rest of the output; false when the run had failures.
  bool finish();

  const CatalogOptions& options() const { return options_; }
  const NameTable& nameTable() const override { return names_; }
  const TextConverter& converter() const override { return converter_; }
  const CategoryTable& categories() const { return *categories_; }
  OutputSink& out() { return *out_; }

 private:
  CatalogOptions options_;
  NameTable names_;
  TextConverter converter_;
  std::optional<CategoryTable> categories_;  // made once the list is read
  std::unique_ptr<OutputSink> out_;
  bool failed_ = false;
  std::string outputFailureNote_;
  std::string outputName_;    // the -o file's own name, without its folder
  bool outputKnown_ = false;  // the -o file existed when the run began
  FileStamp outputStamp_;
};

}  // namespace sonafex
