#include "CollectionRun.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "ContainerFormat.h"
#include "NativeFile.h"
#include "OutputPlace.h"
#include "SafeSave.h"

namespace sonafex {

namespace fs = std::filesystem;

namespace {

bool sameIgnoringCase(const std::string& one, const std::string& other) {
  return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

CollectionRun::CollectionRun(CatalogOptions options) : options_(std::move(options)), converter_(options_.charset) {
  if (options_.outputPath) outputName_ = utf8Path(pathFromUtf8(*options_.outputPath).filename());
}

void CollectionRun::loadNames() {
  SemanticNameList names;
  bool namesRead = false;
  try {
    LoadSemanticNamesFrom(names, options_.namesPath);
    namesRead = true;
  } catch (const EInOutError& failure) {
    namesRead = names.count() > 0;
    if (!options_.namesGiven && failure.code() == 2) {
      std::fprintf(stderr, "sonafex-list: no name list \"%s\" (%s): %s\n", options_.namesPath.c_str(), failure.what(),
                   options_.action == CatalogAction::Check ? "numbers are not checked against names"
                                                           : "category names are left empty");
    } else {
      reportFailure("Cannot read the name list \"" + options_.namesPath + "\". " + errorBoxText(failure.what()));
    }
  } catch (const Failure& failure) {
    namesRead = names.count() > 0;
    reportFailure("Cannot read the name list \"" + options_.namesPath + "\". " + errorBoxText(failure.what()));
  }
  names_ = NameTable(std::move(names), namesRead, options_.namesPath);
  categories_.emplace(names_, converter_, options_.format);
}

void CollectionRun::openOutput() {
  if (!options_.outputPath) {
    out_ = std::make_unique<OutputSink>();
    return;
  }
  const std::string& output = *options_.outputPath;
  const fs::path outputPath = pathFromUtf8(output);
  std::error_code failed;
  if (fs::exists(outputPath, failed)) {
    // The name list was read already, but writing over it would lose it all the same.
    if (NativeFile::sameFile(options_.namesPath, output))
      throw UsageError("the output file \"" + output + "\" is the name list and would be emptied");
    const bool withSemanticFiles = options_.action == CatalogAction::Check;
    std::error_code outputFailed;
    const fs::path outputFull = fs::weakly_canonical(outputPath, outputFailed);
    for (const std::string& given : options_.paths) {
      const fs::path path = pathFromUtf8(given);
      bool same = false;
      if (fs::is_directory(path, failed)) {
        // The walk would meet the output after it was emptied: refused when
        // the walk would read it, that is when it lies in the folder's tree
        // and has the name of a library.
        std::error_code folderFailed;
        const fs::path folderFull = fs::weakly_canonical(path, folderFailed);
        const auto mismatch = std::mismatch(folderFull.begin(), folderFull.end(), outputFull.begin(), outputFull.end());
        const std::string outputName = utf8Path(outputPath.filename());
        same = !outputFailed && !folderFailed && mismatch.first == folderFull.end() &&
               (InputWalk::findsName(outputName, withSemanticFiles) ||
                containerKindOfName(outputName) != ContainerKind::None);
      } else {
        same = NativeFile::sameFile(given, output);
      }
      if (same) throw UsageError("the output file \"" + output + "\" is one of the inputs and would be emptied");
    }
  }
  // Refused after the inputs, whose sentence says more when it applies.
  if (const auto refusal = readableNameRefusal(output)) throw UsageError(*refusal);
  outputKnown_ = stampOf(output, outputStamp_);
  out_ = std::make_unique<OutputSink>(output);
}

void CollectionRun::refuseOutputAmong(const std::string& input) const {
  // By device and inode: another name for an input (a hard link, a link to
  // a folder on the way) is that input all the same.
  FileStamp met;
  if (!outputKnown_ || !stampOf(input, met) || met.volume != outputStamp_.volume) return;
  // Where the file system folds letter case, another spelling of the name
  // may reach the same file under an inode number of its own.
  if (met.index == outputStamp_.index ||
      (sameIgnoringCase(utf8Path(pathFromUtf8(input).filename()),
                        utf8Path(pathFromUtf8(*options_.outputPath).filename())) &&
       NativeFile::sameFile(input, *options_.outputPath)))
    throw UsageError("the output file \"" + *options_.outputPath + "\" is one of the inputs (\"" + input +
                     "\") and would be emptied");
}

void CollectionRun::openStandardOutput() {
  out_ = std::make_unique<OutputSink>();
}

void CollectionRun::walkInputs(bool withSemanticFiles, const InputWalk::Visit& visit) {
  walkInputs(withSemanticFiles, visit, [&](const std::string& sentence) { reportFailure(sentence); });
}

void CollectionRun::walkInputs(bool withSemanticFiles, const InputWalk::Visit& visit, const InputWalk::Report& report,
                               const InputWalk::Image& image) {
  InputWalk walk(
      withSemanticFiles,
      [&](const InputFile& file) {
        if (admits(file)) visit(file);
      },
      report);
  if (image) walk.handImagesTo(image);
  walk.walk(options_.paths);
}

bool CollectionRun::admits(const InputFile& file) const {
  // The output file, made empty a moment ago, is no input (it can only be
  // met here when it is new, so it held nothing to read).
  if (!outputName_.empty() && utf8Path(pathFromUtf8(file.path).filename()) == outputName_ &&
      NativeFile::sameFile(file.path, *options_.outputPath))
    return false;
  refuseOutputAmong(file.path);
  // A disk image or an archive read by the walk is an input too.
  if (!file.container.empty()) refuseOutputAmong(file.container);
  return true;
}

void CollectionRun::reportFailure(const std::string& sentence) {
  failed_ = true;
  // Whatever the output holds so far goes first, so a failure shows up after
  // the rows of the files before it when both go to one terminal.
  if (out_ && !options_.outputPath) out_->handOver();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", sentence.c_str());
}

void CollectionRun::readReporting(const std::string& path, const std::function<void()>& read) {
  try {
    read();
  } catch (const Failure& failure) {
    reportFailure(readFailureSentence(path, failure));
  }
}

bool CollectionRun::finish() {
  try {
    out_->finish();
  } catch (const OutputFailure& failure) {
    reportFailure(std::string("sonafex-list: ") + failure.what() +
                  (outputFailureNote_.empty() ? "" : "; " + outputFailureNote_));
  }
  return !failed_;
}

}  // namespace sonafex
