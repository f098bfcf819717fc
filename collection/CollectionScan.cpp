#include "CollectionModel.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <string_view>

#include "CollectionSource.h"
#include "ContainerWalk.h"
#include "Failures.h"
#include "InputWalk.h"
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

// A file inside a disk image or an archive shows the container too.
std::string shownPath(const InputFile& file, const std::string& root, bool fromFolder) {
  if (!file.bytes || fromFolder) return shownPath(file.path, root, fromFolder);
  const std::string parent = utf8Path(pathFromUtf8(file.container).parent_path());
  return parent.empty() ? file.path : shownPath(file.path, parent, true);
}

// A library inside a container known by the container's file (its device
// and inode) and the path within it; '\0' keeps it apart from any path.
std::string insideKey(const FileStamp& container, const std::string& path, const std::string& containerPath) {
  return '\0' + std::to_string(container.volume) + ":" + std::to_string(container.index) +
         path.substr(std::min(containerPath.size(), path.size()));
}

}  // namespace

// The worker's side of a scan. The sound table is the worker's alone until
// finishScan() takes it back, so the owner's view never waits for it.
struct CollectionModel::Scan {
  std::vector<std::string> paths;
  std::set<std::pair<std::uint64_t, std::uint64_t>> held;  // files already in the model
  // and libraries inside containers, by path and by the container's file:
  // a disk image under two names (hard links) is one disk, held once.
  std::set<std::string> heldInside;
  std::shared_ptr<std::vector<std::string>> soundPaths;
  std::unique_ptr<SoundTable> sounds;
  std::uint32_t firstLibrary = 0;

  std::vector<LibraryInfo> libraries;
  std::vector<Patch> patches;
  std::array<std::uint64_t, 256> usage{};  // categoryUsage() of patches
  // The owner's order and rows over every patch, made ready when the model
  // held none: fresh memory is slow to come by on small virtual machines,
  // and here it is touched off the owner's thread.
  bool readyView = false;
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> rows;
  std::vector<ScanFailure> failures;

  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> found{0};
  std::atomic<bool> finished{false};
  std::atomic<bool> cancelled{false};
  std::thread thread;
  // Memory running out on the worker ends the scan there; finishScan()
  // throws it on the owner's thread, where the program can say so.
  std::exception_ptr outOfMemory;

  void run();
  void readLibrary(const std::string& path, const std::string& shown, const std::string& opened,
                   const InputFile* contained);
};

void CollectionModel::Scan::run() {
  struct Found {
    std::string path;
    std::string shown;
    std::string opened;
  };
  // Libraries of their own are gathered and read together; one inside a
  // container comes with its bytes, so those gathered before it are read
  // first, which keeps the walk's order.
  std::vector<Found> files;
  const auto readGathered = [&] {
    // One allocation for the patches of all gathered: growing by doubling
    // would touch fresh memory twice over, which small virtual machines are
    // slow to hand out. The sizes come from the folder entries, which cost no
    // open (an open to ask a file's identity costs about a millisecond under Wine).
    std::uint64_t records = patches.size();
    for (const Found& file : files) {
      std::error_code failed;
      const std::uintmax_t size = fs::file_size(pathFromUtf8(file.path), failed);
      if (!failed) records += size / kLibraryRecordSize;
    }
    // An eighth more than the files hold, never touched by the scan, so it
    // costs no memory until patches are pasted: the first pastes then grow
    // the table in place rather than copy it.
    if (records > patches.capacity())
      patches.reserve(std::max<std::uint64_t>(records + records / 8, patches.capacity() * 2));
    for (const Found& file : files) {
      if (cancelled.load()) break;
      readLibrary(file.path, file.shown, file.opened, nullptr);
      done.fetch_add(1);
    }
    files.clear();
  };
  for (const std::string& given : paths) {
    std::error_code failed;
    const bool folder = fs::is_directory(pathFromUtf8(given), failed);
    InputWalk walk(
        false,
        [&](const InputFile& file) {
          if (cancelled.load()) return;
          found.fetch_add(1);
          if (!file.bytes) {
            files.push_back({file.path, shownPath(file, given, folder), given});
            return;
          }
          readGathered();
          readLibrary(file.path, shownPath(file, given, folder), given, &file);
          done.fetch_add(1);
        },
        [&](const std::string& sentence) {
          failures.push_back({given, sentence});
        });
    walk.walk({given});
    if (cancelled.load()) break;
  }
  readGathered();
  if (readyView) {
    order.assign(patches.size(), 0);
    rows.assign(patches.size(), 0);
  }
  finished.store(true);
}

void CollectionModel::Scan::readLibrary(const std::string& path, const std::string& shown,
                                        const std::string& opened, const InputFile* contained) {
  const auto library = static_cast<std::uint32_t>(firstLibrary + libraries.size());
  LibraryInfo info{path, shown, opened, {}, 0};
  const std::size_t firstPatch = patches.size();
  // Records whose sound could only be told by reading an earlier record of
  // this same file again: told once the file is closed.
  std::vector<std::pair<std::size_t, std::string>> deferred;
  // The sound table finds a library's path by its index.
  soundPaths->push_back(path);
  std::uint32_t record = 0;
  const auto take = [&](const char* block, std::size_t got) {
    const auto whole = static_cast<std::uint32_t>(got / kLibraryRecordSize);
    const SoundTable::Block inMemory{library, record, whole, block};
    for (std::uint32_t k = 0; k < whole; ++k, ++record) {
      const char* bytes = block + std::size_t{k} * kLibraryRecordSize;
      Patch patch;
      patch.library = library;
      patch.number = record + 1;
      std::memcpy(patch.name.data(), bytes, kLibraryNameSize);
      std::memcpy(patch.categories.data(), bytes + kLibrarySemanticsOffset, kSemanticsPerPatch);
      countCategories(patch.categories, usage);
      patch.sound = sounds->identify(bytes, {library, record}, inMemory);
      if (patch.sound == SoundTable::kPending)
        deferred.emplace_back(patches.size(), std::string(bytes, kLibraryRecordSize));
      patches.push_back(patch);
    }
  };
  if (contained != nullptr) {
    // Read whole already, and never written: the container's stamp tells a
    // later copy whether what it reads again is what was shown.
    info.container = contained->container;
    const bool stamped = stampOf(contained->container, info.stamp);
    const bool again = !heldInside.insert(path).second ||
                       (stamped && !heldInside.insert(insideKey(info.stamp, path, info.container)).second);
    if (again) {
      soundPaths->pop_back();
      return;
    }
    const std::size_t soundsBefore = sounds->size();
    take(contained->bytes->data(), contained->bytes->size());
    // Reading a record here again means walking its container again, which
    // the walk still holds open (and Windows shares a record file with
    // nobody): the sounds first met here keep their bytes instead.
    const std::string& held = *contained->bytes;
    sounds->keepBytesOf(
        library,
        [&](std::uint32_t at, char* sound) {
          const std::size_t offset = std::size_t{at} * kLibraryRecordSize + kSoundOffset;
          if (offset + kSoundSize > held.size()) return false;
          std::memcpy(sound, held.data() + offset, kSoundSize);
          return true;
        },
        soundsBefore);
    info.patches = static_cast<std::uint32_t>(patches.size() - firstPatch);
    libraries.push_back(std::move(info));
    return;
  }
  try {
    RecordFile file(path);
    // The stamp is taken before the file is read, so a write that comes
    // between makes a later save refuse rather than overwrite it.
    if (file.stamp(info.stamp) && held.count({info.stamp.volume, info.stamp.index}) > 0) {
      soundPaths->pop_back();
      return;
    }
    // Left uninitialised: every byte used is read first. (Not make_unique_for_overwrite,
    // which the web build's standard library lacks.)
    const std::unique_ptr<char[]> block(new char[kRecordsPerRead * kLibraryRecordSize]);
    for (;;) {
      const std::size_t got = file.read(block.get(), kRecordsPerRead * kLibraryRecordSize);
      take(block.get(), got);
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
  for (const LibraryInfo& library : libraries_) {
    if (library.inContainer()) {
      worker_->heldInside.insert(library.path);
      worker_->heldInside.insert(insideKey(library.stamp, library.path, library.container));
    }
    else if (!library.path.empty())
      worker_->held.insert({library.stamp.volume, library.stamp.index});
  }
  worker_->soundPaths = soundPaths_;
  membersDuringScan_ = sounds_->memberCounts();
  worker_->sounds = std::move(sounds_);
  worker_->firstLibrary = static_cast<std::uint32_t>(libraries_.size());
  worker_->readyView = patchCount() == 0;
  auto work = [scan = worker_.get()] {
    try {
      scan->run();
    } catch (const std::bad_alloc&) {
      scan->outOfMemory = std::current_exception();
      scan->finished.store(true);
    }
  };
#ifdef SONAFEX_SCAN_WITHOUT_THREADS
  // A web page opened from file:// gets no shared memory, so no threads: the
  // scan is done by the time startScan() returns, and finishScan() takes it.
  work();
#else
  worker_->thread = std::thread(work);
#endif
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
  if (worker_->thread.joinable()) worker_->thread.join();
  std::unique_ptr<Scan> scan = std::move(worker_);
  sounds_ = std::move(scan->sounds);
  membersDuringScan_ = {};
  if (scan->outOfMemory) std::rethrow_exception(scan->outOfMemory);
  // Libraries that read nothing keep their index (the sound table counts by
  // it) but are left out of what the windows show.
  const auto firstLibrary = static_cast<std::uint32_t>(libraries_.size());
  const auto firstId = static_cast<std::uint32_t>(byId_.size());
  for (const LibraryInfo& library : scan->libraries) {
    diskRecords_.push_back(library.patches);
    arranged_.push_back(false);
  }
  if (libraries_.empty())
    libraries_ = std::move(scan->libraries);
  else
    libraries_.insert(libraries_.end(), std::make_move_iterator(scan->libraries.begin()),
                      std::make_move_iterator(scan->libraries.end()));
  // The worker numbered every patch as it read it, in the collection's
  // order: its patches join as they are, and only a collection already
  // arranged lays the new ones out.
  if (byId_.empty())
    byId_ = std::move(scan->patches);
  else
    byId_.insert(byId_.end(), scan->patches.begin(), scan->patches.end());
  scan->patches = {};
  if (usageKnown_)
    for (std::size_t number = 0; number < usage_.size(); ++number) usage_[number] += scan->usage[number];
  nameLibraries();
  if (laidOut_) layOutFrom(firstLibrary, firstId);
  if (order_.capacity() < scan->order.size()) order_.swap(scan->order);
  if (rows_.capacity() < scan->rows.size()) rows_.swap(scan->rows);
  recountChanged();
  remakeOrder();
  failures_.insert(failures_.end(), scan->failures.begin(), scan->failures.end());
  return true;
}

void CollectionModel::scan(const std::vector<std::string>& paths) {
  startScan(paths);
  finishScan();
}

void CollectionModel::nameLibraries() {
  std::set<std::string> folders;
  std::vector<char> fromFolder(libraries_.size(), 0);
  // Asked once a path opened, not once a library: a folder holds thousands.
  std::map<std::string, bool> isFolder;
  for (std::size_t k = 0; k < libraries_.size(); ++k) {
    if (libraries_[k].path.empty()) continue;
    auto [at, added] = isFolder.emplace(libraries_[k].opened, false);
    if (added) {
      std::error_code failed;
      at->second = fs::is_directory(pathFromUtf8(libraries_[k].opened), failed);
    }
    fromFolder[k] = at->second;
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
  std::map<std::string, std::string> folderNames;
  for (std::size_t k = 0; k < libraries_.size(); ++k) {
    LibraryInfo& library = libraries_[k];
    if (library.path.empty()) continue;
    // The worker's text stands until some text was made anew here.
    if (folders.size() <= 1 && !renamedLibraries_) continue;
    renamedLibraries_ = true;
    library.shown = shownPath(library.path, library.opened, fromFolder[k]);
    if (fromFolder[k] && folders.size() > 1) {
      auto [at, added] = folderNames.emplace(library.opened, std::string());
      if (added) at->second = folderName(library.opened, true);
      library.shown = at->second + "/" + library.shown;
    }
  }
  // Libraries opened by themselves under one file name: their folders' names
  // tell them apart, and where those do not, only the whole path does. Most
  // often no two read alike, which one sort of 10,000 texts tells quicker
  // than counting them in a map.
  std::vector<std::string_view> texts;
  texts.reserve(libraries_.size());
  for (const LibraryInfo& library : libraries_)
    if (!library.path.empty()) texts.push_back(library.shown);
  std::sort(texts.begin(), texts.end());
  if (std::adjacent_find(texts.begin(), texts.end()) == texts.end()) return;
  std::map<std::string, std::size_t> uses = countUses();
  bool clash = false;
  for (std::size_t k = 0; k < libraries_.size(); ++k)
    if (!libraries_[k].path.empty() && !fromFolder[k] && uses[libraries_[k].shown] > 1) {
      libraries_[k].shown = folderName(libraries_[k].opened, false) + "/" + libraries_[k].shown;
      clash = true;
    }
  if (clash) uses = countUses();
  for (LibraryInfo& library : libraries_)
    if (!library.path.empty() && uses[library.shown] > 1) {
      library.shown = library.path;
      clash = true;
    }
  renamedLibraries_ = renamedLibraries_ || clash;
}

}  // namespace sonafex
