#include "CollectionModel.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "CollectionCheck.h"
#include "CollectionSource.h"
#include "Failures.h"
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
  for (LibraryInfo& library : scan->libraries) {
    members_.emplace_back();
    members_.back().reserve(library.patches);
    diskRecords_.push_back(library.patches);
    arranged_.push_back(false);
    libraries_.push_back(std::move(library));
  }
  byId_.reserve(byId_.size() + scan->patches.size());
  for (Patch& patch : scan->patches) {
    patch.id = static_cast<std::uint32_t>(byId_.size());
    members_[patch.library].push_back(patch.id);
    origins_.push_back({patch.library, patch.number - 1});
    byId_.push_back(patch);
  }
  scan->patches = {};
  nameLibraries();
  relayout({});
  failures_.insert(failures_.end(), scan->failures.begin(), scan->failures.end());
  return true;
}

void CollectionModel::scan(const std::vector<std::string>& paths) {
  startScan(paths);
  finishScan();
}

std::uint32_t CollectionModel::twinCount(std::size_t index) const {
  const std::uint32_t sound = patch(index).sound;
  const std::uint32_t members =
      sounds_ ? sounds_->members(sound) : sound < membersDuringScan_.size() ? membersDuringScan_[sound] : 1;
  return members > 1 ? members : 0;
}

std::vector<std::vector<std::uint32_t>> CollectionModel::twinGroups() const {
  std::vector<std::vector<std::uint32_t>> groups;
  std::unordered_map<std::uint32_t, std::size_t> groupOfSound;
  for (std::uint32_t index = 0; index < flat_.size(); ++index) {
    if (twinCount(index) == 0) continue;
    const auto [at, added] = groupOfSound.emplace(patch(index).sound, groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(index);
  }
  return groups;
}

std::array<std::uint64_t, 256> CollectionModel::categoryUsage() const {
  std::array<std::uint64_t, 256> usage{};
  // Eight slots a patch rather than 255 numbers: the windows count 640,000
  // patches on their own thread after each scan.
  for (const std::uint32_t id : flat_) {
    const Patch& patch = byId_[id];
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
  const Patch& patch = this->patch(index);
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

void CollectionModel::remakeOrder(const std::vector<std::uint32_t>* previous) {
  order_.resize(flat_.size());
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
      less = [&](std::uint32_t a, std::uint32_t b) { return rank[patch(a).library] < rank[patch(b).library]; };
    } else if (column == Column::Patch) {
      less = [&](std::uint32_t a, std::uint32_t b) { return patch(a).number < patch(b).number; };
    } else if (column == Column::Name) {
      less = [&](std::uint32_t a, std::uint32_t b) {
        const PatchName& x = patch(a).name;
        const PatchName& y = patch(b).name;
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
        return rank[patch(a).categories[slot]] < rank[patch(b).categories[slot]];
      };
    }
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return descending ? less(b, a) : less(a, b); };
    if (column == Column::Library) {
      // Each library's patches stand together in number order: the libraries
      // are sorted, not the patches.
      std::vector<std::uint32_t> first(members_.size() + 1, 0);
      for (std::size_t library = 0; library < members_.size(); ++library)
        first[library + 1] = first[library] + static_cast<std::uint32_t>(members_[library].size());
      std::vector<std::uint32_t> libraries(members_.size());
      for (std::uint32_t library = 0; library < libraries.size(); ++library) libraries[library] = library;
      std::stable_sort(libraries.begin(), libraries.end(), [&](std::uint32_t a, std::uint32_t b) {
        return descending ? rank[b] < rank[a] : rank[a] < rank[b];
      });
      order_.clear();
      for (const std::uint32_t library : libraries)
        for (std::uint32_t index = first[library]; index < first[library + 1]; ++index) order_.push_back(index);
    } else if (previous != nullptr && column != Column::Patch && column != Column::Twins) {
      // After an arrangement the patches keep their names and categories, so
      // the order as it was holds but for the patches that came and went,
      // and for ties, which follow the collection's new order: 640,000 rows
      // are put in order again in a few milliseconds instead of sorted.
      std::vector<std::uint8_t> held(byId_.size(), 0);
      std::vector<std::uint32_t> kept;
      kept.reserve(flat_.size());
      for (const std::uint32_t id : *previous) {
        if (indexOf_[id] == kNone) continue;
        held[id] = 1;
        kept.push_back(indexOf_[id]);
      }
      std::vector<std::uint32_t> added;
      for (std::uint32_t index = 0; index < flat_.size(); ++index)
        if (!held[flat_[index]]) added.push_back(index);
      std::stable_sort(added.begin(), added.end(), before);
      order_.clear();
      std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(order_), before);
      for (std::size_t from = 0; from < order_.size();) {
        std::size_t to = from + 1;
        while (to < order_.size() && !before(order_[to - 1], order_[to])) ++to;
        if (to - from > 1) std::sort(order_.begin() + from, order_.begin() + to);
        from = to;
      }
    } else {
      std::stable_sort(order_.begin(), order_.end(), before);
    }
  }
  refreshView();
}

void CollectionModel::refreshView() {
  if (order_.size() != flat_.size()) {
    remakeOrder();
    return;
  }
  std::u32string text;
  if (const auto decoded = decodeUtf8(filter_.nameText))
    for (const char32_t c : *decoded) text += foldCase(c);
  rows_.clear();
  for (const std::uint32_t index : order_) {
    const Patch& patch = this->patch(index);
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
                     [&](std::uint32_t a, std::uint32_t b) { return this->patch(a).number < this->patch(b).number; });
  if (filter_.twinsOnly) {
    // Each group where its first row stands in the chosen order.
    std::unordered_map<std::uint32_t, std::size_t> firstRow;
    for (std::size_t row = 0; row < rows_.size(); ++row) firstRow.emplace(patch(rows_[row]).sound, row);
    std::stable_sort(rows_.begin(), rows_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return firstRow[patch(a).sound] < firstRow[patch(b).sound];
    });
  }
}

// ---- edits

namespace {

void overlay(char* record, const Patch& patch) {
  std::memcpy(record, patch.name.data(), kLibraryNameSize);
  std::memcpy(record + kLibrarySemanticsOffset, patch.categories.data(), kSemanticsPerPatch);
}

std::string patchesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " patch." : " patches.");
}

}  // namespace

bool CollectionModel::differs(std::uint32_t id) const {
  const auto original = originals_.find(id);
  if (original == originals_.end()) return false;
  return original->second.name != byId_[id].name || original->second.categories != byId_[id].categories;
}

void CollectionModel::recountChanged() {
  changedPatches_ = 0;
  for (const auto& [id, original] : originals_)
    if (indexOf_[id] != kNone && differs(id)) ++changedPatches_;
}

bool CollectionModel::arranged(std::uint32_t library) const {
  const std::vector<std::uint32_t>& ids = members_[library];
  if (ids.size() != diskRecords_[library]) return true;
  for (std::uint32_t k = 0; k < ids.size(); ++k)
    if (!(origins_[ids[k]] == Origin{library, k})) return true;
  return false;
}

// Numbers the patches of the touched libraries (all when none is named) and
// makes the indices and the view again.
void CollectionModel::relayout(const Members& touched) {
  const auto number = [&](std::uint32_t library) {
    const std::vector<std::uint32_t>& ids = members_[library];
    for (std::uint32_t k = 0; k < ids.size(); ++k) {
      byId_[ids[k]].library = library;
      byId_[ids[k]].number = k + 1;
    }
    libraries_[library].patches = static_cast<std::uint32_t>(ids.size());
    const bool now = arranged(library);
    if (now != arranged_[library]) {
      arranged_[library] = now;
      if (now)
        ++arrangedLibraries_;
      else
        --arrangedLibraries_;
    }
  };
  if (touched.empty())
    for (std::uint32_t library = 0; library < members_.size(); ++library) number(library);
  for (const auto& [library, ids] : touched) number(library);
  // The sorted order by patch, to be put in order again over the new indices.
  std::vector<std::uint32_t> previous;
  const bool keepOrder = !touched.empty() && sort_ && order_.size() == flat_.size();
  if (keepOrder) {
    previous.reserve(order_.size());
    for (const std::uint32_t index : order_) previous.push_back(flat_[index]);
  }
  flat_.clear();
  flat_.reserve(byId_.size());
  for (const std::vector<std::uint32_t>& ids : members_) flat_.insert(flat_.end(), ids.begin(), ids.end());
  indexOf_.assign(byId_.size(), kNone);
  for (std::uint32_t index = 0; index < flat_.size(); ++index) indexOf_[flat_[index]] = index;
  recountChanged();
  remakeOrder(keepOrder ? &previous : nullptr);
}

void CollectionModel::showIds(const std::vector<std::uint32_t>& ids, std::pair<std::uint32_t, std::uint32_t> place) {
  places_.patches.clear();
  for (const std::uint32_t id : ids)
    if (indexOf_[id] != kNone) places_.patches.push_back(indexOf_[id]);
  std::sort(places_.patches.begin(), places_.patches.end());
  places_.library = place.first;
  places_.number = place.second;
}

void CollectionModel::apply(const Edit& edit, bool forward) {
  if (edit.arrangement) {
    applyArrangement(*edit.arrangement, forward);
    return;
  }
  // Without an original the patch is as on disk now (a saved edit, or one
  // edited back before a save, is undone or redone over the file's bytes).
  noteChange(edit.patch);
  Patch& patch = byId_[edit.patch];
  const PatchName& value = forward ? edit.after : edit.before;
  if (edit.slot < 0)
    patch.name = value;
  else
    patch.categories[static_cast<std::size_t>(edit.slot)] = static_cast<std::uint8_t>(value[0]);
  recountChanged();
  showIds({edit.patch}, {patch.library, patch.number});
}

void CollectionModel::applyArrangement(const Arrangement& arrangement, bool forward) {
  const Members& lists = forward ? arrangement.after : arrangement.before;
  for (const auto& [library, ids] : lists) members_[library] = ids;
  for (const std::uint32_t id : forward ? arrangement.arrived : arrangement.left) sounds_->join(byId_[id].sound, 1);
  for (const std::uint32_t id : forward ? arrangement.left : arrangement.arrived) sounds_->join(byId_[id].sound, -1);
  relayout(lists);
  if (forward)
    showIds(arrangement.shownAfter, arrangement.placeAfter);
  else
    showIds(arrangement.shownBefore, arrangement.placeBefore);
}

void CollectionModel::pushEdit(Edit edit) {
  edits_.resize(done_);
  edits_.push_back(std::move(edit));
  apply(edits_.back(), true);
  ++done_;
}

void CollectionModel::noteChange(std::uint32_t id) {
  if (!originals_.count(id)) originals_.emplace(id, Original{byId_[id].name, byId_[id].categories});
}

void CollectionModel::rename(std::size_t index, const PatchName& name) {
  const std::uint32_t id = flat_[index];
  if (byId_[id].name == name) return;
  noteChange(id);
  pushEdit({id, -1, byId_[id].name, name, nullptr});
}

void CollectionModel::setCategory(std::size_t index, unsigned slot, std::uint8_t number) {
  const std::uint32_t id = flat_[index];
  if (slot >= kSemanticsPerPatch || byId_[id].categories[slot] == number) return;
  noteChange(id);
  Edit edit{id, static_cast<int>(slot), {}, {}, nullptr};
  edit.before[0] = static_cast<char>(byId_[id].categories[slot]);
  edit.after[0] = static_cast<char>(number);
  pushEdit(edit);
}

void CollectionModel::arrange(Members after, std::vector<std::uint32_t> shown,
                              std::pair<std::uint32_t, std::uint32_t> placeAfter,
                              std::pair<std::uint32_t, std::uint32_t> placeBefore,
                              std::vector<std::uint32_t> shownBefore) {
  auto arrangement = std::make_shared<Arrangement>();
  bool same = true;
  for (const auto& [library, ids] : after) {
    arrangement->before.emplace_back(library, members_[library]);
    same = same && members_[library] == ids;
  }
  if (same) {
    // Nothing moves (patches put where they stand): no step of undo.
    showIds(shown, placeAfter);
    return;
  }
  // Which patches come and go with this step, told by one mark per patch.
  std::vector<std::uint8_t> mark(byId_.size(), 0);
  for (const auto& [library, ids] : arrangement->before)
    for (const std::uint32_t id : ids) mark[id] |= 1;
  for (const auto& [library, ids] : after)
    for (const std::uint32_t id : ids) mark[id] |= 2;
  for (const auto& [library, ids] : arrangement->before)
    for (const std::uint32_t id : ids)
      if (mark[id] == 1) arrangement->left.push_back(id);
  for (const auto& [library, ids] : after)
    for (const std::uint32_t id : ids)
      if (mark[id] == 2) arrangement->arrived.push_back(id);
  arrangement->after = std::move(after);
  arrangement->shownAfter = std::move(shown);
  arrangement->shownBefore = std::move(shownBefore);
  arrangement->placeAfter = placeAfter;
  arrangement->placeBefore = placeBefore;
  pushEdit({0, 0, {}, {}, std::move(arrangement)});
}

void CollectionModel::checkPlace(std::uint32_t library, std::uint64_t first, std::uint64_t count,
                                 bool within) const {
  const std::uint64_t held = members_[library].size();
  const std::string shown = "\"" + libraries_[library].shown + "\"";
  if (first < 1 || first > held + 1 || (within && first + count > held + 1)) {
    const std::uint64_t missing = first < 1 ? 0 : within ? std::max(first, held + 1) : first;
    throw ArrangeError("The library " + shown + " has no patch " + std::to_string(missing) + "; it holds " +
                       patchesText(held));
  }
}

// Copied records become patches of their own, not yet in any library.
std::vector<std::uint32_t> CollectionModel::keep(const CopiedPatches& copied, std::uint32_t library) {
  std::vector<std::uint32_t> ids;
  for (std::size_t k = 0; k < copied.count(); ++k) {
    const char* record = copied.record(k);
    Patch patch;
    patch.library = library;
    patch.number = 0;
    std::memcpy(patch.name.data(), record, kLibraryNameSize);
    std::memcpy(patch.categories.data(), record + kLibrarySemanticsOffset, kSemanticsPerPatch);
    patch.sound = sounds_->identifyKept(record);
    sounds_->join(patch.sound, -1);  // it joins when it arrives
    patch.id = static_cast<std::uint32_t>(byId_.size());
    origins_.push_back({kNone, static_cast<std::uint32_t>(kept_.size() / kLibraryRecordSize)});
    kept_.append(record, kLibraryRecordSize);
    byId_.push_back(patch);
    indexOf_.push_back(kNone);
    ids.push_back(patch.id);
  }
  return ids;
}

CopiedPatches CollectionModel::copyPatches(const std::vector<std::uint32_t>& indices) const {
  std::vector<std::uint32_t> ids;
  ids.reserve(indices.size());
  for (const std::uint32_t index : indices) ids.push_back(flat_[index]);
  return {recordsOf(ids)};
}

void CollectionModel::insertPatches(std::uint32_t library, std::uint32_t before, const CopiedPatches& copied) {
  if (worker_ || copied.empty()) return;
  checkPlace(library, before, 0, false);
  const std::vector<std::uint32_t> added = keep(copied, library);
  std::vector<std::uint32_t> ids = members_[library];
  ids.insert(ids.begin() + (before - 1), added.begin(), added.end());
  arrange({{library, std::move(ids)}}, added, {library, before}, {library, before}, {});
}

void CollectionModel::replacePatches(std::uint32_t library, std::uint32_t first, const CopiedPatches& copied) {
  if (worker_ || copied.empty()) return;
  checkPlace(library, first, copied.count(), true);
  const std::vector<std::uint32_t> added = keep(copied, library);
  std::vector<std::uint32_t> ids = members_[library];
  const std::vector<std::uint32_t> replaced(ids.begin() + (first - 1), ids.begin() + (first - 1 + added.size()));
  std::copy(added.begin(), added.end(), ids.begin() + (first - 1));
  arrange({{library, std::move(ids)}}, added, {library, first}, {library, first}, replaced);
}

void CollectionModel::removePatches(const std::vector<std::uint32_t>& indices) {
  if (worker_ || indices.empty()) return;
  std::map<std::uint32_t, std::vector<std::uint32_t>> gone;
  std::vector<std::uint32_t> ids;
  for (const std::uint32_t index : indices) {
    const std::uint32_t id = flat_[index];
    gone[byId_[id].library].push_back(id);
    ids.push_back(id);
  }
  const std::uint32_t first = *std::min_element(indices.begin(), indices.end());
  const std::pair<std::uint32_t, std::uint32_t> place{patch(first).library, patch(first).number};
  Members after;
  for (auto& [library, leaving] : gone) {
    std::sort(leaving.begin(), leaving.end());
    std::vector<std::uint32_t> kept;
    for (const std::uint32_t id : members_[library])
      if (!std::binary_search(leaving.begin(), leaving.end(), id)) kept.push_back(id);
    after.emplace_back(library, std::move(kept));
  }
  arrange(std::move(after), {}, place, place, ids);
}

void CollectionModel::movePatches(const std::vector<std::uint32_t>& indices, std::uint32_t library,
                                  std::uint32_t before) {
  if (worker_ || indices.empty()) return;
  checkPlace(library, before, 0, false);
  std::vector<std::uint32_t> moving;
  std::vector<std::uint8_t> moved(byId_.size(), 0);
  for (const std::uint32_t index : indices) {
    const std::uint32_t id = flat_[index];
    if (moved[id]) continue;
    moved[id] = 1;
    moving.push_back(id);
  }
  // The patches land in front of the first patch from `before` on that stays.
  const std::vector<std::uint32_t>& target = members_[library];
  std::uint32_t anchor = kNone;
  for (std::size_t k = before - 1; k < target.size() && anchor == kNone; ++k)
    if (!moved[target[k]]) anchor = target[k];
  std::map<std::uint32_t, std::vector<std::uint32_t>> lists;
  lists[library];
  for (const std::uint32_t id : moving) lists[byId_[id].library];
  for (auto& [touched, ids] : lists)
    for (const std::uint32_t id : members_[touched])
      if (!moved[id]) ids.push_back(id);
  std::vector<std::uint32_t>& into = lists[library];
  const auto at = anchor == kNone ? into.end() : std::find(into.begin(), into.end(), anchor);
  const auto landed = static_cast<std::uint32_t>(at - into.begin());
  into.insert(at, moving.begin(), moving.end());
  const Patch& first = patch(indices.front());
  Members after(lists.begin(), lists.end());
  arrange(std::move(after), moving, {library, landed + 1}, {first.library, first.number}, moving);
}

void CollectionModel::shiftPatches(const std::vector<std::uint32_t>& indices, int by) {
  if (worker_ || indices.empty() || by == 0) return;
  std::vector<std::uint8_t> chosen(byId_.size(), 0);
  std::map<std::uint32_t, std::vector<std::uint32_t>> lists;
  std::vector<std::uint32_t> ids;
  for (const std::uint32_t index : indices) {
    const std::uint32_t id = flat_[index];
    chosen[id] = 1;
    ids.push_back(id);
    lists[byId_[id].library];
  }
  for (auto& [library, list] : lists) {
    list = members_[library];
    // Each chosen patch steps over the neighbour on its side when that one is
    // not chosen; a run packed against the edge has nowhere to go.
    if (by < 0) {
      for (std::size_t k = 1; k < list.size(); ++k)
        if (chosen[list[k]] && !chosen[list[k - 1]]) std::swap(list[k], list[k - 1]);
    } else {
      for (std::size_t k = list.size(); k-- > 1;)
        if (chosen[list[k - 1]] && !chosen[list[k]]) std::swap(list[k], list[k - 1]);
    }
  }
  const Patch& first = patch(*std::min_element(indices.begin(), indices.end()));
  const std::pair<std::uint32_t, std::uint32_t> place{first.library, first.number};
  arrange(Members(lists.begin(), lists.end()), ids, place, place, ids);
}

std::size_t CollectionModel::undo() {
  --done_;
  apply(edits_[done_], false);
  return places_.patches.empty() ? std::min<std::size_t>(placeIndex(), flat_.size()) : places_.patches.front();
}

std::size_t CollectionModel::redo() {
  apply(edits_[done_++], true);
  return places_.patches.empty() ? std::min<std::size_t>(placeIndex(), flat_.size()) : places_.patches.front();
}

std::size_t CollectionModel::placeIndex() const {
  const std::vector<std::uint32_t>& ids = members_[places_.library];
  if (places_.number >= 1 && places_.number <= ids.size()) return indexOf_[ids[places_.number - 1]];
  return flat_.size();
}

bool CollectionModel::isChanged(std::size_t index, Column column) const {
  const std::uint32_t id = flat_[index];
  const Patch& patch = byId_[id];
  if (column == Column::Library || column == Column::Patch)
    return !(origins_[id] == Origin{patch.library, patch.number - 1});
  const auto original = originals_.find(id);
  if (original == originals_.end()) return false;
  if (column == Column::Name) return original->second.name != patch.name;
  if (column >= Column::Category1 && column <= Column::Category8) {
    const auto slot = static_cast<std::size_t>(static_cast<int>(column) - static_cast<int>(Column::Category1));
    return original->second.categories[slot] != patch.categories[slot];
  }
  return false;
}

std::vector<std::uint32_t> CollectionModel::modifiedLibraries() const {
  std::vector<bool> modified = arranged_;
  for (const auto& [id, original] : originals_)
    if (indexOf_[id] != kNone && differs(id)) modified[byId_[id].library] = true;
  std::vector<std::uint32_t> libraries;
  for (std::uint32_t library = 0; library < modified.size(); ++library)
    if (modified[library]) libraries.push_back(library);
  return libraries;
}

// ---- reading and saving

void CollectionModel::readRecords(std::uint32_t library,
                                  const std::vector<std::pair<std::uint32_t, char*>>& wanted) const {
  const LibraryInfo& info = libraries_[library];
  const std::string changed =
      "The library \"" + NativeFile::absolutePath(info.path) + "\" changed on disk after it was read.";
  FileStamp now;
  if (!stampOf(info.path, now) || !(now == info.stamp)) throw Failure(changed);
  bool whole = true;
  try {
    RecordFile file(info.path);
    for (const auto& [record, into] : wanted)
      whole = whole && file.readAt(into, kLibraryRecordSize, std::uint64_t{record} * kLibraryRecordSize) ==
                           kLibraryRecordSize;
  } catch (const Failure& failure) {
    throw Failure(readFailureSentence(info.path, failure));
  }
  if (!whole) throw Failure(changed);
}

std::string CollectionModel::recordsOf(const std::vector<std::uint32_t>& ids) const {
  std::string bytes(ids.size() * kLibraryRecordSize, '\0');
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, char*>>> fromFiles;
  for (std::size_t at = 0; at < ids.size(); ++at) {
    const Origin& origin = origins_[ids[at]];
    char* record = bytes.data() + at * kLibraryRecordSize;
    if (origin.library == kNone)
      std::memcpy(record, kept_.data() + std::size_t{origin.record} * kLibraryRecordSize, kLibraryRecordSize);
    else
      fromFiles[origin.library].emplace_back(origin.record, record);
  }
  for (const auto& [library, wanted] : fromFiles) readRecords(library, wanted);
  for (std::size_t at = 0; at < ids.size(); ++at) overlay(bytes.data() + at * kLibraryRecordSize, byId_[ids[at]]);
  return bytes;
}

bool CollectionModel::saveLibrary(std::uint32_t library, std::string& refusal) {
  LibraryInfo& info = libraries_[library];
  const std::vector<std::uint32_t>& ids = members_[library];
  if (info.stamp.size / kLibraryRecordSize != diskRecords_[library]) {
    // Written anew from what was read, the records never read would be lost.
    refusal = "Cannot save \"" + NativeFile::absolutePath(info.path) + "\". It could not be read whole.";
    return false;
  }
  std::vector<std::uint32_t> fromElsewhere;
  for (const std::uint32_t id : ids)
    if (origins_[id].library != library) fromElsewhere.push_back(id);
  std::string elsewhere;
  try {
    elsewhere = recordsOf(fromElsewhere);
  } catch (const Failure& failure) {
    refusal = "Cannot save \"" + NativeFile::absolutePath(info.path) + "\". " + failure.what();
    return false;
  }
  std::size_t taken = 0;
  std::vector<RecordRun> runs;
  for (const std::uint32_t id : ids) {
    const Origin& origin = origins_[id];
    if (origin.library == library) {
      if (runs.empty() || runs.back().count == 0 || runs.back().first + runs.back().count != origin.record)
        runs.push_back({origin.record, 0, {}, {}});
      ++runs.back().count;
      if (differs(id)) {
        const Patch& patch = byId_[id];
        runs.back().edits.push_back({origin.record, 0, std::string(patch.name.data(), patch.name.size())});
        runs.back().edits.push_back(
            {origin.record, static_cast<std::uint32_t>(kLibrarySemanticsOffset),
             std::string(reinterpret_cast<const char*>(patch.categories.data()), patch.categories.size())});
      }
    } else {
      if (runs.empty() || runs.back().count > 0) runs.push_back({});
      runs.back().bytes.append(elsewhere, taken, kLibraryRecordSize);
      taken += kLibraryRecordSize;
    }
  }
  // Patches whose bytes are in this file but that will not be in it at the
  // same place any more (moved away, removed and waiting for an undo) keep
  // their bytes in memory, as do the sounds first met in it.
  std::vector<std::uint32_t> outliving;
  for (std::uint32_t id = 0; id < origins_.size(); ++id) {
    if (origins_[id].library != library) continue;
    const bool stays = indexOf_[id] != kNone && byId_[id].library == library &&
                       origins_[id].record == byId_[id].number - 1;
    if (!stays) outliving.push_back(id);
  }
  std::string outlivingBytes;
  const auto keepOld = [&](LockedFile& old) {
    outlivingBytes.resize(outliving.size() * kLibraryRecordSize);
    for (std::size_t k = 0; k < outliving.size(); ++k)
      if (old.readAt(outlivingBytes.data() + k * kLibraryRecordSize, kLibraryRecordSize,
                     std::uint64_t{origins_[outliving[k]].record} * kLibraryRecordSize) != kLibraryRecordSize)
        throw SaveError(changedOnDiskMessage(info.path));
    sounds_->keepBytesOf(library, [&](std::uint32_t record, char* sound) {
      try {
        return old.readAt(sound, kSoundSize, std::uint64_t{record} * kLibraryRecordSize + kSoundOffset) == kSoundSize;
      } catch (const SaveError&) {
        return false;
      }
    });
  };
  try {
    rewriteLibrary(info.path, runs, &info.stamp, keepOld);
  } catch (const SaveError& failure) {
    refusal = failure.what();
    return false;
  } catch (const Failure& failure) {
    refusal = "Cannot save \"" + NativeFile::absolutePath(info.path) + "\". " + errorBoxText(failure.what());
    return false;
  }
  for (std::size_t k = 0; k < outliving.size(); ++k) {
    origins_[outliving[k]] = {kNone, static_cast<std::uint32_t>(kept_.size() / kLibraryRecordSize)};
    kept_.append(outlivingBytes, k * kLibraryRecordSize, kLibraryRecordSize);
  }
  for (std::uint32_t k = 0; k < ids.size(); ++k) {
    origins_[ids[k]] = {library, k};
    originals_.erase(ids[k]);
  }
  diskRecords_[library] = static_cast<std::uint32_t>(ids.size());
  (*soundPaths_)[library] = info.path;
  stampOf(info.path, info.stamp);
  return true;
}

SaveOutcome CollectionModel::save() {
  SaveOutcome outcome;
  if (worker_) return outcome;
  const std::vector<std::uint32_t> wanted = modifiedLibraries();
  // Who gives patches to whom: a library is written after every library that
  // receives patches from it, so a crash between two writes leaves a moved
  // patch in both files. Where moves run both ways, the order of the
  // libraries decides.
  std::map<std::uint32_t, std::set<std::uint32_t>> receivers;  // giver -> receivers
  const std::set<std::uint32_t> toWrite(wanted.begin(), wanted.end());
  for (const std::uint32_t library : wanted)
    for (const std::uint32_t id : members_[library]) {
      const std::uint32_t giver = origins_[id].library;
      if (giver != library && giver != kNone && toWrite.count(giver)) receivers[giver].insert(library);
    }
  std::vector<std::uint32_t> order;
  std::set<std::uint32_t> placed;
  while (order.size() < wanted.size()) {
    std::uint32_t next = kNone;
    for (const std::uint32_t library : wanted) {
      if (placed.count(library)) continue;
      bool ready = true;
      for (const std::uint32_t receiver : receivers[library]) ready = ready && placed.count(receiver) > 0;
      if (ready) {
        next = library;
        break;
      }
    }
    if (next == kNone)
      for (const std::uint32_t library : wanted)
        if (!placed.count(library)) {
          next = library;
          break;
        }
    placed.insert(next);
    order.push_back(next);
  }
  std::set<std::uint32_t> refused;
  for (const std::uint32_t library : order) {
    std::string refusal;
    // A giver whose receiver was refused keeps its patches on disk too.
    for (const std::uint32_t receiver : receivers[library])
      if (refused.count(receiver) && refusal.empty())
        refusal = "Cannot save \"" + NativeFile::absolutePath(libraries_[library].path) +
                  "\". Patches moved from it into \"" + NativeFile::absolutePath(libraries_[receiver].path) +
                  "\" are not saved there yet.";
    if (refusal.empty() && saveLibrary(library, refusal)) {
      outcome.saved.push_back(libraries_[library].path);
    } else {
      refused.insert(library);
      outcome.refused.push_back({libraries_[library].path, refusal});
    }
  }
  // A saved rename is the new original; undo reaches back only over the
  // renames still pending. Arrangements stay undoable: the model knows where
  // every patch's bytes are now.
  std::vector<Edit> pending;
  std::size_t pendingDone = 0;
  for (std::size_t k = 0; k < edits_.size(); ++k) {
    const Edit& edit = edits_[k];
    if (!edit.arrangement && !originals_.count(edit.patch)) continue;
    pending.push_back(edit);
    if (k < done_) ++pendingDone;
  }
  edits_ = std::move(pending);
  done_ = pendingDone;
  // A patch edited and edited back differs from nothing: it needs no original.
  for (auto it = originals_.begin(); it != originals_.end();)
    it = differs(it->first) ? std::next(it) : originals_.erase(it);
  relayout(Members());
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
  std::string bytes;
  try {
    bytes = copyPatches(chosen).records;
  } catch (const Failure& failure) {
    throw SaveError("Cannot save \"" + absolute + "\". " + failure.what());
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
  byId_.clear();
  origins_.clear();
  indexOf_.clear();
  flat_.clear();
  members_.clear();
  diskRecords_.clear();
  arranged_.clear();
  arrangedLibraries_ = 0;
  kept_.clear();
  places_ = {};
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
  for (const std::uint32_t index : rows) countPatch(patch(index).categories, usage);
  return usage;
}

std::uint64_t CollectionModel::patchesHoldingAny(const std::vector<std::uint32_t>& rows,
                                                 const CategorySet& numbers) const {
  std::uint64_t holding = 0;
  for (const std::uint32_t index : rows) {
    const PatchCategories& categories = patch(index).categories;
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
