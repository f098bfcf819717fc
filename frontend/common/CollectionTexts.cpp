/*
 * Builds the collection window's titles, status words, prompts and clipboard text as plain
 * strings, with no toolkit calls and no state of its own. Counts of patches go through
 * patchCount() and paths shown by name through lastPathPart(), so singular, plural and shortened
 * names read alike in every sentence. A few functions decide rather than format:
 * joinsOpenedFolder() compares paths as text, rememberedCharset() falls back to a default, and
 * nameRefusal() turns an exception into a message.
 */
#include "CollectionTexts.h"

#include "UsageError.h"

namespace sonafex::collection {

// Trailing separators go first, so "a/b/" gives "b" and not an empty text. A path without a
// separator comes back whole.
std::string lastPathPart(std::string_view path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
  const std::size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string windowTitle(std::string_view openedPath, bool modified) {
  std::string title(kTitle);
  if (!openedPath.empty()) title += " - " + lastPathPart(openedPath);
  if (modified) title += '*';
  return title;
}

std::string windowTitle(const std::vector<std::string>& openedPaths, bool modified) {
  std::string names;
  for (const std::string& path : openedPaths) names += (names.empty() ? "" : ", ") + lastPathPart(path);
  // The joined names pass through lastPathPart() once more in the other overload. That leaves them
  // whole, because each was already cut after its last separator: "/a/x" and "/b/y" arrive as "x,
  // y".
  return windowTitle(names, modified);
}

std::string_view columnTitle(Column column) {
  // Indexed by the Column's numeric value, so the order must follow the enum. A title too many
  // fails to compile, but one too few would leave an empty title at the end.
  static constexpr std::array<std::string_view, kColumnCount> kTitles = {
      "Library",    "Patch",      "Name",       "Category 1", "Category 2", "Category 3",
      "Category 4", "Category 5", "Category 6", "Category 7", "Category 8", "Twins"};
  return kTitles[static_cast<std::size_t>(column)];
}

std::string categoryEntry(unsigned number, const NameTable& names, const TextConverter& converter) {
  std::string shown = names.shown(number, converter);
  if (shown.empty()) shown = "?" + std::to_string(number);
  return std::to_string(number) + " - " + shown;
}

std::vector<unsigned> categoriesInUse(const std::array<std::uint64_t, 256>& usage) {
  std::vector<unsigned> numbers;
  // Slot 0 is skipped, so its count never adds an entry.
  for (unsigned number = 1; number < 256; ++number)
    if (usage[number] > 0) numbers.push_back(number);
  return numbers;
}

namespace {

// Only 1 takes the singular; zero reads "0 patches".
std::string patchCount(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " patch" : " patches");
}

}  // namespace

std::string libraryEntry(const LibraryInfo& library) {
  return library.shown + " (" + patchCount(library.patches) + ")";
}

std::string openedText(const std::vector<std::string>& openedPaths) {
  if (openedPaths.empty()) return "nothing open";
  std::string text = "Open: ";
  for (std::size_t k = 0; k < openedPaths.size(); ++k) text += (k > 0 ? ", " : "") + lastPathPart(openedPaths[k]);
  return text;
}

std::string problemCountText(std::size_t problems) {
  if (problems == 0) return {};
  return std::to_string(problems) + (problems == 1 ? " problem" : " problems");
}

std::string saveSummary(const SaveOutcome& outcome) {
  std::string text;
  // This first section is always present, while the two below appear only when they have entries
  // and bring their own blank line. Saved files are listed by full path here, unlike in
  // savedText().
  if (outcome.saved.empty()) {
    text = "Nothing was saved.";
  } else {
    text = "Saved:";
    for (const std::string& path : outcome.saved) text += "\n" + path;
  }
  if (!outcome.unconfirmed.empty()) {
    text += "\n\nSaved, but not confirmed by the disk:";
    for (const ScanFailure& unconfirmed : outcome.unconfirmed) text += "\n" + unconfirmed.message;
  }
  if (!outcome.refused.empty()) {
    text += "\n\nNot saved, the changes are kept:";
    for (const ScanFailure& refused : outcome.refused) text += "\n" + refused.message;
  }
  return text;
}

std::string savedText(const SaveOutcome& outcome) {
  if (outcome.written.empty()) return "Nothing to save.";
  // The files written: a disk image once, however many of its libraries.
  std::string text = "Saved ";
  for (std::size_t k = 0; k < outcome.written.size(); ++k) {
    // The last name is joined by " and ", the ones between by a comma: of three files, k = 1 gets
    // ", " and k = 2 gets " and "; of two, k = 1 is already the last.
    if (k > 0) text += k + 1 == outcome.written.size() ? " and " : ", ";
    text += lastPathPart(outcome.written[k]);
  }
  return text + ".";
}

std::string dragLabel(std::string_view firstName, std::size_t patches) {
  while (!firstName.empty() && firstName.back() == ' ') firstName.remove_suffix(1);
  std::string text(firstName);
  // The count includes the patch named, so a drag of three reads "NAME, 3 patches".
  if (patches > 1) text += ", " + patchCount(patches);
  return text;
}

std::string deletedText(std::size_t patches) {
  return "Deleted " + patchCount(patches) + ".";
}

std::string droppedText(std::size_t patches, bool moved, std::string_view libraryPath) {
  return std::string(moved ? "Moved " : "Copied ") + patchCount(patches) + " into " + lastPathPart(libraryPath) + ".";
}

std::string pasteOverRefusal(std::string_view libraryPath, std::uint32_t first, std::size_t count,
                             std::uint32_t holds) {
  // Both ends are included, so count must be at least 1: first 5 and count 3 give "patches 5 to
  // 7". Whether the library is really too short is the caller's decision; nothing here checks it
  // against holds.
  const std::uint64_t last = first + count - 1;
  const std::string needs = count == 1 ? "patch " + std::to_string(first)
                                       : "patches " + std::to_string(first) + " to " + std::to_string(last);
  const std::string name = lastPathPart(libraryPath);
  // An empty library has no patch to paste after, so the sentence then ends at "adds them."
  return "Paste Over needs " + needs + "; " + name + " holds " + std::to_string(holds) + ". Paste at End adds " +
         (count == 1 ? "it" : "them") + (holds == 0 ? "." : " after patch " + std::to_string(holds) + ".");
}

std::string copiedText(std::size_t patches) {
  return "Copied " + patchCount(patches) + ".";
}

namespace {

// Gives paths one spelling for comparison, so that "C:\X\" and "C:/X" become equal. It works on
// the text alone and never asks the file system.
std::string withSlashes(std::string_view path) {
  std::string text(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool joinsOpenedFolder(std::string_view path, const std::vector<std::string>& openedFolders,
                       const std::vector<std::string>& heldLibraries) {
  const std::string written = withSlashes(path);
  // Checked before the folders, so a library already held is turned down even when it lies inside
  // an opened one.
  for (const std::string& held : heldLibraries)
    if (withSlashes(held) == written) return false;
  for (const std::string& folder : openedFolders) {
    // The added slash keeps "/a/bc/n.lib" from counting as inside "/a/b". As only the beginning is
    // compared, any depth below the folder matches.
    const std::string inside = withSlashes(folder) + "/";
    if (written.size() > inside.size() && written.compare(0, inside.size(), inside) == 0) return true;
  }
  return false;
}

std::string diskNamePrompt(std::string_view refusal) {
  if (refusal.empty()) return std::string(kDiskNamePrompt);
  return std::string(refusal) + "\n\n" + std::string(kDiskNamePrompt);
}

std::string newLibraryText(std::string_view path) {
  return "New library written: " + std::string(path);
}

std::string rowCountText(std::size_t shown, std::size_t total) {
  return std::to_string(shown) + " of " + std::to_string(total) + " patches";
}

std::string nameListText(const NameTable& names) {
  if (!names.listRead()) return std::string(kNoNameList);
  return "Names: " + names.path();
}

std::string progressText(const ScanProgress& progress) {
  return "Reading libraries: " + std::to_string(progress.done) + " of " + std::to_string(progress.found);
}

std::string_view charsetTitle(Charset charset) {
  return charset == Charset::AtariSt ? "Atari ST" : "Windows";
}

std::string charsetText(Charset charset) {
  return "Character set: " + std::string(charsetTitle(charset));
}

Charset rememberedCharset(std::string_view word) {
  return charsetNamed(word).value_or(kDefaultCharset);
}

std::string nameRefusal(std::string_view utf8, Charset charset) {
  try {
    // Called only for its exception; the bytes are dropped. A UsageError becomes the message, and
    // any other exception passes on to the caller.
    patchNameBytes(utf8, charset);
    return {};
  } catch (const UsageError& refusal) {
    return refusal.what();
  }
}

std::string patchRowsText(const CollectionModel& model, const std::vector<std::uint32_t>& patches) {
  std::string text;
  for (const std::uint32_t patch : patches) {
    // Relies on the Column values running without gaps from Library to Category8. Twins comes
    // after them and is left out, so a row has eleven cells and ten tabs.
    for (int column = 0; column <= static_cast<int>(Column::Category8); ++column) {
      if (column > 0) text += '\t';
      text += model.cellText(patch, static_cast<Column>(column));
    }
    // The last row ends this way too, and no patches at all give an empty text.
    text += "\r\n";
  }
  return text;
}

}  // namespace sonafex::collection
