/*
 * Empties the model, and runs the collection check over the libraries it holds. checkFindings()
 * copies their paths and containers and hands them to the static checkLibraries(), which needs no
 * other state of the model. There HeldLibraries feeds CollectionCheck the files one by one and
 * gathers on the side what could not be read or was empty. Those lines come after the check's own
 * findings.
 */
#include "CollectionModel.h"

#include <filesystem>
#include <map>
#include <set>

#include "CollectionCheck.h"
#include "CollectionSource.h"
#include "Failures.h"
#include "NativeFile.h"

namespace sonafex {

namespace fs = std::filesystem;

// A running scan still has results to add, so nothing is cleared under it. The tables by id, by
// index and by library refer to one another and have to go together.
void CollectionModel::closeAll() {
  if (worker_) return;
  libraries_.clear();
  byId_.clear();
  laidOut_ = false;
  usage_ = {};
  // With no patch held, the zeroed usage is the right count, so it is marked as known.
  usageKnown_ = true;
  origins_.clear();
  indexOf_.clear();
  flat_.clear();
  members_.clear();
  diskRecords_.clear();
  arranged_.clear();
  arrangedLibraries_ = 0;
  kept_.clear();
  places_ = {};
  renamedLibraries_ = false;
  soundPaths_->clear();
  // The callback shares the path list itself, so paths added after this point are found by it too.
  auto paths = soundPaths_;
  sounds_ = std::make_unique<SoundTable>([paths](std::uint32_t library) { return (*paths)[library]; });
  membersDuringScan_.clear();
  failures_.clear();
  originals_.clear();
  changedPatches_ = 0;
  edits_.clear();
  done_ = 0;
  // The filter's library is an index into the list just emptied; the rest of the filter holds no
  // index and stays.
  if (filter_.library) filter_.library.reset();
  remakeOrder();
}

namespace {

// The check's view of a model's libraries: exactly those, no walk of folders.
// A library inside a disk image or an archive has no file of its own: its
// container is walked as `sonafex-list check` walks it, and only the held
// libraries met there are checked, with the bytes the walk read.
class HeldLibraries : public CollectionSource {
 public:
  // Libraries and names are kept by reference and must outlive this object.
  HeldLibraries(const std::vector<CollectionModel::CheckedLibrary>& libraries, const NameTable& names,
                Charset charset)
      : libraries_(libraries), names_(names), converter_(charset) {}
  const NameTable& nameTable() const override { return names_; }
  const TextConverter& converter() const override { return converter_; }
  void walkInputs(bool, const InputWalk::Visit& visit) override {
    std::map<std::string, std::set<std::string>> inside;
    for (const auto& library : libraries_)
      if (!library.container.empty()) inside[library.container].insert(library.path);
    std::set<std::string> walked;
    for (const auto& library : libraries_) {
      if (library.container.empty()) {
        visit({library.path, InputKind::Library});
        continue;
      }
      // A container is walked once, at its first library: with two libraries on one image, the
      // first turn visits both and the second is skipped.
      if (!walked.insert(library.container).second) continue;
      const std::set<std::string>& held = inside[library.container];
      InputWalk walk(
          false,
          [&](const InputFile& file) {
            if (!held.count(file.path)) return;
            if (file.bytes && file.bytes->empty()) empty.push_back(file.path);
            visit(file);
          },
          [&](const std::string& sentence) { unread.push_back(sentence); });
      walk.walk({library.container});
    }
  }
  // A Failure becomes a line of the result and the check goes on with the next file; an exception
  // of another type passes through.
  void readReporting(const std::string& path, const std::function<void()>& read) override {
    try {
      read();
    } catch (const Failure& failure) {
      unread.push_back(readFailureSentence(path, failure));
    }
  }
  std::vector<std::string> unread;
  /// Libraries inside a container that hold no byte.
  std::vector<std::string> empty;

 private:
  const std::vector<CollectionModel::CheckedLibrary>& libraries_;
  const NameTable& names_;
  TextConverter converter_;
};

}  // namespace

std::vector<std::string> CollectionModel::libraryPaths() const {
  std::vector<std::string> paths;
  for (const LibraryInfo& library : libraries_)
    if (!library.path.empty()) paths.push_back(library.path);
  return paths;
}

std::vector<CollectionModel::CheckedLibrary> CollectionModel::checkedLibraries() const {
  std::vector<CheckedLibrary> checked;
  for (const LibraryInfo& library : libraries_)
    if (!library.path.empty()) checked.push_back({library.path, library.container});
  return checked;
}

std::vector<std::string> CollectionModel::checkFindings() const {
  return checkLibraries(checkedLibraries(), names_, charset_);
}

std::vector<std::string> CollectionModel::checkLibraries(const std::vector<CheckedLibrary>& libraries,
                                                         const NameTable& names, Charset charset) {
  std::vector<std::string> lines;
  HeldLibraries source(libraries, names, charset);
  CollectionCheck check(source,
                        [&](const std::string& file, std::optional<std::uint64_t> record, const std::string& message) {
                          // Record 12 of a.lib reads "a.lib:12: message", a finding about the
                          // whole file "a.lib: message".
                          std::string line = file;
                          if (record) line += ':' + std::to_string(*record);
                          lines.push_back(line + ": " + message);
                        });
  check.checkAll();
  // A file of no bytes passes every check of its records, yet holds no patch.
  for (const CheckedLibrary& library : libraries) {
    // A library in a container has no file whose size could be asked; the walk has noted the empty
    // ones in source.empty.
    if (!library.container.empty()) continue;
    std::error_code failed;
    // A size that cannot be read is not taken for an empty file.
    if (fs::file_size(pathFromUtf8(library.path), failed) == 0 && !failed)
      lines.push_back(library.path + ": the file is empty");
  }
  for (const std::string& path : source.empty) lines.push_back(path + ": the file is empty");
  lines.insert(lines.end(), source.unread.begin(), source.unread.end());
  return lines;
}

}  // namespace sonafex
