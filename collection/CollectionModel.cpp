#include "CollectionModel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "CollectionCheck.h"
#include "CollectionSource.h"
#include "InputWalk.h"
#include "LibraryEdit.h"
#include "NativeFile.h"
#include "RecordFile.h"

namespace sonafex {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRecordsPerRead = 256;

// What a folder walk shows of a library: the path below the given folder.
std::string shownPath(const std::string& path, const std::string& root, bool fromFolder) {
  if (!fromFolder) return utf8Path(pathFromUtf8(path).filename());
  return utf8Path(pathFromUtf8(path).lexically_relative(pathFromUtf8(root)));
}

}  // namespace

// The worker's side of a scan. The sound table is the worker's alone until
// finishScan() takes it back, so the owner's view never waits for it.
struct CollectionModel::Scan {
  std::vector<std::string> paths;
  std::set<std::pair<std::uint64_t, std::uint64_t>> held;  // files already in the model
  std::shared_ptr<std::vector<std::string>> soundPaths;
  std::unique_ptr<SoundTable> sounds;
  std::uint32_t firstLibrary = 0;

  std::vector<LibraryInfo> libraries;
  std::vector<Patch> patches;
  std::vector<ScanFailure> failures;

  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> found{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};
  std::thread thread;

  void run();
  void readLibrary(const std::string& path, const std::string& shown, const std::string& opened);
};

void CollectionModel::Scan::run() {
  struct Found {
    std::string path;
    std::string shown;
    std::string opened;
  };
  std::vector<Found> files;
  for (const std::string& given : paths) {
    std::error_code failed;
    const bool folder = fs::is_directory(pathFromUtf8(given), failed);
    InputWalk walk(
        false,
        [&](const InputFile& file) {
          files.push_back({file.path, shownPath(file.path, given, folder), given});
          found.store(files.size());
        },
        [&](const std::string& sentence) {
          failures.push_back({given, sentence});
        });
    walk.walk({given});
    if (cancelled.load()) break;
  }
  // One allocation for every patch: growing by doubling would touch fresh
  // memory twice over, which small virtual machines are slow to hand out.
  // The sizes come from the folder entries, which cost no open (an open to
  // ask a file's identity costs about a millisecond under Wine).
  std::uint64_t records = 0;
  for (const Found& file : files) {
    std::error_code failed;
    const std::uintmax_t size = fs::file_size(pathFromUtf8(file.path), failed);
    if (!failed) records += size / kLibraryRecordSize;
  }
  patches.reserve(records);
  for (const Found& file : files) {
    if (cancelled.load()) break;
    readLibrary(file.path, file.shown, file.opened);
    done.fetch_add(1);
  }
  finished.store(true);
}

void CollectionModel::Scan::readLibrary(const std::string& path, const std::string& shown,
                                        const std::string& opened) {
  const auto library = static_cast<std::uint32_t>(firstLibrary + libraries.size());
  LibraryInfo info{path, shown, opened, {}, 0};
  const std::size_t firstPatch = patches.size();
  // Records whose sound could only be told by reading an earlier record of
  // this same file again: told once the file is closed.
  std::vector<std::pair<std::size_t, std::string>> deferred;
  // The sound table finds a library's path by its index.
  soundPaths->push_back(path);
  try {
    RecordFile file(path);
    // The stamp is taken before the file is read, so a write that comes
    // between makes a later save refuse rather than overwrite it.
    if (file.stamp(info.stamp) && held.count({info.stamp.volume, info.stamp.index}) > 0) {
      soundPaths->pop_back();
      return;
    }
    const auto block = std::make_unique_for_overwrite<char[]>(kRecordsPerRead * kLibraryRecordSize);
    std::uint32_t record = 0;
    for (;;) {
      const std::size_t got = file.read(block.get(), kRecordsPerRead * kLibraryRecordSize);
      const auto whole = static_cast<std::uint32_t>(got / kLibraryRecordSize);
      const SoundTable::Block inMemory{library, record, whole, block.get()};
      for (std::uint32_t k = 0; k < whole; ++k, ++record) {
        const char* bytes = block.get() + std::size_t{k} * kLibraryRecordSize;
        Patch patch;
        patch.library = library;
        patch.number = record + 1;
        std::memcpy(patch.name.data(), bytes, kLibraryNameSize);
        std::memcpy(patch.categories.data(), bytes + kLibrarySemanticsOffset, kSemanticsPerPatch);
        patch.sound = sounds->identify(bytes, {library, record}, inMemory);
        if (patch.sound == SoundTable::kPending)
          deferred.emplace_back(patches.size(), std::string(bytes, kLibraryRecordSize));
        patches.push_back(patch);
      }
      if (got < kRecordsPerRead * kLibraryRecordSize) break;
    }
  } catch (const Failure& failure) {
    // The patches read before the failure stay, as the catalogue lists them.
    failures.push_back({path, readFailureSentence(path, failure)});
  }
  for (const auto& [index, bytes] : deferred)
    patches[index].sound = sounds->resolve(bytes.data(), {library, patches[index].number - 1});
  info.patches = static_cast<std::uint32_t>(patches.size() - firstPatch);
  if (info.patches == 0 && !failures.empty() && failures.back().path == path) {
    // Nothing read: the failure says it all, and no empty library is held.
    soundPaths->back().clear();
    libraries.push_back(std::move(info));
    libraries.back().path.clear();
    return;
  }
  held.insert({info.stamp.volume, info.stamp.index});
  libraries.push_back(std::move(info));
}

CollectionModel::CollectionModel(Charset charset)
    : charset_(charset), converter_(charset), soundPaths_(std::make_shared<std::vector<std::string>>()) {
  auto paths = soundPaths_;
  sounds_ = std::make_unique<SoundTable>([paths](std::uint32_t library) { return (*paths)[library]; });
}

CollectionModel::~CollectionModel() {
  if (worker_) {
    worker_->cancelled.store(true);
    if (worker_->thread.joinable()) worker_->thread.join();
  }
}

void CollectionModel::startScan(const std::vector<std::string>& paths) {
  if (worker_) return;
  worker_ = std::make_unique<Scan>();
  worker_->paths = paths;
  // A library that could not be read is not held: opening it again tries again.
  for (const LibraryInfo& library : libraries_)
    if (!library.path.empty()) worker_->held.insert({library.stamp.volume, library.stamp.index});
  worker_->soundPaths = soundPaths_;
  membersDuringScan_ = sounds_->memberCounts();
  worker_->sounds = std::move(sounds_);
  worker_->firstLibrary = static_cast<std::uint32_t>(libraries_.size());
  worker_->thread = std::thread([scan = worker_.get()] { scan->run(); });
}

ScanProgress CollectionModel::scanProgress() const {
  if (!worker_) return {};
  return {worker_->done.load(), worker_->found.load(), worker_->finished.load()};
}

void CollectionModel::cancelScan() {
  if (worker_) worker_->cancelled.store(true);
}

bool CollectionModel::finishScan() {
  if (!worker_) return false;
  worker_->thread.join();
  std::unique_ptr<Scan> scan = std::move(worker_);
  sounds_ = std::move(scan->sounds);
  membersDuringScan_ = {};
  // Libraries that read nothing keep their index (the sound table counts by
  // it) but are left out of what the windows show.
  for (LibraryInfo& library : scan->libraries) libraries_.push_back(std::move(library));
  if (patches_.empty())
    patches_ = std::move(scan->patches);
  else
    patches_.insert(patches_.end(), scan->patches.begin(), scan->patches.end());
  failures_.insert(failures_.end(), scan->failures.begin(), scan->failures.end());
  nameLibraries();
  remakeOrder();
  return true;
}

void CollectionModel::scan(const std::vector<std::string>& paths) {
  startScan(paths);
  finishScan();
}

std::uint32_t CollectionModel::twinCount(std::size_t index) const {
  const std::uint32_t members =
      sounds_ ? sounds_->members(patches_[index].sound) : membersDuringScan_[patches_[index].sound];
  return members > 1 ? members : 0;
}

std::vector<std::vector<std::uint32_t>> CollectionModel::twinGroups() const {
  std::vector<std::vector<std::uint32_t>> groups;
  std::unordered_map<std::uint32_t, std::size_t> groupOfSound;
  for (std::uint32_t index = 0; index < patches_.size(); ++index) {
    if (twinCount(index) == 0) continue;
    const auto [at, added] = groupOfSound.emplace(patches_[index].sound, groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(index);
  }
  return groups;
}

std::array<std::uint64_t, 256> CollectionModel::categoryUsage() const {
  std::array<std::uint64_t, 256> usage{};
  // Eight slots a patch rather than 255 numbers: the windows count 640,000
  // patches on their own thread after each scan.
  for (const Patch& patch : patches_) {
    bool none = true;
    for (std::size_t slot = 0; slot < patch.categories.size(); ++slot) {
      const std::uint8_t number = patch.categories[slot];
      if (number == 0) continue;
      none = false;
      if (std::find(patch.categories.begin(), patch.categories.begin() + slot, number) ==
          patch.categories.begin() + slot)
        ++usage[number];
    }
    if (none) ++usage[0];
  }
  return usage;
}

std::string CollectionModel::cellText(std::size_t index, Column column) const {
  const Patch& patch = patches_[index];
  switch (column) {
    case Column::Library:
      return libraries_[patch.library].shown;
    case Column::Patch:
      return std::to_string(patch.number);
    case Column::Name:
      return converter_.utf8Text(std::string_view(patch.name.data(), patch.name.size()));
    case Column::Twins: {
      const std::uint32_t twins = twinCount(index);
      return twins > 0 ? std::to_string(twins) : std::string();
    }
    default: {
      const unsigned number = patch.categories[static_cast<int>(column) - static_cast<int>(Column::Category1)];
      // Without a name list the numbers are all there is to show.
      if (names_.state(number) == NameTable::State::NoList) return std::to_string(number);
      return names_.shown(number, converter_);
    }
  }
}

// ---- the view

void CollectionModel::setFilter(ViewFilter filter) {
  filter_ = std::move(filter);
  refreshView();
}

void CollectionModel::sortBy(Column column, bool descending) {
  sort_ = std::make_pair(column, descending);
  remakeOrder();
}

void CollectionModel::clearSort() {
  sort_.reset();
  remakeOrder();
}

void CollectionModel::remakeOrder() {
  order_.resize(patches_.size());
  for (std::uint32_t index = 0; index < order_.size(); ++index) order_[index] = index;
  if (sort_) {
    const auto [column, descending] = *sort_;
    // Each compared value is made once per library, number or byte, not per
    // comparison, so 640,000 rows sort in a fraction of a second.
    std::vector<std::uint32_t> rank;
    const auto rankTexts = [&](std::size_t count, auto textOf) {
      std::vector<std::u32string> texts(count);
      for (std::size_t k = 0; k < count; ++k) {
        const auto decoded = decodeUtf8(textOf(k));
        if (decoded)
          for (const char32_t c : *decoded) texts[k] += foldCase(c);
      }
      std::vector<std::uint32_t> byText(count);
      for (std::uint32_t k = 0; k < count; ++k) byText[k] = k;
      std::stable_sort(byText.begin(), byText.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
      std::vector<std::uint32_t> ranks(count);
      for (std::uint32_t k = 0; k < count; ++k)
        ranks[byText[k]] = k > 0 && texts[byText[k]] == texts[byText[k - 1]] ? ranks[byText[k - 1]] : k;
      return ranks;
    };
    std::function<bool(std::uint32_t, std::uint32_t)> less;
    if (column == Column::Library) {
      rank = rankTexts(libraries_.size(), [&](std::size_t k) { return libraries_[k].shown; });
      less = [&](std::uint32_t a, std::uint32_t b) { return rank[patches_[a].library] < rank[patches_[b].library]; };
    } else if (column == Column::Patch) {
      less = [&](std::uint32_t a, std::uint32_t b) { return patches_[a].number < patches_[b].number; };
    } else if (column == Column::Name) {
      less = [&](std::uint32_t a, std::uint32_t b) {
        const PatchName& x = patches_[a].name;
        const PatchName& y = patches_[b].name;
        for (std::size_t k = 0; k < x.size(); ++k) {
          const char32_t cx = converter_.folded(static_cast<unsigned char>(x[k]));
          const char32_t cy = converter_.folded(static_cast<unsigned char>(y[k]));
          if (cx != cy) return cx < cy;
        }
        return false;
      };
    } else if (column == Column::Twins) {
      less = [&](std::uint32_t a, std::uint32_t b) { return twinCount(a) < twinCount(b); };
    } else {
      const int slot = static_cast<int>(column) - static_cast<int>(Column::Category1);
      if (names_.listRead()) {
        rank = rankTexts(256, [&](std::size_t k) { return names_.shown(static_cast<unsigned>(k), converter_); });
      } else {
        rank.resize(256);
        for (std::uint32_t k = 0; k < 256; ++k) rank[k] = k;
      }
      less = [&, slot](std::uint32_t a, std::uint32_t b) {
        return rank[patches_[a].categories[slot]] < rank[patches_[b].categories[slot]];
      };
    }
    if (descending)
      std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t a, std::uint32_t b) { return less(b, a); });
    else
      std::stable_sort(order_.begin(), order_.end(), less);
  }
  refreshView();
}

void CollectionModel::refreshView() {
  if (order_.size() != patches_.size()) {
    remakeOrder();
    return;
  }
  std::u32string text;
  if (const auto decoded = decodeUtf8(filter_.nameText))
    for (const char32_t c : *decoded) text += foldCase(c);
  rows_.clear();
  for (const std::uint32_t index : order_) {
    const Patch& patch = patches_[index];
    if (filter_.library && patch.library != *filter_.library) continue;
    if (filter_.twinsOnly && twinCount(index) == 0) continue;
    bool keep = true;
    for (const CategorySet& meant : filter_.categories) {
      bool found = false;
      for (const std::uint8_t number : patch.categories) found = found || meant.test(number);
      keep = keep && found;
    }
    if (!keep) continue;
    if (!text.empty()) {
      std::array<char32_t, kLibraryNameSize> name;
      for (std::size_t k = 0; k < name.size(); ++k)
        name[k] = converter_.folded(static_cast<unsigned char>(patch.name[k]));
      if (std::search(name.begin(), name.end(), text.begin(), text.end()) == name.end()) continue;
    }
    rows_.push_back(index);
  }
  // A library by itself is shown as the bank the synthesizer gets.
  if (filter_.library && !sort_)
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return patches_[a].number < patches_[b].number; });
  if (filter_.twinsOnly) {
    // Each group where its first row stands in the chosen order.
    std::unordered_map<std::uint32_t, std::size_t> firstRow;
    for (std::size_t row = 0; row < rows_.size(); ++row) firstRow.emplace(patches_[rows_[row]].sound, row);
    std::stable_sort(rows_.begin(), rows_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return firstRow[patches_[a].sound] < firstRow[patches_[b].sound];
    });
  }
}

// ---- edits

bool CollectionModel::differs(std::size_t index) const {
  const auto original = originals_.find(static_cast<std::uint32_t>(index));
  if (original == originals_.end()) return false;
  return original->second.name != patches_[index].name || original->second.categories != patches_[index].categories;
}

void CollectionModel::apply(const Edit& edit, bool forward) {
  Patch& patch = patches_[edit.patch];
  const bool before = differs(edit.patch);
  const PatchName& value = forward ? edit.after : edit.before;
  if (edit.slot < 0)
    patch.name = value;
  else
    patch.categories[static_cast<std::size_t>(edit.slot)] = static_cast<std::uint8_t>(value[0]);
  const bool after = differs(edit.patch);
  if (before != after) {
    if (after)
      ++changedPatches_;
    else
      --changedPatches_;
  }
}

void CollectionModel::noteChange(std::size_t index) {
  const auto key = static_cast<std::uint32_t>(index);
  if (!originals_.count(key)) originals_.emplace(key, Original{patches_[index].name, patches_[index].categories});
}

void CollectionModel::rename(std::size_t index, const PatchName& name) {
  if (patches_[index].name == name) return;
  noteChange(index);
  edits_.resize(done_);
  edits_.push_back({static_cast<std::uint32_t>(index), -1, patches_[index].name, name});
  apply(edits_.back(), true);
  ++done_;
}

void CollectionModel::setCategory(std::size_t index, unsigned slot, std::uint8_t number) {
  if (slot >= kSemanticsPerPatch || patches_[index].categories[slot] == number) return;
  noteChange(index);
  Edit edit{static_cast<std::uint32_t>(index), static_cast<int>(slot), {}, {}};
  edit.before[0] = static_cast<char>(patches_[index].categories[slot]);
  edit.after[0] = static_cast<char>(number);
  edits_.resize(done_);
  edits_.push_back(edit);
  apply(edits_.back(), true);
  ++done_;
}

std::size_t CollectionModel::undo() {
  --done_;
  apply(edits_[done_], false);
  return edits_[done_].patch;
}

std::size_t CollectionModel::redo() {
  apply(edits_[done_], true);
  return edits_[done_++].patch;
}

bool CollectionModel::isChanged(std::size_t index, Column column) const {
  const auto original = originals_.find(static_cast<std::uint32_t>(index));
  if (original == originals_.end()) return false;
  if (column == Column::Name) return original->second.name != patches_[index].name;
  if (column >= Column::Category1 && column <= Column::Category8) {
    const auto slot = static_cast<std::size_t>(static_cast<int>(column) - static_cast<int>(Column::Category1));
    return original->second.categories[slot] != patches_[index].categories[slot];
  }
  return false;
}

SaveOutcome CollectionModel::save() {
  SaveOutcome outcome;
  std::map<std::uint32_t, std::vector<std::uint32_t>> byLibrary;
  for (const auto& [index, original] : originals_)
    if (differs(index)) byLibrary[patches_[index].library].push_back(index);
  std::set<std::uint32_t> savedPatches;
  for (auto& [library, changed] : byLibrary) {
    LibraryInfo& info = libraries_[library];
    std::vector<RecordEdit> edits;
    for (const std::uint32_t index : changed) {
      const Patch& patch = patches_[index];
      const std::uint64_t record = patch.number - 1;
      edits.push_back({record, 0, std::string(patch.name.data(), patch.name.size())});
      edits.push_back({record, static_cast<std::uint32_t>(kLibrarySemanticsOffset),
                       std::string(reinterpret_cast<const char*>(patch.categories.data()), patch.categories.size())});
    }
    try {
      editLibrary(info.path, edits, &info.stamp);
      stampOf(info.path, info.stamp);
      outcome.saved.push_back(info.path);
      savedPatches.insert(changed.begin(), changed.end());
    } catch (const SaveError& refusal) {
      outcome.refused.push_back({info.path, refusal.what()});
    }
  }
  // What was saved is the new original; undo reaches back only over the
  // edits still pending.
  for (const std::uint32_t index : savedPatches) {
    originals_.erase(index);
    --changedPatches_;
  }
  std::vector<Edit> pending;
  std::size_t pendingDone = 0;
  for (std::size_t k = 0; k < edits_.size(); ++k) {
    if (savedPatches.count(edits_[k].patch)) continue;
    pending.push_back(edits_[k]);
    if (k < done_) ++pendingDone;
  }
  edits_ = std::move(pending);
  done_ = pendingDone;
  // A patch edited and edited back differs from nothing: it needs no original.
  for (auto it = originals_.begin(); it != originals_.end();)
    it = differs(it->first) ? std::next(it) : originals_.erase(it);
  return outcome;
}

void CollectionModel::writeLibrary(const std::string& path, const std::vector<std::uint32_t>& chosen,
                                   bool replaceExisting) const {
  const std::string absolute = NativeFile::absolutePath(path);
  for (const LibraryInfo& library : libraries_) {
    if (!library.path.empty() && NativeFile::sameFile(library.path, path))
      throw SaveError("Cannot save \"" + absolute + "\". It is one of the opened libraries.");
  }
  FileStamp existing;
  const bool exists = stampOf(path, existing);
  if (exists && !replaceExisting) throw SaveError("Cannot save \"" + absolute + "\". The file exists already.");

  // Each record is read from its library as it is on disk, with the pending
  // edits of its name and numbers laid over it.
  std::string bytes;
  bytes.reserve(chosen.size() * kLibraryRecordSize);
  std::map<std::uint32_t, std::vector<std::pair<std::size_t, std::uint32_t>>> byLibrary;
  for (std::size_t at = 0; at < chosen.size(); ++at)
    byLibrary[patches_[chosen[at]].library].push_back({at, chosen[at]});
  bytes.resize(chosen.size() * kLibraryRecordSize);
  for (const auto& [library, wanted] : byLibrary) {
    const LibraryInfo& info = libraries_[library];
    FileStamp now;
    if (!stampOf(info.path, now) || !(now == info.stamp))
      throw SaveError("Cannot save \"" + absolute + "\". The library \"" + NativeFile::absolutePath(info.path) +
                      "\" changed on disk after it was read.");
    try {
      RecordFile file(info.path);
      for (const auto& [at, index] : wanted) {
        const Patch& patch = patches_[index];
        char* record = bytes.data() + at * kLibraryRecordSize;
        if (file.readAt(record, kLibraryRecordSize, std::uint64_t{patch.number - 1} * kLibraryRecordSize) !=
            kLibraryRecordSize)
          throw SaveError("Cannot save \"" + absolute + "\". The library \"" + NativeFile::absolutePath(info.path) +
                          "\" changed on disk after it was read.");
        std::memcpy(record, patch.name.data(), kLibraryNameSize);
        std::memcpy(record + kLibrarySemanticsOffset, patch.categories.data(), kSemanticsPerPatch);
      }
    } catch (const SaveError&) {
      throw;
    } catch (const Failure& failure) {
      throw SaveError("Cannot save \"" + absolute + "\". " + errorBoxText(failure.what()));
    }
  }
  NewFile created(path);
  created.write(bytes.data(), bytes.size());
  if (exists) {
    LockedFile old(path);
    created.replace(old);
  } else {
    created.create();
  }
}

// ---- what the windows need beside the table

void CollectionModel::nameLibraries() {
  std::set<std::string> folders;
  std::vector<char> fromFolder(libraries_.size(), 0);
  for (std::size_t k = 0; k < libraries_.size(); ++k) {
    if (libraries_[k].path.empty()) continue;
    std::error_code failed;
    fromFolder[k] = fs::is_directory(pathFromUtf8(libraries_[k].opened), failed);
    if (fromFolder[k]) folders.insert(libraries_[k].opened);
  }
  // The name of the folder a library was opened through, or lies in.
  const auto folderName = [](const std::string& given, bool isFolder) {
    std::error_code failed;
    fs::path folder = isFolder ? pathFromUtf8(given) : pathFromUtf8(given).parent_path();
    folder = fs::absolute(folder.empty() ? fs::current_path(failed) : folder, failed).lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    return utf8Path(folder.filename());
  };
  const auto countUses = [&] {
    std::map<std::string, std::size_t> uses;
    for (const LibraryInfo& library : libraries_)
      if (!library.path.empty()) ++uses[library.shown];
    return uses;
  };
  for (std::size_t k = 0; k < libraries_.size(); ++k) {
    LibraryInfo& library = libraries_[k];
    if (library.path.empty()) continue;
    library.shown = shownPath(library.path, library.opened, fromFolder[k]);
    if (fromFolder[k] && folders.size() > 1) library.shown = folderName(library.opened, true) + "/" + library.shown;
  }
  // Libraries opened by themselves under one file name: their folders' names
  // tell them apart, and where those do not, only the whole path does.
  std::map<std::string, std::size_t> uses = countUses();
  for (std::size_t k = 0; k < libraries_.size(); ++k)
    if (!libraries_[k].path.empty() && !fromFolder[k] && uses[libraries_[k].shown] > 1)
      libraries_[k].shown = folderName(libraries_[k].opened, false) + "/" + libraries_[k].shown;
  uses = countUses();
  for (LibraryInfo& library : libraries_)
    if (!library.path.empty() && uses[library.shown] > 1) library.shown = library.path;
}

void CollectionModel::closeAll() {
  if (worker_) return;
  libraries_.clear();
  patches_.clear();
  soundPaths_->clear();
  auto paths = soundPaths_;
  sounds_ = std::make_unique<SoundTable>([paths](std::uint32_t library) { return (*paths)[library]; });
  membersDuringScan_.clear();
  failures_.clear();
  originals_.clear();
  changedPatches_ = 0;
  edits_.clear();
  done_ = 0;
  if (filter_.library) filter_.library.reset();
  remakeOrder();
}

namespace {

// Eight slots a patch rather than 255 numbers: the windows count every shown
// patch after each edit.
void countPatch(const PatchCategories& categories, std::array<std::uint64_t, 256>& usage) {
  bool none = true;
  for (std::size_t slot = 0; slot < categories.size(); ++slot) {
    const std::uint8_t number = categories[slot];
    if (number == 0) continue;
    none = false;
    if (std::find(categories.begin(), categories.begin() + slot, number) == categories.begin() + slot) ++usage[number];
  }
  if (none) ++usage[0];
}

// The check's view of a model's libraries: exactly those, no walk of folders.
class HeldLibraries : public CollectionSource {
 public:
  HeldLibraries(const std::vector<std::string>& paths, const NameTable& names, Charset charset)
      : paths_(paths), names_(names), converter_(charset) {}
  const NameTable& nameTable() const override { return names_; }
  const TextConverter& converter() const override { return converter_; }
  void walkInputs(bool, const InputWalk::Visit& visit) override {
    for (const std::string& path : paths_) visit({path, InputKind::Library});
  }
  void readReporting(const std::string& path, const std::function<void()>& read) override {
    try {
      read();
    } catch (const Failure& failure) {
      unread.push_back(readFailureSentence(path, failure));
    }
  }
  std::vector<std::string> unread;

 private:
  const std::vector<std::string>& paths_;
  const NameTable& names_;
  TextConverter converter_;
};

}  // namespace

std::array<std::uint64_t, 256> CollectionModel::categoryUsageOf(const std::vector<std::uint32_t>& rows) const {
  std::array<std::uint64_t, 256> usage{};
  for (const std::uint32_t index : rows) countPatch(patches_[index].categories, usage);
  return usage;
}

std::uint64_t CollectionModel::patchesHoldingAny(const std::vector<std::uint32_t>& rows,
                                                 const CategorySet& numbers) const {
  std::uint64_t holding = 0;
  for (const std::uint32_t index : rows) {
    const PatchCategories& categories = patches_[index].categories;
    if (std::any_of(categories.begin(), categories.end(), [&](std::uint8_t number) { return numbers.test(number); }))
      ++holding;
  }
  return holding;
}

std::vector<std::string> CollectionModel::libraryPaths() const {
  std::vector<std::string> paths;
  for (const LibraryInfo& library : libraries_)
    if (!library.path.empty()) paths.push_back(library.path);
  return paths;
}

std::vector<std::string> CollectionModel::checkFindings() const {
  return checkLibraries(libraryPaths(), names_, charset_);
}

std::vector<std::string> CollectionModel::checkLibraries(const std::vector<std::string>& paths,
                                                         const NameTable& names, Charset charset) {
  std::vector<std::string> lines;
  HeldLibraries source(paths, names, charset);
  CollectionCheck check(source,
                        [&](const std::string& file, std::optional<std::uint64_t> record, const std::string& message) {
                          std::string line = file;
                          if (record) line += ':' + std::to_string(*record);
                          lines.push_back(line + ": " + message);
                        });
  check.checkAll();
  // A file of no bytes passes every check of its records, yet holds no patch.
  for (const std::string& path : paths) {
    std::error_code failed;
    if (fs::file_size(pathFromUtf8(path), failed) == 0 && !failed) lines.push_back(path + ": the file is empty");
  }
  lines.insert(lines.end(), source.unread.begin(), source.unread.end());
  return lines;
}

}  // namespace sonafex
