// Every patch of the opened libraries and folders, held compactly, for the
// collection windows: scanned on a worker thread, filtered, sorted, searched
// for twins, edited in memory and saved through the safe save. Everything
// but the scan runs on the thread that owns the model.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Charset.h"
#include "NameTable.h"
#include "SafeSave.h"
#include "SoundTable.h"

namespace sonafex {

using PatchName = std::array<char, kLibraryNameSize>;
using PatchCategories = std::array<std::uint8_t, kSemanticsPerPatch>;

/// One patch as the model holds it: 32 bytes, whatever the size of its library.
struct Patch {
  std::uint32_t library;  ///< index into the model's libraries
  std::uint32_t number;   ///< 1-based
  PatchName name;
  PatchCategories categories;
  std::uint32_t sound;  ///< the patches with the same sound share it
};

struct LibraryInfo {
  std::string path;   ///< UTF-8, as given or joined from the given folder
  std::string shown;  ///< relative to the folder it was found through, or its file name; unique
  std::string opened;  ///< the folder it was found through, or the library itself as it was opened
  FileStamp stamp;    ///< the file as it was read
  std::uint32_t patches = 0;
};

/// A file that could not be read, with the system's words.
struct ScanFailure {
  std::string path;
  std::string message;
};

struct ScanProgress {
  std::uint64_t done = 0;   ///< libraries read
  std::uint64_t found = 0;  ///< libraries found so far
  bool finished = true;     ///< the worker has ended (finishScan() takes its result)
};

enum class Column { Library, Patch, Name, Category1, Category8 = Category1 + 7, Twins };
inline constexpr int kColumnCount = static_cast<int>(Column::Twins) + 1;

struct ViewFilter {
  std::string nameText;                 ///< UTF-8, matched in any letter case
  std::vector<CategorySet> categories;  ///< each must hold one of the patch's slots
  bool twinsOnly = false;               ///< only patches with a twin, each group's rows together
  /// Only this library's patches; in patch order unless a column is sorted.
  std::optional<std::uint32_t> library;
};

/// What a save did, library by library.
struct SaveOutcome {
  std::vector<std::string> saved;
  std::vector<ScanFailure> refused;  ///< their edits stay pending
};

class CollectionModel {
 public:
  explicit CollectionModel(Charset charset = Charset::Windows1252);
  ~CollectionModel();
  CollectionModel(const CollectionModel&) = delete;
  CollectionModel& operator=(const CollectionModel&) = delete;

  Charset charset() const { return charset_; }
  const TextConverter& converter() const { return converter_; }
  void setNameTable(NameTable names) { names_ = std::move(names); }
  const NameTable& nameTable() const { return names_; }

  // --- scanning
  /// Starts reading paths (libraries and folders, walked as the catalogue
  /// walks them) on a worker thread. Libraries already held are skipped.
  /// Nothing happens while another scan runs.
  void startScan(const std::vector<std::string>& paths);
  bool scanning() const { return worker_ != nullptr; }
  /// Safe from any thread.
  ScanProgress scanProgress() const;
  /// Asks the worker to stop after the library it is reading.
  void cancelScan();
  /// Waits for the worker, then adds what it read (the libraries it finished)
  /// and its failures; the view is made again. False when no scan ran.
  bool finishScan();
  /// Everything that could not be read, over all scans.
  const std::vector<ScanFailure>& failures() const { return failures_; }
  /// Opens paths and waits for the scan: for tools and tests.
  void scan(const std::vector<std::string>& paths);
  /// Lets go of every library, patch, failure and edit (pending edits are
  /// lost); the filter and order stay. Nothing happens while a scan runs.
  void closeAll();

  // --- contents
  std::size_t patchCount() const { return patches_.size(); }
  const Patch& patch(std::size_t index) const { return patches_[index]; }
  std::size_t libraryCount() const { return libraries_.size(); }
  const LibraryInfo& library(std::uint32_t index) const { return libraries_[index]; }
  /// The size of the patch's group of twins, itself included; 0 without a twin.
  std::uint32_t twinCount(std::size_t index) const;
  /// Groups of two or more patches with one sound: groups in the order their
  /// first patch was read, patches in that order.
  std::vector<std::vector<std::uint32_t>> twinGroups() const;
  /// Patches per category number in any of their slots (each patch once a
  /// number); [0] counts the patches with no category at all.
  std::array<std::uint64_t, 256> categoryUsage() const;
  /// The same over some patches only (the rows shown, say).
  std::array<std::uint64_t, 256> categoryUsageOf(const std::vector<std::uint32_t>& rows) const;
  /// How many of these patches hold any of the numbers in some slot.
  std::uint64_t patchesHoldingAny(const std::vector<std::uint32_t>& rows, const CategorySet& numbers) const;
  /// What `sonafex-list check` finds in the held libraries and the name
  /// list, one "FILE:RECORD: MESSAGE" a line, and libraries with no record.
  /// Reads every library again: run it off the window's thread, on a model
  /// no scan or edit changes meanwhile, or through checkLibraries().
  std::vector<std::string> checkFindings() const;
  /// The same for these paths, with nothing of a model: safe on any thread.
  static std::vector<std::string> checkLibraries(const std::vector<std::string>& paths, const NameTable& names,
                                                 Charset charset);
  /// The held libraries' paths, those that could not be read left out.
  std::vector<std::string> libraryPaths() const;
  /// A cell as the windows show it, UTF-8: names one character a byte.
  std::string cellText(std::size_t index, Column column) const;

  // --- the view
  void setFilter(ViewFilter filter);
  const ViewFilter& filter() const { return filter_; }
  /// Sorts by a column, stable: ties keep the collection's order.
  void sortBy(Column column, bool descending);
  /// Back to the collection's order: each library's patches in patch order.
  void clearSort();
  /// The patches shown, in order: indices into the collection.
  const std::vector<std::uint32_t>& rows() const { return rows_; }
  /// Filters and sorts again, after edits.
  void refreshView();

  // --- edits, in memory until save()
  void rename(std::size_t index, const PatchName& name);
  /// slot 0 to 7.
  void setCategory(std::size_t index, unsigned slot, std::uint8_t number);
  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < edits_.size(); }
  /// The patch the undone or redone edit touched.
  std::size_t undo();
  std::size_t redo();
  /// True while some patch differs from its library on disk.
  bool modified() const { return changedPatches_ > 0; }
  bool isChanged(std::size_t index, Column column) const;
  /// Saves every library with changes through the safe save. A library that
  /// changed on disk since it was read is refused and keeps its edits.
  SaveOutcome save();

  /// Writes the patches, in this order and as shown (pending edits included),
  /// into a new library at path. Never one of the held libraries; an existing
  /// file only with replaceExisting, then through the safe save with its
  /// backup. SaveError when refused.
  void writeLibrary(const std::string& path, const std::vector<std::uint32_t>& patches, bool replaceExisting) const;

 private:
  struct Scan;
  struct Original {
    PatchName name;
    PatchCategories categories;
  };
  struct Edit {
    std::uint32_t patch;
    int slot;  ///< -1 for the name
    PatchName before;
    PatchName after;  ///< a slot's number in [0]
  };
  void apply(const Edit& edit, bool forward);
  void noteChange(std::size_t index);
  bool differs(std::size_t index) const;
  void remakeOrder();
  /// Every library's shown text again: below its folder, and once more than
  /// one folder or library was opened, after that folder's own name, so that
  /// no two read alike.
  void nameLibraries();

  Charset charset_;
  TextConverter converter_;
  NameTable names_;
  std::vector<LibraryInfo> libraries_;
  std::vector<Patch> patches_;
  // The paths the sound table reads first patches back from, by library index.
  std::shared_ptr<std::vector<std::string>> soundPaths_;
  std::unique_ptr<SoundTable> sounds_;
  // The twins as they were when a scan took the sound table, shown meanwhile.
  std::vector<std::uint32_t> membersDuringScan_;
  std::vector<ScanFailure> failures_;
  std::unique_ptr<Scan> worker_;

  ViewFilter filter_;
  std::optional<std::pair<Column, bool>> sort_;
  std::vector<std::uint32_t> order_;  ///< every patch, sorted
  std::vector<std::uint32_t> rows_;

  std::unordered_map<std::uint32_t, Original> originals_;
  std::size_t changedPatches_ = 0;
  std::vector<Edit> edits_;
  std::size_t done_ = 0;
};

}  // namespace sonafex
