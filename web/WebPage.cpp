// The web page's C++ side: the collection model and the readers behind a few
// calls that take and give plain strings and numbers. The page writes the
// user's files into the in-memory file system (under kOpenedRoot, one folder
// per opening), the model reads them there by path like any other files, and
// every file the page offers for download is written here first.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Charset.h"
#include "CollectionModel.h"
#include "CollectionTexts.h"
#include "DisplayLines.h"
#include "Failures.h"
#include "Listings.h"
#include "SemanticNameList.h"
#include "StoredZip.h"
#include "TypedText.h"
#include "UsageError.h"

namespace sonafex {
namespace {

constexpr char kOpenedRoot[] = "/opened/";
constexpr char kDownloads[] = "/downloads";
constexpr char kNameListFile[] = "d20sem.hru";
constexpr char kChangesZip[] = "sonafex-changes.zip";
constexpr char kNewLibraryFile[] = "new.lib";
constexpr char kNoNameList[] =
    "No category names are loaded, so categories show as numbers: open d20sem.hru, the name list that comes with "
    "your libraries, with Open Files, or open a folder that holds it.";
// Cells are sent to the page in one string: these two never occur in a cell,
// since control bytes in names are shown as their control pictures.
constexpr char kCellEnd = '\x1f';
constexpr char kRowEnd = '\x1e';

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// A path in the in-memory file system as the user knows it: below the
/// folder the page made for its opening.
std::string userPath(const std::string& path) {
  if (path.rfind(kOpenedRoot, 0) != 0) return path;
  const std::size_t slash = path.find('/', sizeof kOpenedRoot - 1);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Every opened path in a sentence, as the user knows it.
std::string userWords(std::string text) {
  for (std::size_t at = text.find(kOpenedRoot); at != std::string::npos; at = text.find(kOpenedRoot, at)) {
    const std::size_t slash = text.find('/', at + sizeof kOpenedRoot - 1);
    if (slash == std::string::npos) break;
    text.erase(at, slash + 1 - at);
  }
  return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator))
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw Failure("Cannot write \"" + path + "\".");
}

// The listings show their lines as they write them; the page offers only the file.
class NoDisplay : public DisplayLines {
 public:
  void clear() override {}
  void append(std::string_view) override {}
};

}  // namespace

/// One page's collection: what it opened and what it did to it.
class WebPage {
 public:
  WebPage() {
    std::filesystem::create_directories(kDownloads);
    // A save here downloads libraries, never a disk image: a library on one
    // stays as read.
    model_.setImagesWritable(false);
  }

  /// Reads the files and folders the page wrote into the file system ('\n'
  /// between paths): libraries, folders, disk images and archives go to the
  /// model; a name list and semantic files are kept for the listings. Gives
  /// the status line.
  std::string open(const std::string& pathList) {
    std::vector<std::string> scanned;
    for (const std::string& path : split(pathList, '\n')) {
      const std::string name = lowered(fileNameOf(path));
      if (std::filesystem::is_directory(path)) {
        // A folder's own name list, as the collection windows take it.
        const std::string names = path + "/" + kNameListFile;
        if (std::filesystem::is_regular_file(names)) loadNames(names);
        // Its semantic files, for the listings, in the walk's order.
        std::vector<std::string> semantic;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
          if (entry.is_regular_file() && endsWith(lowered(entry.path().filename().string()), ".sem"))
            semantic.push_back(entry.path().string());
        std::sort(semantic.begin(), semantic.end());
        semanticFiles_.insert(semanticFiles_.end(), semantic.begin(), semantic.end());
        scanned.push_back(path);
      } else if (name == kNameListFile) {
        loadNames(path);
      } else if (endsWith(name, ".sem")) {
        semanticFiles_.push_back(path);
      } else {
        scanned.push_back(path);
      }
    }
    const std::size_t failuresBefore = model_.failures().size();
    // The scan makes the view again itself.
    if (!scanned.empty()) model_.scan(scanned);
    std::string status = countText();
    for (std::size_t k = failuresBefore; k < model_.failures().size(); ++k)
      status += "\n" + userWords(model_.failures()[k].message);
    if (!namesProblem_.empty()) status += "\n" + namesProblem_;
    // Categories shown as bare numbers need a word on why, and on the cure.
    if (namesProblem_.empty() && !model_.nameTable().listRead() && model_.patchCount() > 0)
      status += "\n" + std::string(kNoNameList);
    return status;
  }

  /// Lets go of everything opened, pending edits too, and of the files the
  /// page wrote for it: the page is as it was when it was loaded.
  void closeAll() {
    model_.closeAll();
    model_.setNameTable(NameTable());
    semanticFiles_.clear();
    namesProblem_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(kOpenedRoot, ignored);
  }

  std::string countText() const {
    std::size_t libraries = 0;
    for (std::uint32_t k = 0; k < model_.libraryCount(); ++k)
      if (!model_.library(k).path.empty()) ++libraries;
    const std::size_t patches = model_.patchCount();
    return std::to_string(patches) + (patches == 1 ? " patch in " : " patches in ") + std::to_string(libraries) +
           (libraries == 1 ? " library" : " libraries");
  }

  /// The charset names are shown and typed in, as the command line writes it.
  std::string charset() const { return charsetName(model_.charset()); }

  /// Shows and types names in another charset ("atari-st", "windows-1252")
  /// from now on; the bytes, pending renames' too, stay as they are. False,
  /// and nothing changed, for a word not known.
  bool setCharset(const std::string& word) {
    const std::optional<Charset> charset = charsetNamed(word);
    if (!charset) return false;
    model_.setCharset(*charset);
    return true;
  }

  // --- the table

  int rowCount() const { return static_cast<int>(model_.rows().size()); }
  int patchCount() const { return static_cast<int>(model_.patchCount()); }

  /// Rows first to first+count-1 as they are shown: each row's cells, then
  /// a last field of flags: 'r' when its library is read-only, then one '0'
  /// or '1' a column for a cell that differs from the file.
  std::string rows(int first, int count) const {
    std::string out;
    const auto& shown = model_.rows();
    for (int row = std::max(first, 0); row < first + count && row < static_cast<int>(shown.size()); ++row) {
      const std::uint32_t patch = shown[row];
      for (int column = 0; column < kColumnCount; ++column) {
        out += model_.cellText(patch, static_cast<Column>(column));
        out += kCellEnd;
      }
      out += model_.readOnly(model_.patch(patch).library) ? 'r' : 'w';
      for (int column = 0; column < kColumnCount; ++column)
        out += model_.isChanged(patch, static_cast<Column>(column)) ? '1' : '0';
      out += kRowEnd;
    }
    return out;
  }

  std::string columnTitles() const {
    std::string out;
    for (int column = 0; column < kColumnCount; ++column) {
      out += collection::columnTitle(static_cast<Column>(column));
      out += kCellEnd;
    }
    return out;
  }

  /// The Libraries list after "All libraries", one entry a library shown.
  std::string libraries() const {
    std::string out;
    for (std::uint32_t k = 0; k < model_.libraryCount(); ++k) {
      if (model_.library(k).path.empty()) continue;
      out += std::to_string(k) + kCellEnd + collection::libraryEntry(model_.library(k)) + kRowEnd;
    }
    return out;
  }

  /// A library's text cut to width by the windows' rule: the folder part
  /// loses its middle first, so the file name and suffix (" (64 patches)")
  /// stay whole while they fit. measure: the page's function giving a text's
  /// width in the unit of width.
  std::string elidedLibrary(const std::string& path, const std::string& suffix, int width,
                            const emscripten::val& measure) const {
    return collection::elidedLibraryText(path, suffix, width, [&](std::string_view text) {
      return measure(std::string(text)).as<int>();
    });
  }

  /// library -1 for all of them.
  /// category 0 for any; twinsOnly as the windows' box.
  void setView(const std::string& filterText, int library, int category, bool twinsOnly) {
    ViewFilter filter = model_.filter();
    filter.nameText = filterText;
    filter.library = library < 0 ? std::nullopt : std::optional<std::uint32_t>(library);
    filter.categories.clear();
    if (category > 0 && category < 256) filter.categories.push_back(CategorySet().set(static_cast<std::size_t>(category)));
    filter.twinsOnly = twinsOnly;
    model_.setFilter(std::move(filter));
  }

  /// The category filter's entries, as the windows' box has them: "All
  /// categories", then each category some patch holds, "NUMBER - NAME".
  std::string categoryFilter() const {
    std::string out = std::string("0") + kCellEnd + std::string(collection::kAllCategories) + kRowEnd;
    for (const unsigned number : collection::categoriesInUse(model_.categoryUsage()))
      out += std::to_string(number) + kCellEnd +
             collection::categoryEntry(number, model_.nameTable(), model_.converter()) + kRowEnd;
    return out;
  }

  /// The category editor's 256 entries, "NUMBER - NAME", as the windows' editor lists them.
  std::string categoryEntries() const {
    const std::vector<std::string> names = categoryNames();
    std::string out;
    for (std::size_t number = 0; number < names.size(); ++number)
      out += std::to_string(number) + " - " + names[number] + kRowEnd;
    return out;
  }

  /// Every category's name by number, as the windows' editor offers them.
  std::vector<std::string> categoryNames() const {
    std::vector<std::string> names;
    for (unsigned number = 0; number < 256; ++number) {
      std::string shown = model_.nameTable().shown(number, model_.converter());
      names.push_back(shown.empty() ? "?" + std::to_string(number) : shown);
    }
    return names;
  }

  /// column -1 for the collection's order.
  void sortBy(int column, bool descending) {
    if (column < 0)
      model_.clearSort();
    else
      model_.sortBy(static_cast<Column>(column), descending);
  }

  // --- editing: rows are places in the table as shown; an empty answer means done

  std::string rename(int row, const std::string& text) {
    if (!validRow(row)) return {};
    try {
      const std::string bytes = patchNameBytes(text, model_.charset());
      PatchName name;
      name.fill(' ');
      std::copy(bytes.begin(), bytes.end(), name.begin());
      if (const auto refusal = model_.rename(model_.rows()[row], name)) return userWords(*refusal);
      return kRowEnd + placeText("Renamed", model_.rows()[row]);
    } catch (const UsageError& refusal) {
      return userWords(refusal.what());
    }
  }

  /// slot 0 to 7; the text a number 0 to 255, None, or a name of the list.
  std::string setCategory(int row, int slot, const std::string& text) {
    if (!validRow(row) || slot < 0 || slot >= static_cast<int>(kSemanticsPerPatch)) return {};
    try {
      // Read as the windows' category editor reads it: an entry, a number,
      // or the start of a name.
      const collection::TypedCategory typed = collection::typedCategory(text, categoryNames());
      if (!typed.number) return typed.refusal.empty() ? std::string() : typed.refusal;
      const unsigned number = *typed.number;
      const std::uint32_t patch = model_.rows()[row];
      if (const auto refusal =
              model_.setCategory(patch, static_cast<unsigned>(slot), static_cast<std::uint8_t>(number)))
        return userWords(*refusal);
      return kRowEnd + placeText("Set category " + std::to_string(slot + 1) + " of", patch);
    } catch (const UsageError& refusal) {
      return userWords(refusal.what());
    }
  }

  /// The text of a cell for its editor: a name's characters, a category's entry ("87 - Dark Reed").
  std::string editText(int row, int column) const {
    if (!validRow(row)) return {};
    const Patch& patch = model_.patch(model_.rows()[row]);
    if (column >= static_cast<int>(Column::Category1) && column <= static_cast<int>(Column::Category8))
      return collection::categoryEntry(patch.categories[column - static_cast<int>(Column::Category1)],
                                       model_.nameTable(), model_.converter());
    return model_.cellText(model_.rows()[row], static_cast<Column>(column));
  }

  std::string editRefusal(int row) const {
    return validRow(row) ? model_.editRefusal(model_.rows()[row]).value_or("") : "";
  }

  std::string copy(const std::string& rowList) {
    const auto patches = patchesOf(rowList);
    if (patches.empty()) return "Select the patches to copy first.";
    try {
      clipboard_ = model_.copyPatches(patches);
    } catch (const Failure& failure) {
      return userWords(failure.what());
    }
    return collection::copiedText(patches.size());
  }

  std::string cut(const std::string& rowList) {
    const auto patches = patchesOf(rowList);
    if (patches.empty()) return "Select the patches to cut first.";
    try {
      CopiedPatches copied = model_.copyPatches(patches);
      model_.removePatches(patches);
      clipboard_ = std::move(copied);
    } catch (const Failure& failure) {
      return userWords(failure.what());
    }
    return "Cut " + patchesWord(patches.size()) + ": Paste puts them where you choose.";
  }

  /// In front of the current row's patch, or at the end of its library (or of
  /// the chosen one when no row is current).
  std::string paste(int current, bool atEnd) {
    if (clipboard_.empty()) return "Nothing to paste: copy or cut patches first.";
    std::optional<std::uint32_t> library = model_.filter().library;
    std::uint32_t before = 0;
    if (validRow(current)) {
      const Patch& patch = model_.patch(model_.rows()[current]);
      library = patch.library;
      before = patch.number;
    }
    if (!library) return "Click a patch, or choose a library in Libraries, to paste into.";
    if (atEnd || before == 0) before = model_.library(*library).patches + 1;
    const std::size_t count = clipboard_.count();
    return arranged([&] { model_.insertPatches(*library, before, clipboard_); },
                    "Pasted " + patchesWord(count) + " into " + userPath(model_.library(*library).path) + ".");
  }

  std::string remove(const std::string& rowList) {
    const auto patches = patchesOf(rowList);
    if (patches.empty()) return "Select the patches to delete first.";
    return arranged([&] { model_.removePatches(patches); }, collection::deletedText(patches.size()));
  }

  std::string shift(const std::string& rowList, int by) {
    const auto patches = patchesOf(rowList);
    if (patches.empty()) return "Select the patches to move first.";
    // A selection packed against its library's edge has nowhere to go.
    std::map<std::uint32_t, std::uint32_t> chosen;  // by library
    for (const std::uint32_t patch : patches) ++chosen[model_.patch(patch).library];
    const bool stuck = std::all_of(patches.begin(), patches.end(), [&](std::uint32_t patch) {
      const Patch& place = model_.patch(patch);
      return by < 0 ? place.number <= chosen[place.library]
                    : place.number > model_.library(place.library).patches - chosen[place.library];
    });
    if (stuck)
      return std::string("The patches are at the ") + (by < 0 ? "top" : "bottom") + " of their library already.";
    return arranged([&] { model_.shiftPatches(patches, by); },
                    "Moved " + patchesWord(patches.size()) + (by < 0 ? " up." : " down."));
  }

  bool canUndo() const { return model_.canUndo(); }
  bool canRedo() const { return model_.canRedo(); }
  std::string undo() {
    if (!model_.canUndo()) return "Nothing to undo.";
    model_.undo();
    return "Undid the last change.";
  }
  std::string redo() {
    if (!model_.canRedo()) return "Nothing to redo.";
    model_.redo();
    return "Redid the change.";
  }
  bool modified() const { return model_.modified(); }
  bool hasClipboard() const { return !clipboard_.empty(); }

  /// The rows where the last edit, undo or redo left its patches, ',' between.
  std::string placedRows() const {
    const EditPlaces& places = model_.lastPlaces();
    const auto& shown = model_.rows();
    std::string out;
    auto add = [&](std::size_t row) { out += (out.empty() ? "" : ",") + std::to_string(row); };
    if (!places.patches.empty()) {
      // One pass over the rows, however many patches moved.
      std::vector<std::uint32_t> rowOf(model_.patchCount(), UINT32_MAX);
      for (std::size_t row = 0; row < shown.size(); ++row) rowOf[shown[row]] = static_cast<std::uint32_t>(row);
      std::vector<std::uint32_t> rows;
      for (const std::uint32_t patch : places.patches)
        if (patch < rowOf.size() && rowOf[patch] != UINT32_MAX) rows.push_back(rowOf[patch]);
      std::sort(rows.begin(), rows.end());
      for (const std::uint32_t row : rows) add(row);
    }
    if (out.empty()) {
      for (std::size_t row = 0; row < shown.size(); ++row) {
        const Patch& patch = model_.patch(shown[row]);
        if (patch.library == places.library && patch.number >= places.number) {
          add(row);
          break;
        }
      }
    }
    return out;
  }

  // --- downloads: "PATH\x1fNAME" of a file to offer, or "\x1eSENTENCE" for a refusal

  /// Saves every changed library into the file system, then offers the one
  /// that changed, or all of them in a zip under their paths.
  std::string save() {
    const SaveOutcome outcome = model_.save();
    std::string refused;
    for (const ScanFailure& failure : outcome.refused)
      refused += (refused.empty() ? "" : "\n") + userPath(failure.path) + ": " + userWords(failure.message);
    if (!refused.empty()) return std::string(1, kRowEnd) + refused;
    if (outcome.saved.empty()) return {};
    // What was downloaded and what to do with it, in the user's words: the
    // page never writes the files it opened, so they stay the originals.
    if (outcome.saved.size() == 1) {
      const std::string name = fileNameOf(outcome.saved.front());
      return offer(outcome.saved.front(), name) + kRowEnd + "Downloaded " + name +
             ", the changed library. To keep the changes, put it in the place of " +
             userPath(outcome.saved.front()) +
             " among your files; the file you opened is as it was, so keep a copy of it as your backup.";
    }
    std::vector<StoredZipEntry> entries;
    for (const std::string& path : outcome.saved) entries.push_back({userPath(path), readWhole(path)});
    const std::string zip = std::string(kDownloads) + "/" + kChangesZip;
    writeWhole(zip, storedZip(entries));
    return offer(zip, kChangesZip) + kRowEnd + "Downloaded " + kChangesZip + ", the " +
           std::to_string(outcome.saved.size()) +
           " changed libraries under their paths. To keep the changes, unzip it over the folder you opened; the "
           "files you opened are as they were, so keep a copy of them as your backup.";
  }

  std::string newLibrary(const std::string& rowList) {
    const auto patches = patchesOf(rowList);
    if (patches.empty()) return std::string(1, kRowEnd) + std::string(collection::kNothingSelected);
    const std::string path = std::string(kDownloads) + "/" + kNewLibraryFile;
    std::filesystem::remove(path);
    try {
      model_.writeLibrary(path, patches, false);
    } catch (const Failure& failure) {
      return std::string(1, kRowEnd) + userWords(failure.what());
    }
    return offer(path, kNewLibraryFile);
  }

  /// What Export Listing can list, one "KIND:INDEX\x1fTEXT" an entry: the
  /// library chosen in Libraries, the semantic files and the name list.
  std::string listables() const {
    std::string out = std::string("l:-1") + kCellEnd + "The library chosen in Libraries" + kRowEnd;
    for (std::size_t k = 0; k < semanticFiles_.size(); ++k)
      out += "s:" + std::to_string(k) + kCellEnd + userPath(semanticFiles_[k]) + kRowEnd;
    // The name list is offered only when one is open: there is nothing to list otherwise.
    if (model_.nameTable().listRead())
      out += std::string("n:0") + kCellEnd + "Name list " + userPath(model_.nameTable().path()) + kRowEnd;
    return out;
  }

  /// The listing sonafex-list writes for a library ('l'), a semantic file
  /// ('s') or the name list ('n'), made by the same code in a folder of its own.
  std::string exportListing(const std::string& kind, int index) {
    const std::string folder = std::string(kDownloads) + "/listing";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    char here[4096];
    const std::string previous = getcwd(here, sizeof here) ? here : "/";
    const int changed = chdir(folder.c_str());
    (void)changed;
    std::string written;
    std::string problem;
    NoDisplay display;
    try {
      SemanticNameList names = model_.nameTable().names();
      if (kind == "l" && index < 0) {
        problem = "Choose a library in Libraries first.";
      } else if (kind == "l" && static_cast<std::size_t>(index) < model_.libraryCount()) {
        written = kLibraryExportFile;
        ListLibrary(libraryFileFor(static_cast<std::uint32_t>(index), folder), names, display);
      } else if (kind == "s" && index >= 0 && static_cast<std::size_t>(index) < semanticFiles_.size()) {
        written = kSemanticFileExportFile;
        ListSemanticFile(semanticFiles_[index], display);
      } else if (kind == "n") {
        written = kNameListExportFile;
        ExportSemanticList(names, display);
      }
    } catch (const Failure& failure) {
      problem = userWords(errorBoxText(failure.what()));
    }
    const int back = chdir(previous.c_str());
    (void)back;
    if (written.empty()) return problem.empty() ? "" : std::string(1, kRowEnd) + problem;
    // Lines written before a failure stay, as with sonafex-list; the page
    // offers them and says what stopped the listing.
    const std::string path = folder + "/" + written;
    std::string answer = std::filesystem::exists(path) ? offer(path, written) : "";
    if (!problem.empty()) answer += std::string(1, kRowEnd) + problem;
    return answer;
  }

 private:
  bool validRow(int row) const { return row >= 0 && static_cast<std::size_t>(row) < model_.rows().size(); }

  std::vector<std::uint32_t> patchesOf(const std::string& rowList) const {
    std::vector<std::uint32_t> patches;
    for (const std::string& row : split(rowList, ',')) {
      const int place = std::stoi(row);
      if (validRow(place)) patches.push_back(model_.rows()[place]);
    }
    // The collection's order is each library's patch order, libraries as listed.
    std::sort(patches.begin(), patches.end());
    patches.erase(std::unique(patches.begin(), patches.end()), patches.end());
    return patches;
  }

  /// done: what the status line says when the edit is made.
  template <typename Edit>
  std::string arranged(Edit edit, const std::string& done) {
    try {
      edit();
    } catch (const Failure& refusal) {
      return userWords(refusal.what());
    }
    return done;
  }

  /// "WHAT patch N of LIBRARY." for the patch at index.
  std::string placeText(const std::string& what, std::uint32_t index) const {
    const Patch& patch = model_.patch(index);
    return what + " patch " + std::to_string(patch.number) + " of " + userPath(model_.library(patch.library).path) +
           ".";
  }

  static std::string patchesWord(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " patch" : " patches");
  }

  static std::string offer(const std::string& path, const std::string& name) {
    return path + kCellEnd + name;
  }

  void loadNames(const std::string& path) {
    SemanticNameList names;
    bool read = false;
    namesProblem_.clear();
    try {
      LoadSemanticNamesFrom(names, path);
      read = true;
    } catch (const Failure& failure) {
      read = names.count() > 0;
      namesProblem_ = "Cannot read the name list \"" + userPath(path) + "\". " + userWords(errorBoxText(failure.what()));
    }
    model_.setNameTable(NameTable(std::move(names), read, path));
  }

  /// A library's file to list: its own, or for one inside a disk image or an
  /// archive its records written into a file of their own.
  std::string libraryFileFor(std::uint32_t library, const std::string& folder) const {
    if (!model_.library(library).inContainer()) return model_.library(library).path;
    std::vector<std::uint32_t> patches;
    for (std::size_t k = 0; k < model_.patchCount(); ++k)
      if (model_.patch(k).library == library) patches.push_back(static_cast<std::uint32_t>(k));
    const std::string path = folder + "/inside.lib";
    writeWhole(path, model_.copyPatches(patches).records);
    return path;
  }

  CollectionModel model_{collection::kDefaultCharset};
  std::vector<std::string> semanticFiles_;
  CopiedPatches clipboard_;
  std::string namesProblem_;
};

}  // namespace sonafex

EMSCRIPTEN_BINDINGS(sonafex_web) {
  using sonafex::WebPage;
  emscripten::class_<WebPage>("WebPage")
      .constructor<>()
      .function("open", &WebPage::open)
      .function("closeAll", &WebPage::closeAll)
      .function("charset", &WebPage::charset)
      .function("setCharset", &WebPage::setCharset)
      .function("elidedLibrary", &WebPage::elidedLibrary)
      .function("countText", &WebPage::countText)
      .function("rowCount", &WebPage::rowCount)
      .function("patchCount", &WebPage::patchCount)
      .function("rows", &WebPage::rows)
      .function("columnTitles", &WebPage::columnTitles)
      .function("libraries", &WebPage::libraries)
      .function("setView", &WebPage::setView)
      .function("categoryFilter", &WebPage::categoryFilter)
      .function("categoryEntries", &WebPage::categoryEntries)
      .function("sortBy", &WebPage::sortBy)
      .function("rename", &WebPage::rename)
      .function("setCategory", &WebPage::setCategory)
      .function("editText", &WebPage::editText)
      .function("editRefusal", &WebPage::editRefusal)
      .function("copy", &WebPage::copy)
      .function("cut", &WebPage::cut)
      .function("paste", &WebPage::paste)
      .function("remove", &WebPage::remove)
      .function("shift", &WebPage::shift)
      .function("canUndo", &WebPage::canUndo)
      .function("canRedo", &WebPage::canRedo)
      .function("undo", &WebPage::undo)
      .function("redo", &WebPage::redo)
      .function("modified", &WebPage::modified)
      .function("hasClipboard", &WebPage::hasClipboard)
      .function("placedRows", &WebPage::placedRows)
      .function("save", &WebPage::save)
      .function("newLibrary", &WebPage::newLibrary)
      .function("listables", &WebPage::listables)
      .function("exportListing", &WebPage::exportListing);
}
