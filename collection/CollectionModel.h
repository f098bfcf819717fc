// Every patch of the opened libraries and folders, held compactly, for the
// collection windows: scanned on a worker thread, filtered, sorted, searched
// for twins, edited in memory and saved through the safe save. Everything
// but the scan runs on the thread that owns the model.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

struct ImagePlace;

/// One patch as the model holds it: 32 bytes, whatever the size of its
/// library. Its id, which moves with it, is its place in the model's table of
/// every patch ever held.
struct Patch {
  std::uint32_t library;  ///< index into the model's libraries
  std::uint32_t number;   ///< 1-based: its place in the library now, pending arrangements included
  PatchName name;
  PatchCategories categories;
  std::uint32_t sound;  ///< the patches with the same sound share it
};

/// Patches taken out of the model (copied or cut) as they were at that
/// moment: their whole 256-byte records, pending renames included, one after
/// another. This is also what goes on a clipboard between windows.
struct CopiedPatches {
  std::string records;  ///< a multiple of 256 bytes
  std::size_t count() const { return records.size() / kLibraryRecordSize; }
  const char* record(std::size_t k) const { return records.data() + k * kLibraryRecordSize; }
  bool empty() const { return records.empty(); }
};

/// An arrangement the model cannot make (a place past a library's end, a
/// replaced run running past it); what() is a sentence for the user. Nothing
/// changed.
class ArrangeError : public Failure {
 public:
  explicit ArrangeError(const std::string& message) : Failure(message) {}
};

/// Where the last edit, undo or redo left things, for a window to select.
struct EditPlaces {
  /// Indices now of the patches that moved, arrived or came back (after an
  /// undo of a removal), in collection order; a rename's one patch.
  std::vector<std::uint32_t> patches;
  /// The library the edit happened in (the receiving one for a move), and the
  /// patch number now at the place it happened (where removed patches were,
  /// where inserted ones went away again): what to show when patches is empty.
  /// The number may be one past the library's last patch.
  std::uint32_t library = 0;
  std::uint32_t number = 1;
};

struct LibraryInfo {
  std::string path;   ///< UTF-8, as given or joined from the given folder
  std::string shown;   ///< relative to the folder it was found through, or its file name; unique
  std::string opened;  ///< the folder it was found through, or the library itself as it was opened
  FileStamp stamp;     ///< the file as it was read (for a library inside a container, the container's)
  std::uint32_t patches = 0;
  /// The disk image or archive on disk that holds it; empty for a library of its own.
  std::string container = std::string();
  /// Read out of a disk image or an archive, not from a file of its own.
  bool inContainer() const { return !container.empty(); }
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
  std::optional<std::uint32_t> library = std::nullopt;
};

/// What a save did, library by library.
struct SaveOutcome {
  std::vector<std::string> saved;
  /// The files written, each once, in the order written: a library of its
  /// own, or the disk image that holds saved libraries.
  std::vector<std::string> written;
  std::vector<ScanFailure> refused;  ///< their edits stay pending
  /// Files written (and among saved and written) whose folder the disk did
  /// not confirm as written: the change was made and may not last.
  std::vector<ScanFailure> unconfirmed;
};

class CollectionModel {
 public:
  explicit CollectionModel(Charset charset = Charset::Windows1252);
  ~CollectionModel();
  CollectionModel(const CollectionModel&) = delete;
  CollectionModel& operator=(const CollectionModel&) = delete;

  Charset charset() const { return charset_; }
  /// Shows names and category names, and reads typed ones, through another
  /// charset from now on. The bytes held stay as they are, those of pending
  /// edits too; the view is sorted and filtered again by the new characters.
  void setCharset(Charset charset);
  const TextConverter& converter() const { return converter_; }
  void setNameTable(NameTable names) { names_ = std::move(names); }
  /// Whether libraries on a disk image on disk are edited and saved (the
  /// default) or kept read-only, as where the image cannot be written back.
  void setImagesWritable(bool writable) { imagesWritable_ = writable; }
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
  std::size_t patchCount() const { return laidOut_ ? flat_.size() : byId_.size(); }
  const Patch& patch(std::size_t index) const { return byId_[idAt(index)]; }
  std::size_t libraryCount() const { return libraries_.size(); }
  const LibraryInfo& library(std::uint32_t index) const { return libraries_[index]; }
  /// Never written: it lies inside an archive (on a disk image in one, too),
  /// or on a disk image while images are not written. Shown grey.
  bool readOnly(std::uint32_t library) const;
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
  /// A library to check: its path, and the disk image or archive on disk that
  /// holds it (empty for a library of its own), read as the walk reads it.
  struct CheckedLibrary {
    std::string path;
    std::string container;
  };
  /// The same for these libraries, with nothing of a model: safe on any thread.
  static std::vector<std::string> checkLibraries(const std::vector<CheckedLibrary>& libraries,
                                                 const NameTable& names, Charset charset);
  /// The held libraries' paths, those that could not be read left out.
  std::vector<std::string> libraryPaths() const;
  /// The same with the container of each.
  std::vector<CheckedLibrary> checkedLibraries() const;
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
  //
  // A patch's index is its place in the collection: libraries in the order
  // they were read, each library's patches in number order. A structural
  // edit (insert, replace, remove, move) changes the indices of the patches
  // after it, so the model makes its view again itself (rows() is new) and
  // lastPlaces() says where the patches went; renames and set-category keep
  // every index and leave the view to refreshView(), as before.
  /// The sentence that refuses an edit of the patch's library, which is
  /// readOnly(); nothing when it may be edited.
  std::optional<std::string> editRefusal(std::size_t index) const;
  /// Renames the patch in memory; for a patch of a read-only library nothing
  /// changes and editRefusal()'s words come back.
  std::optional<std::string> rename(std::size_t index, const PatchName& name);
  /// slot 0 to 7; refused as rename() is.
  std::optional<std::string> setCategory(std::size_t index, unsigned slot, std::uint8_t number);

  /// The patches at indices, in this order, as they are now. Failure when a
  /// record cannot be read from its library.
  CopiedPatches copyPatches(const std::vector<std::uint32_t>& indices) const;
  /// Puts copied patches into library before its patch `before` (1-based;
  /// one past its last patch is its end). ArrangeError past that.
  void insertPatches(std::uint32_t library, std::uint32_t before, const CopiedPatches& copied);
  /// Copied patches take the places of the library's patches first, first+1,
  /// ...; ArrangeError unless they all exist.
  void replacePatches(std::uint32_t library, std::uint32_t first, const CopiedPatches& copied);
  /// The patches at indices leave their libraries; the rest close up.
  void removePatches(const std::vector<std::uint32_t>& indices);
  /// The patches at indices (from any libraries, in this order) go into
  /// library before its patch `before`, numbered as before the move; when
  /// that patch is itself moved, before the first patch after it that stays;
  /// one past the last patch is the end. ArrangeError past that.
  void movePatches(const std::vector<std::uint32_t>& indices, std::uint32_t library, std::uint32_t before);
  /// Each of the patches at indices moves one place towards the library's
  /// start (by < 0) or end (by > 0), past the nearest patch not moved; a
  /// patch already at the edge, and the patches packed against it, stay.
  void shiftPatches(const std::vector<std::uint32_t>& indices, int by);

  bool canUndo() const { return done_ > 0; }
  bool canRedo() const { return done_ < edits_.size(); }
  /// The first patch the undone or redone edit touched, else the patch now at
  /// its place; patchCount() when there is none. lastPlaces() tells all.
  std::size_t undo();
  std::size_t redo();
  const EditPlaces& lastPlaces() const { return places_; }
  /// True while some library differs from its file on disk.
  bool modified() const { return changedPatches_ > 0 || arrangedLibraries_ > 0; }
  /// The libraries a save would write, by index.
  std::vector<std::uint32_t> modifiedLibraries() const;
  /// Name and category cells: the bytes differ from the patch's own on disk.
  /// Library and Patch cells: the patch is not at its place on disk (moved,
  /// numbered anew, or arrived from elsewhere).
  bool isChanged(std::size_t index, Column column) const;
  /// Saves every library with changes through the safe save: libraries that
  /// receive patches moved from others before those others, so a crash
  /// between two writes leaves a moved patch in both, never in neither. The
  /// changed libraries of one disk image are one write of the image. A
  /// library that changed on disk since it was read is refused and keeps its
  /// edits (on an image, with the image's other changed libraries).
  SaveOutcome save();

  /// Writes the patches, in this order and as shown (pending edits included),
  /// into a new library at path. Never one of the held libraries; an existing
  /// file only with replaceExisting, then through the safe save with its
  /// backup. A path on a disk image (disks/bank1.st/SOUNDS/NEW.LIB) puts a
  /// new file on the disk, never over one, and saves the image; a path in an
  /// archive is refused. SaveError when refused.
  void writeLibrary(const std::string& path, const std::vector<std::uint32_t>& patches, bool replaceExisting);

 private:
  void writeLibraryOnImage(const ImagePlace& place, const std::string& path,
                           const std::vector<std::uint32_t>& patches);
  /// The held libraries on this image know it as it is now, after a write of it.
  void restampImage(const std::string& image);
  struct PlannedSave;
  struct Scan;
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Original {
    PatchName name;
    PatchCategories categories;
  };
  // Where a patch's record bytes are: a record of a library's file as it was
  // read or last saved, or (library kNone) a record of kept_.
  struct Origin {
    std::uint32_t library;
    std::uint32_t record;  ///< 0-based
    bool operator==(const Origin&) const = default;
  };
  using Members = std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>;
  // A structural edit: the patches (by id) of every library it touched,
  // before and after, so that undo and redo are a swap of lists.
  struct Arrangement {
    Members before;
    Members after;
    std::vector<std::uint32_t> arrived;  ///< held after, not before
    std::vector<std::uint32_t> left;     ///< held before, not after
    std::vector<std::uint32_t> shownAfter;
    std::vector<std::uint32_t> shownBefore;
    std::pair<std::uint32_t, std::uint32_t> placeAfter;  ///< library, number
    std::pair<std::uint32_t, std::uint32_t> placeBefore;
  };
  struct Edit {
    std::uint32_t patch;  ///< id
    int slot;             ///< -1 for the name
    PatchName before;
    PatchName after;  ///< a slot's number in [0]
    std::shared_ptr<const Arrangement> arrangement;  ///< set for a structural edit
  };
  /// Adds a patch to a count of category usage, as categoryUsage() counts.
  static void countCategories(const PatchCategories& categories, std::array<std::uint64_t, 256>& usage);
  Patch& byIndex(std::size_t index) { return byId_[idAt(index)]; }
  // Until the first arrangement or save every patch stands where the scan
  // read it: its id is its index, and its place is where its bytes are. The
  // tables that say otherwise (flat_, indexOf_, members_, origins_) are made
  // only then, so a collection merely opened costs them nothing.
  std::uint32_t idAt(std::size_t index) const {
    return laidOut_ ? flat_[index] : static_cast<std::uint32_t>(index);
  }
  std::uint32_t indexOfId(std::uint32_t id) const { return laidOut_ ? indexOf_[id] : id; }
  Origin originOf(std::uint32_t id) const {
    return laidOut_ ? origins_[id] : Origin{byId_[id].library, byId_[id].number - 1};
  }
  /// Makes the tables; called first by whatever changes a place or a file.
  void layOut();
  /// The tables of libraries from `library` on, still as read, their patches
  /// the ids from `id` on.
  void layOutFrom(std::uint32_t library, std::uint32_t id);
  void apply(const Edit& edit, bool forward);
  void applyArrangement(const Arrangement& arrangement, bool forward);
  void arrange(std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> after,
               std::vector<std::uint32_t> shown, std::pair<std::uint32_t, std::uint32_t> placeAfter,
               std::pair<std::uint32_t, std::uint32_t> placeBefore, std::vector<std::uint32_t> shownBefore);
  std::vector<std::uint32_t> keep(const CopiedPatches& copied, std::uint32_t library);
  void relayout(const Members& touched);
  void noteChange(std::uint32_t id);
  bool differs(std::uint32_t id) const;
  void recountChanged();
  bool arranged(std::uint32_t library) const;
  std::size_t placeIndex() const;
  void showIds(const std::vector<std::uint32_t>& ids, std::pair<std::uint32_t, std::uint32_t> place);
  void pushEdit(Edit edit);
  void checkWritable(std::uint32_t library) const;
  void checkPlace(std::uint32_t library, std::uint64_t first, std::uint64_t count, bool within) const;
  /// The one place the model reads record bytes from library files: each
  /// (record, where to) of library, from the file as the model read it.
  /// Failure with a sentence when it cannot.
  void readRecords(std::uint32_t library, const std::vector<std::pair<std::uint32_t, char*>>& wanted) const;
  /// The whole record of each id, as the patch is now.
  std::string recordsOf(const std::vector<std::uint32_t>& ids) const;
  /// A library's new content as runs over its file, or a refusal.
  bool planSave(std::uint32_t library, PlannedSave& plan, std::string& refusal) const;
  /// Just before the old bytes go: those that must outlive them kept.
  void keepOutliving(PlannedSave& plan,
                     const std::function<std::size_t(char*, std::size_t, std::uint64_t)>& readOld);
  /// After the write: the patches that left their place keep the bytes they had,
  void keepOutlived(PlannedSave& plan);
  /// and the library's patches are at their places in the new file.
  void finishSave(PlannedSave& plan);
  /// True when the library took its new bytes; unconfirmed then holds the
  /// sentence of a write the disk did not confirm, refusal otherwise why not.
  bool saveLibrary(std::uint32_t library, std::string& refusal, std::string& unconfirmed);
  /// The libraries (all on one disk image) written in one write of it.
  bool saveImage(const std::vector<std::uint32_t>& libraries, std::vector<std::string>& refusals,
                 std::string& unconfirmed);
  /// Sorts the patches for the view; previous: the order by id before an
  /// arrangement, kept where it still holds.
  void remakeOrder(const std::vector<std::uint32_t>* previous = nullptr);
  /// Every library's shown text again: below its folder, and once more than
  /// one folder or library was opened, after that folder's own name, so that
  /// no two read alike.
  void nameLibraries();

  Charset charset_;
  TextConverter converter_;
  NameTable names_;
  std::vector<LibraryInfo> libraries_;
  // Every patch ever held, by id, those removed too (undo brings them back).
  std::vector<Patch> byId_;
  bool laidOut_ = false;
  std::vector<Origin> origins_;   ///< by id
  std::vector<std::uint32_t> indexOf_;  ///< by id; kNone while removed
  std::vector<std::uint32_t> flat_;     ///< ids by index
  std::vector<std::vector<std::uint32_t>> members_;  ///< by library: ids in number order
  std::vector<std::uint32_t> diskRecords_;           ///< by library: whole records on disk as read or saved
  std::vector<bool> arranged_;                       ///< by library
  std::size_t arrangedLibraries_ = 0;
  std::string kept_;  ///< records that live in no file: copied, or outliving the file they came from
  // The paths the sound table reads first patches back from, by library index.
  std::shared_ptr<std::vector<std::string>> soundPaths_;
  std::unique_ptr<SoundTable> sounds_;
  // The twins as they were when a scan took the sound table, shown meanwhile.
  std::vector<std::uint32_t> membersDuringScan_;
  // categoryUsage() of every patch held, as the worker counted it while
  // reading, kept until an edit changes what it counts.
  mutable std::array<std::uint64_t, 256> usage_{};
  mutable bool usageKnown_ = true;
  std::vector<ScanFailure> failures_;
  std::unique_ptr<Scan> worker_;
  // Some library's shown text is no longer the one its scan made.
  bool renamedLibraries_ = false;
  bool imagesWritable_ = true;

  ViewFilter filter_;
  std::optional<std::pair<Column, bool>> sort_;
  std::vector<std::uint32_t> order_;  ///< every patch, sorted
  std::vector<std::uint32_t> rows_;

  std::unordered_map<std::uint32_t, Original> originals_;  ///< by id
  std::size_t changedPatches_ = 0;
  std::vector<Edit> edits_;
  std::size_t done_ = 0;
  EditPlaces places_;
};

}  // namespace sonafex
