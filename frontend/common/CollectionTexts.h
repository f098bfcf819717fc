// The collection window's words and keys, whatever draws it: both front-ends
// take every title, menu entry, column title and accessible name from here,
// so the Qt and the Win32 windows cannot drift apart.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "CollectionModel.h"

namespace sonafex::collection {

inline constexpr std::string_view kTitle = "Sonafex Collection";

/// "Sonafex Collection", then " - " and the first opened folder's or
/// library's own name once one is open, then "*" while edits are unsaved.
std::string windowTitle(std::string_view openedPath, bool modified);
/// The same for every opened folder or library, their names joined by ", ".
std::string windowTitle(const std::vector<std::string>& openedPaths, bool modified);
/// The last part of a path, "/" and "\" both counting as separators.
std::string lastPathPart(std::string_view path);

/// The menus: an entry's text with "&" before its mnemonic letter, and its key.
struct MenuEntry {
  std::string_view text;
  std::string_view shortcut;  ///< as Qt's QKeySequence reads it, "" for none
};
inline constexpr std::string_view kFileMenu = "&File";
inline constexpr std::string_view kEditMenu = "&Edit";
inline constexpr std::string_view kViewMenu = "&View";
inline constexpr MenuEntry kOpenFolder{"&Open Folder...", "Ctrl+O"};
inline constexpr MenuEntry kAddLibraries{"&Add Libraries...", ""};
inline constexpr MenuEntry kNameList{"Name &List...", ""};
inline constexpr MenuEntry kSave{"&Save", "Ctrl+S"};
inline constexpr MenuEntry kNewLibrary{"&New Library from Selection...", "Ctrl+N"};
inline constexpr MenuEntry kNewLibraryOnDisk{"New Library on &Disk...", "Ctrl+Shift+N"};
inline constexpr MenuEntry kCloseAll{"&Close All", "Ctrl+W"};
inline constexpr MenuEntry kQuit{"&Quit", "Ctrl+Q"};
inline constexpr MenuEntry kUndo{"&Undo", "Ctrl+Z"};
inline constexpr MenuEntry kRedo{"&Redo", "Ctrl+Shift+Z"};
inline constexpr MenuEntry kRename{"Re&name", "F2"};
inline constexpr MenuEntry kCut{"Cu&t", "Ctrl+X"};
inline constexpr MenuEntry kCopy{"&Copy", "Ctrl+C"};
inline constexpr MenuEntry kPaste{"&Paste", "Ctrl+V"};
inline constexpr MenuEntry kPasteAtEnd{"Paste at &End", "Ctrl+Shift+V"};
inline constexpr MenuEntry kPasteOver{"Paste &Over", ""};
inline constexpr MenuEntry kDelete{"&Delete", "Del"};
inline constexpr MenuEntry kMoveUp{"Move &Up", "Alt+Up"};
inline constexpr MenuEntry kMoveDown{"Move Do&wn", "Alt+Down"};
inline constexpr MenuEntry kShowChart{"&Chart", ""};
inline constexpr MenuEntry kShowProblems{"&Problems", ""};
/// View's submenu with one radio entry a charset, in the order of kCharsets.
inline constexpr std::string_view kCharsetMenu = "Character &Set";
inline constexpr MenuEntry kAtariStCharset{"&Atari ST", ""};
inline constexpr MenuEntry kWindowsCharset{"&Windows", ""};
inline constexpr std::array<Charset, 2> kCharsets = {Charset::AtariSt, Charset::Windows1252};

/// The table's column titles, in Column order.
std::string_view columnTitle(Column column);

// Accessible names, and the texts of the controls that carry them.
inline constexpr std::string_view kPatchesName = "Patches";
inline constexpr std::string_view kFilterName = "Filter";
inline constexpr std::string_view kTwinsOnlyText = "Twins only";
inline constexpr std::string_view kChartName = "Category chart";
inline constexpr std::string_view kProgressName = "Progress";
inline constexpr std::string_view kCategoryLabel = "Category";
inline constexpr std::string_view kAllCategories = "All categories";
inline constexpr std::string_view kCancel = "Cancel";
inline constexpr std::string_view kLibrariesName = "Libraries";
inline constexpr std::string_view kLibrariesLabel = "&Libraries";
inline constexpr std::string_view kAllLibraries = "All libraries";
/// What an empty window shows where the patches will be.
inline constexpr std::string_view kEmptyHint = "Open a folder (Ctrl+O) or drop libraries here";
// The same controls' visible texts with their mnemonic letters ("&"), so each
// is reached from the keyboard; the accessible names above stay without them.
inline constexpr std::string_view kFilterLabel = "F&ilter";
inline constexpr std::string_view kCategoryLabelText = "&Category";
inline constexpr std::string_view kTwinsOnlyCheck = "&Twins only";

/// "N - NAME" for a category box entry, "N - ?N" past the list.
std::string categoryEntry(unsigned number, const NameTable& names, const TextConverter& converter);
/// The numbers the category box offers after "All categories": every number
/// from 1 up that some patch holds in some slot, in number order.
std::vector<unsigned> categoriesInUse(const std::array<std::uint64_t, 256>& usage);

/// A Libraries list entry: the library as the Library column shows it, then
/// "(1 patch)" or "(N patches)".
std::string libraryEntry(const LibraryInfo& library);
/// The status bar's word on what is open: "Open: NAME, NAME" or "nothing open".
std::string openedText(const std::vector<std::string>& openedPaths);
/// "N problems" for the status bar's button; empty for none.
std::string problemCountText(std::size_t problems);
/// One text for a whole save: what was saved, what the disk did not
/// confirm, then what was not saved and why.
std::string saveSummary(const SaveOutcome& outcome);
/// True when a save has more to say than the status bar's word: a refusal,
/// or a write the disk did not confirm.
inline bool saveNeedsSummary(const SaveOutcome& outcome) {
  return !outcome.refused.empty() || !outcome.unconfirmed.empty();
}
/// The status bar's word after a save that refused nothing, naming the files
/// written: "Saved a.lib.", "Saved a.lib and bank1.st.", "Saved a.lib, b.lib
/// and c.lib."
std::string savedText(const SaveOutcome& outcome);
/// What a drag shows beside the pointer: the first patch's name, its blanks
/// left out, then ", N patches" when more than one go.
std::string dragLabel(std::string_view firstName, std::size_t patches);
/// The status bar's word after Delete or Cut: "Deleted 1 patch." / "Deleted N patches."
std::string deletedText(std::size_t patches);
/// The status bar's word after a drop: "Copied N patches into NAME." or
/// "Moved N patches into NAME.", NAME the library's file name.
std::string droppedText(std::size_t patches, bool moved, std::string_view libraryPath);
/// Why Paste Over cannot put count patches from patch first on in a library
/// that holds only holds of them, and what to do instead.
std::string pasteOverRefusal(std::string_view libraryPath, std::uint32_t first, std::size_t count,
                             std::uint32_t holds);
/// The status bar's word after Copy: "Copied 1 patch." or "Copied N patches."
std::string copiedText(std::size_t patches);
/// True when a library written at path lies inside one of the opened
/// folders (at any depth) and is none of the held libraries: the window then
/// reads it too, as reopening the folder would. "/" and "\" both separate.
bool joinsOpenedFolder(std::string_view path, const std::vector<std::string>& openedFolders,
                       const std::vector<std::string>& heldLibraries);
/// The status bar's word after Ctrl+N: "New library written: PATH".
std::string newLibraryText(std::string_view path);

/// "N of M patches".
std::string rowCountText(std::size_t shown, std::size_t total);
/// The status bar's word on the name list: "Names: PATH" or "no name list".
std::string nameListText(const NameTable& names);
inline constexpr std::string_view kNoNameList = "no name list";
/// The charset as the user chooses it: "Atari ST" or "Windows".
std::string_view charsetTitle(Charset charset);
/// The status bar's word on the charset names are shown and typed in:
/// "Character set: Atari ST".
std::string charsetText(Charset charset);

// The charset is the user's choice, remembered between runs under these
// names (QSettings' organization and application; on Windows the key
// HKCU\Software\ORGANIZATION\APPLICATION), its value charsetName()'s word.
// Until one is chosen it is the Atari's: the files come from an Atari.
inline constexpr Charset kDefaultCharset = Charset::AtariSt;
inline constexpr std::string_view kSettingsOrganization = "Sonafex";
inline constexpr std::string_view kSettingsApplication = "Sonafex Collection";
inline constexpr std::string_view kCharsetSetting = "Charset";
/// The charset a remembered word names; kDefaultCharset for none, or for a
/// word this build does not know.
Charset rememberedCharset(std::string_view word);

/// "Reading libraries: DONE of FOUND".
std::string progressText(const ScanProgress& progress);

// The questions and refusals. Every box is titled kTitle: its text says
// what was refused, in whole sentences.
inline constexpr std::string_view kCloseQuestion = "Save the changes before closing?";
inline constexpr std::string_view kCloseDetail = "Your changes are lost if you don't save them.";
inline constexpr std::string_view kSaveButton = "Save";
inline constexpr std::string_view kDiscardButton = "Discard";
inline constexpr std::string_view kProblemsTitle = "Problems";
inline constexpr std::string_view kNoProblems = "Every file was read.";
inline constexpr std::string_view kNewLibraryTitle = "New Library from Selection";
inline constexpr std::string_view kNothingSelected = "Select the patches for the new library first.";
inline constexpr std::string_view kNewLibraryOnDiskTitle = "New Library on Disk";
inline constexpr std::string_view kDiskImageFilter =
    "Disk images (*.st *.ST *.msa *.MSA *.img *.IMG *.hd *.HD *.vhd *.VHD *.acsi *.ACSI *.scsi *.SCSI *.ide *.IDE)";
/// Asked after the disk image is chosen.
inline constexpr std::string_view kDiskNameTitle = "Name on the Disk";
inline constexpr std::string_view kDiskNamePrompt =
    "Name of the new library on the disk: eight letters or digits, a dot and three more, such as NEW.LIB; on a "
    "hard disk, its drive and folder first, such as C/SOUNDS/NEW.LIB. A floppy image that does not exist yet is "
    "made as a blank 720 KB disk.";
inline constexpr std::string_view kDiskNameSuggestion = "NEW.LIB";
/// The name box's words when it is asked again: why the name typed was
/// refused, then kDiskNamePrompt; kDiskNamePrompt alone the first time.
std::string diskNamePrompt(std::string_view refusal);
inline constexpr std::string_view kLibraryFilter = "Libraries (*.lib *.LIB)";
inline constexpr std::string_view kLibraryOrContainerFilter =
    "Libraries, disk images and archives (*.lib *.LIB *.st *.ST *.msa *.MSA *.img *.IMG *.hd *.HD *.vhd *.VHD "
    "*.acsi *.ACSI *.scsi *.SCSI *.ide *.IDE *.zip *.ZIP *.lzh *.LZH *.lha *.LHA "
    "*.7z *.7Z *.tar *.TAR *.tar.gz *.TAR.GZ *.tgz *.TGZ *.tar.bz2 *.TAR.BZ2 *.tbz2 *.TBZ2 *.tar.xz *.TAR.XZ *.txz "
    "*.TXZ);;Libraries (*.lib *.LIB)";
// Windows matches names in any letter case; its build reads every archive
// the Linux build reads.
inline constexpr std::string_view kWindowsLibraryOrContainerFilter =
    "Libraries, disk images and archives (*.lib *.st *.msa *.img *.hd *.vhd *.acsi *.scsi *.ide *.zip *.lzh *.lha "
    "*.7z *.tar *.tar.gz *.tgz *.tar.bz2 "
    "*.tbz2 *.tar.xz *.txz);;Libraries (*.lib)";
inline constexpr std::string_view kNameListFilter = "Name lists (*.hru);;All files (*)";

/// The clipboard's rows as text, for a spreadsheet or a text editor: a tab
/// between library, patch, name and the eight categories, CR LF after each.
std::string patchRowsText(const CollectionModel& model, const std::vector<std::uint32_t>& patches);
/// The name of the clipboard format that carries whole records between windows.
inline constexpr std::string_view kRecordsFormat = "Sonafex patch records";

/// Why a typed name cannot be a patch name; empty when it can. The name is
/// written through the model's charset into ten bytes.
std::string nameRefusal(std::string_view utf8, Charset charset);

}  // namespace sonafex::collection
