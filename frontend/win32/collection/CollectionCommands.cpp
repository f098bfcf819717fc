// The collection window's commands: its menu and accelerators, and what each
// entry does. The numbers they go by are in CollectionCommands.h.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>

#include "CollectionCommands.h"
#include "DiskNameDialog.h"
#include "NewDiskLibrary.h"
#include "CollectionTexts.h"
#include "CollectionWindow.h"
#include "Failures.h"
#include "PatchClipboard.h"
#include "WideText.h"

namespace sonafex {

namespace {

namespace command = collection::command;
namespace control = collection::control;

std::wstring wide(std::string_view utf8) {
  return wideFromUtf8(utf8);
}

// "Libraries (*.lib *.LIB);;All files (*)" as the file dialogs take it:
// name, NUL, patterns joined by ";", NUL, ..., NUL.
std::wstring dialogFilter(std::string_view filters) {
  std::wstring out;
  // Takes one entry per round. For "Libraries (*.lib *.LIB)" the bracket is at 10 and the size is
  // 23, so the patterns are the 11 characters from 11 on, and their space becomes ";":
  // "*.lib;*.LIB". The display name keeps its bracketed part.
  while (!filters.empty()) {
    const std::size_t end = filters.find(";;");
    const std::string_view one = filters.substr(0, end);
    const std::size_t open = one.rfind('(');
    std::string patterns(one.substr(open + 1, one.size() - open - 2));
    std::replace(patterns.begin(), patterns.end(), ' ', ';');
    // The NULs are added as single characters. Written as the string literal L"\0" they would add
    // nothing, since a literal ends at its first NUL.
    out += wide(one) + L'\0' + wide(patterns) + L'\0';
    filters = end == std::string_view::npos ? std::string_view() : filters.substr(end + 2);
  }
  // The list ends at an empty string, so one more NUL follows the NUL that closes the last
  // pattern.
  return out + L'\0';
}

// Turns a menu text into a dialog title: "&Open..." becomes "Open". The mnemonic marks go first,
// then the trailing dots; a text that is nothing but "..." is kept, so the title does not end up
// empty.
std::wstring plainTitle(std::string_view menuText) {
  std::wstring title = wide(menuText);
  std::erase(title, L'&');
  if (title.size() > 3 && title.ends_with(L"...")) title.resize(title.size() - 3);
  return title;
}

// A common file dialog with its filter, title and the room the picked names
// come back in; the structure points into the others, so it stays in place.
struct FileDialog {
  // The strings and the buffer are members declared before the structure, so they are complete
  // when the body takes pointers into them. The buffer starts as all NULs: the dialog then
  // suggests no file name, and what it writes is followed by NULs.
  FileDialog(HWND owner, std::string_view filters, std::wstring caption, std::size_t room, DWORD flags)
      : filter(dialogFilter(filters)), title(std::move(caption)), names(room, L'\0') {
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = names.data();
    // Counted in characters, not bytes. With several files picked, the folder and all the names
    // have to share this room.
    dialog.nMaxFile = static_cast<DWORD>(names.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
  }
  // A copy would hold pointers into the strings and buffer of the object it was copied from, so
  // copying is ruled out.
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  std::wstring filter;
  std::wstring title;
  std::vector<wchar_t> names;
  OPENFILENAMEW dialog{};
};

// A key as the shared texts spell it ("Ctrl+Shift+Z", "F2") for an accelerator.
bool acceleratorFor(std::string_view shortcut, WORD id, ACCEL& accel) {
  if (shortcut.empty()) return false;
  // FVIRTKEY makes the key a virtual-key code rather than a character; the modifier flags are
  // combined with it below and count only together with it.
  accel = ACCEL{FVIRTKEY, 0, id};
  while (true) {
    const std::size_t plus = shortcut.find('+');
    if (plus == std::string_view::npos) break;
    const std::string_view modifier = shortcut.substr(0, plus);
    if (modifier == "Ctrl") accel.fVirt |= FCONTROL;
    if (modifier == "Shift") accel.fVirt |= FSHIFT;
    if (modifier == "Alt") accel.fVirt |= FALT;
    shortcut.remove_prefix(plus + 1);
  }
  // The virtual-key codes of letters and digits equal their capital ASCII characters, so the
  // shared texts have to spell letters as capitals. Testing the length first also keeps a plain
  // "F" out of the function-key branch, where no number would be left to read.
  if (shortcut.size() == 1) {
    accel.key = static_cast<WORD>(shortcut[0]);
  } else if (shortcut == "Del") {
    accel.key = VK_DELETE;
  } else if (shortcut == "Up") {
    accel.key = VK_UP;
  } else if (shortcut == "Down") {
    accel.key = VK_DOWN;
  } else if (shortcut[0] == 'F') {
    // The function keys' codes are consecutive: "F2" gives VK_F1 + 2 - 1, which is VK_F2.
    accel.key = static_cast<WORD>(VK_F1 + std::stoi(std::string(shortcut.substr(1))) - 1);
  } else {
    return false;
  }
  return true;
}

// One list feeds both the Edit menu and the arranging accelerators, so an entry added here gets
// its menu line and its key together. The order is the order in the menu. The pairs point at the
// shared entries and copy nothing.
std::vector<std::pair<const collection::MenuEntry*, int>> arrangingEntries() {
  return {{&collection::kCut, command::kCut},           {&collection::kCopy, command::kCopy},
          {&collection::kPaste, command::kPaste},       {&collection::kPasteAtEnd, command::kPasteAtEnd},
          {&collection::kPasteOver, command::kPasteOver}, {&collection::kDelete, command::kDelete},
          {&collection::kMoveUp, command::kMoveUp},     {&collection::kMoveDown, command::kMoveDown}};
}

std::wstring menuText(const collection::MenuEntry& entry) {
  std::wstring text = wide(entry.text);
  // The tab sets the shortcut in the menu's right-hand column. This is display only; the key works
  // through the tables made in createAccelerators().
  if (!entry.shortcut.empty()) text += L'\t' + wide(entry.shortcut);
  return text;
}

}  // namespace

// Each popup is filled first and then hung into its parent, which from then on owns it. Once
// SetMenu has given the bar to the window, the whole tree is destroyed with the window, so no
// handle is kept here.
void CollectionWindow::createMenu() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, command::kOpenFolder, menuText(collection::kOpenFolder).c_str());
  AppendMenuW(file, MF_STRING, command::kAddLibraries, menuText(collection::kAddLibraries).c_str());
  AppendMenuW(file, MF_STRING, command::kNameList, menuText(collection::kNameList).c_str());
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, command::kSave, menuText(collection::kSave).c_str());
  AppendMenuW(file, MF_STRING, command::kNewLibrary, menuText(collection::kNewLibrary).c_str());
  AppendMenuW(file, MF_STRING, command::kNewLibraryOnDisk, menuText(collection::kNewLibraryOnDisk).c_str());
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, command::kQuit, menuText(collection::kQuit).c_str());
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, command::kUndo, menuText(collection::kUndo).c_str());
  AppendMenuW(edit, MF_STRING, command::kRedo, menuText(collection::kRedo).c_str());
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(edit, MF_STRING, command::kRename, menuText(collection::kRename).c_str());
  AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
  for (const auto& [entry, id] : arrangingEntries()) AppendMenuW(edit, MF_STRING, id, menuText(*entry).c_str());
  HMENU view = CreatePopupMenu();
  // The check mark drawn here must agree with the value chartShown_ starts with: onCommand() flips
  // the flag and sets the mark from it, so a mismatch would last until the first use.
  AppendMenuW(view, MF_STRING | MF_CHECKED, command::kShowChart, menuText(collection::kShowChart).c_str());
  AppendMenuW(view, MF_STRING, command::kShowProblems, menuText(collection::kShowProblems).c_str());
  HMENU charsets = CreatePopupMenu();
  AppendMenuW(charsets, MF_STRING, command::kCharsetAtariSt, menuText(collection::kAtariStCharset).c_str());
  AppendMenuW(charsets, MF_STRING, command::kCharsetWindows, menuText(collection::kWindowsCharset).c_str());
  AppendMenuW(view, MF_POPUP, reinterpret_cast<UINT_PTR>(charsets), wide(collection::kCharsetMenu).c_str());
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), wide(collection::kFileMenu).c_str());
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), wide(collection::kEditMenu).c_str());
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), wide(collection::kViewMenu).c_str());
  SetMenu(window_, bar);
}

// Makes two tables: accelerators_ for the commands that hold for the whole window, and
// arrangingAccelerators_ for those that depend on the focus. An entry whose shortcut is empty or
// not understood is skipped and stays reachable from the menu.
void CollectionWindow::createAccelerators() {
  const std::pair<const collection::MenuEntry*, int> entries[] = {
      {&collection::kOpenFolder, command::kOpenFolder}, {&collection::kAddLibraries, command::kAddLibraries},
      {&collection::kNameList, command::kNameList},     {&collection::kSave, command::kSave},
      {&collection::kNewLibrary, command::kNewLibrary}, {&collection::kNewLibraryOnDisk, command::kNewLibraryOnDisk},
      {&collection::kQuit, command::kQuit},
      {&collection::kUndo, command::kUndo},             {&collection::kRedo, command::kRedo},
      {&collection::kRename, command::kRename},
  };
  std::vector<ACCEL> table;
  for (const auto& [entry, id] : entries) {
    ACCEL accel{};
    if (acceleratorFor(entry->shortcut, static_cast<WORD>(id), accel)) table.push_back(accel);
  }
  // Escape has no menu entry, so it is added by hand. CellEditors::preTranslate() uses the same
  // key in an open editor, so it has to see a message before this table does.
  table.push_back(ACCEL{FVIRTKEY, VK_ESCAPE, static_cast<WORD>(command::kCancelScan)});
  // Windows copies the entries into the new table, which is why the vector can be cleared and
  // filled again below.
  accelerators_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
  // Ctrl+C, Del and the rest keep their meaning in the filter box; they
  // arrange patches where the patches or the libraries have the focus.
  table.clear();
  for (const auto& [entry, id] : arrangingEntries()) {
    ACCEL accel{};
    if (acceleratorFor(entry->shortcut, static_cast<WORD>(id), accel)) table.push_back(accel);
  }
  arrangingAccelerators_ = CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

// Menu entries, accelerators and child controls all arrive here. For the first two the id alone
// decides; for a control the code says what happened to it, and notifications other than the one
// tested are ignored, so that gaining the focus, for one, does not filter the rows again.
void CollectionWindow::onCommand(int id, int code, HWND control) {
  try {
    switch (id) {
      case command::kOpenFolder: openFolder(); return;
      case command::kAddLibraries: addLibraries(); return;
      case command::kNameList: chooseNameList(); return;
      case command::kSave: saveChanges(); return;
      case command::kNewLibrary: newLibraryFromSelection(); return;
      case command::kNewLibraryOnDisk: newLibraryOnDisk(); return;
      // Posted, not called: this handler returns first, and quitting from the menu takes the same
      // WM_CLOSE path as the window's close button.
      case command::kQuit: PostMessageW(window_, WM_CLOSE, 0, 0); return;
      case command::kUndo: undoEdit(); return;
      case command::kRedo: redoEdit(); return;
      case command::kCut: cutPatches(); return;
      case command::kCopy: copyPatches(); return;
      case command::kPaste: pastePatches(PasteKind::InFront); return;
      case command::kPasteAtEnd: pastePatches(PasteKind::AtEnd); return;
      case command::kPasteOver: pastePatches(PasteKind::Over); return;
      case command::kDelete: deletePatches(); return;
      case command::kMoveUp: shiftPatches(-1); return;
      case command::kMoveDown: shiftPatches(1); return;
      case command::kRename: {
        // Gives -1 when no row has the focus; the first row then stands in, and with no rows at
        // all nothing is opened.
        int row = ListView_GetNextItem(list_, -1, LVNI_FOCUSED);
        if (row < 0 && !model_.rows().empty()) row = 0;
        // The current cell's editor, as F2 opens it in a table; the name's
        // where that cell has none.
        const Column column = listView_->currentColumn();
        // The range test relies on Category1 to Category8 standing consecutively in Column.
        const bool editable = column == Column::Name || (column >= Column::Category1 && column <= Column::Category8);
        if (row >= 0) editors_->start(row, editable ? column : Column::Name);
        return;
      }
      case command::kShowChart:
        chartShown_ = !chartShown_;
        // The mark is set from the flag just flipped, before the window is laid out again to match
        // it.
        CheckMenuItem(GetMenu(window_), command::kShowChart, chartShown_ ? MF_CHECKED : MF_UNCHECKED);
        layOut();
        return;
      case command::kShowProblems: showProblems(); return;
      case command::kCharsetAtariSt:
      case command::kCharsetWindows:
        // The entry's distance from the first charset command is the index into kCharsets. The ids
        // therefore have to be consecutive and in the array's order; a further charset needs a
        // case label here as well.
        chooseCharset(collection::kCharsets[static_cast<std::size_t>(id - command::kCharsetAtariSt)]);
        return;
      case command::kCancelScan:
      case control::kCancel:
        cancelScan();
        return;
      case control::kFilter:
        if (code == EN_CHANGE) applyFilter();
        return;
      case control::kCategory:
        if (code == CBN_SELCHANGE) applyFilter();
        return;
      case control::kTwinsOnly:
        if (code == BN_CLICKED) applyFilter();
        return;
      case control::kLibraries:
        if (code == LBN_SELCHANGE) chooseLibrary();
        return;
      case control::kNameEditor:
      case control::kCategoryEditor:
      case control::kCategoryList:
        editors_->onCommand(id, code);
        return;
    }
  } catch (const std::exception& failure) {
    // A failure the command has not handled itself ends as a message box here instead of leaving
    // the window's message handling as an exception.
    refuse(failure.what());
  }
  (void)control;
}


// ---- the File menu

void CollectionWindow::openFolder() {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) return;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The options are added to those the dialog already has. FOS_FORCEFILESYSTEM limits the pick to
  // items with a file system path, which SIGDN_FILESYSPATH needs below.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(plainTitle(collection::kOpenFolder.text).c_str());
  std::string picked;
  IShellItem* item = nullptr;
  // Show() returns a failure code when the user cancels, so picked stays empty and nothing is
  // opened.
  if (SUCCEEDED(dialog->Show(window_)) && SUCCEEDED(dialog->GetResult(&item))) {
    wchar_t* path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      picked = utf8FromWide(path);
      // The path string was allocated for the caller and has to be freed here, after its text has
      // been copied into picked.
      CoTaskMemFree(path);
    }
    item->Release();
  }
  dialog->Release();
  // Runs after the dialog and its item have been released, so only the copied text is still in
  // use.
  if (!picked.empty()) openPaths({picked});
}

void CollectionWindow::addLibraries() {
  FileDialog picker(window_, collection::kWindowsLibraryOrContainerFilter, plainTitle(collection::kAddLibraries.text), 65536,
                    OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST);
  if (!GetOpenFileNameW(&picker.dialog)) return;
  // One file: its full path. Several: the folder, then each name.
  const std::vector<wchar_t>& names = picker.names;
  const std::wstring first(names.data());
  std::vector<std::string> paths;
  // "C:\A", NUL, "x.lib", NUL, "y.lib", NUL, NUL gives C:\A\x.lib and C:\A\y.lib. With one file
  // picked, the character after the first string's NUL is itself NUL, because the buffer started
  // as NULs; the loop then adds nothing and the first string is the path.
  for (const wchar_t* name = names.data() + first.size() + 1; *name != L'\0'; name += std::wcslen(name) + 1)
    paths.push_back(utf8FromWide(first + L"\\" + name));
  if (paths.empty()) paths.push_back(utf8FromWide(first));
  openPaths(paths);
}

void CollectionWindow::chooseNameList() {
  FileDialog picker(window_, collection::kNameListFilter, plainTitle(collection::kNameList.text), 32768,
                    OFN_FILEMUSTEXIST);
  if (!GetOpenFileNameW(&picker.dialog)) return;
  namesChosen_ = true;
  loadNames(utf8FromWide(picker.names.data()), false);
  namesChanged();
}

// ---- the Edit menu

void CollectionWindow::undoEdit() {
  // Checked before the editor is closed: with nothing to undo, a name being typed is left alone.
  if (!model_.canUndo()) return;
  // The editor remembers its patch by index, and undoing can put another patch at that index. It
  // is closed first, and what it holds is dropped.
  editors_->close();
  model_.undo();
  showPlaces();
}

void CollectionWindow::redoEdit() {
  if (!model_.canRedo()) return;
  editors_->close();
  model_.redo();
  showPlaces();
}

void CollectionWindow::saveChanges() {
  // close() takes nothing from the editor, so text not yet confirmed with Enter is not part of the
  // save.
  editors_->close();
  const SaveOutcome outcome = model_.save();
  // One answer for the whole save, however many libraries it wrote or not.
  if (collection::saveNeedsSummary(outcome))
    refuse(collection::saveSummary(outcome));
  else
    tell(collection::savedText(outcome));
  // Runs whatever the outcome, since a save that reports trouble may still have written some of
  // the libraries.
  edited();
}

void CollectionWindow::newLibraryFromSelection() {
  // Handed on as the list view gives them, without the sorting into collection order that
  // chosenPatches() does.
  const std::vector<std::uint32_t> patches = listView_->selectedPatches();
  if (patches.empty()) {
    refuse(std::string(collection::kNothingSelected));
    return;
  }
  FileDialog picker(window_, collection::kLibraryFilter, widen(collection::kNewLibraryTitle), 32768,
                    OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST);
  picker.dialog.lpstrDefExt = L"lib";
  // Beside the collection rather than wherever the program was started.
  const std::wstring folder = wide(openedFolder());
  // The dialog gets a pointer into folder, which therefore has to live until the dialog has
  // returned.
  if (!folder.empty()) picker.dialog.lpstrInitialDir = folder.c_str();
  if (!GetSaveFileNameW(&picker.dialog)) return;
  try {
    // The dialog has asked before an existing file is replaced.
    const std::string path = utf8FromWide(picker.names.data());
    model_.writeLibrary(path, patches, true);
    tell(collection::newLibraryText(path));
    takeNewLibrary(path);
  } catch (const Failure& refusal) {
    refuse(refusal.what());
  }
}

// Decides whether a library just written also belongs in the open collection. The opened folder
// and the libraries already held are first turned into full paths, because a relative and an
// absolute spelling of one place would differ as text.
void CollectionWindow::takeNewLibrary(const std::string& path) {
  std::vector<std::string> folders;
  const std::wstring folder = wide(openedFolder());
  if (!folder.empty()) {
    wchar_t full[32768] = {};
    if (GetFullPathNameW(folder.c_str(), 32768, full, nullptr) > 0) folders.push_back(utf8FromWide(full));
  }
  std::vector<std::string> held;
  for (const std::string& library : model_.libraryPaths()) {
    wchar_t full[32768] = {};
    // A path that cannot be resolved is compared as it stands rather than left out of the list.
    held.push_back(GetFullPathNameW(wide(library).c_str(), 32768, full, nullptr) > 0 ? utf8FromWide(full) : library);
  }
  if (collection::joinsOpenedFolder(path, folders, held)) {
    // A running scan is not disturbed: the path is queued in pending_ and a new scan starts only
    // when none is under way.
    if (model_.scanning())
      pending_.push_back(path);
    else
      startScan({path});
  }
}

void CollectionWindow::newLibraryOnDisk() {
  const std::vector<std::uint32_t> patches = listView_->selectedPatches();
  if (patches.empty()) {
    refuse(std::string(collection::kNothingSelected));
    return;
  }
  // An existing image is added to, never replaced: no question about that.
  FileDialog picker(window_, collection::kDiskImageFilter, widen(collection::kNewLibraryOnDiskTitle), 32768,
                    OFN_PATHMUSTEXIST);
  picker.dialog.lpstrDefExt = L"st";
  const std::wstring folder = wide(openedFolder());
  if (!folder.empty()) picker.dialog.lpstrInitialDir = folder.c_str();
  if (!GetSaveFileNameW(&picker.dialog)) return;
  const std::string image = utf8FromWide(picker.names.data());
  // A name the disk takes not is asked for again, what was typed kept and
  // the reason above it: the disk chosen stays chosen.
  std::wstring name = widen(collection::kDiskNameSuggestion);
  std::string refused;
  // Goes round only for a refused name. Cancelling the prompt, a successful write and other
  // failures each leave the loop. On the first round refused is empty, so the prompt has no reason
  // to show.
  for (;;) {
    if (!askDiskName(window_, widen(collection::kDiskNameTitle), wide(collection::diskNamePrompt(refused)), name))
      return;
    try {
      // Passing c_str() ends the name at its first NUL, whatever the string holds after it.
      const std::string path = writeLibraryOnDisk(model_, image, utf8FromWide(name.c_str()), patches);
      tell(collection::newLibraryText(path));
      takeNewLibrary(path);
      return;
    } catch (const NewNameRefused& refusal) {
      // Kept for the next round's prompt instead of shown in a box of its own.
      refused = refusal.reason();
    } catch (const Failure& refusal) {
      refuse(refusal.what());
      return;
    }
  }
}

// ---- arranging

std::vector<std::uint32_t> CollectionWindow::chosenPatches() const {
  // Patch order within each library, libraries in the Libraries list's
  // order: the collection's own order, whatever the rows' order.
  std::vector<std::uint32_t> patches = listView_->selectedPatches();
  // Sorting the plain numbers is enough: as indexAt() shows, an index counts all patches of the
  // earlier libraries first, so a lower one means an earlier library or an earlier place in the
  // same one.
  std::sort(patches.begin(), patches.end());
  return patches;
}

// The patch that paste commands refer to. With several rows selected it is the one with the focus;
// the selection is only asked whether it is empty.
std::optional<std::uint32_t> CollectionWindow::currentPatch() const {
  const int row = listView_->focusedRow();
  const auto& rows = model_.rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return std::nullopt;
  // A focus mark with nothing selected is where the keys are, not a pick.
  if (ListView_GetSelectedCount(list_) == 0) return std::nullopt;
  // Rows are in display order, and each holds the collection index of its patch.
  return rows[static_cast<std::size_t>(row)];
}

// Gives a library and a patch number counted from 1. With the focus on patch 5 of a library of 20,
// InFront and Over give 5 and AtEnd gives 21, one past the last.
std::optional<std::pair<std::uint32_t, std::uint32_t>> CollectionWindow::pastePlace(PasteKind kind) const {
  if (const auto patch = currentPatch()) {
    const Patch& at = model_.patch(*patch);
    if (kind == PasteKind::AtEnd) return std::make_pair(at.library, model_.library(at.library).patches + 1);
    return std::make_pair(at.library, at.number);
  }
  const auto library = libraries_->chosen();
  // With only a library chosen there is no patch to write over, so Over has no place; the other
  // two kinds go to the library's end.
  if (!library || kind == PasteKind::Over) return std::nullopt;
  return std::make_pair(*library, model_.library(*library).patches + 1);
}

// The reverse of a patch's library and number. With libraries of 32 and 20 patches, number 3 of
// library 1 is 32 + 3 - 1 = 34. The number must be at least 1, since the arithmetic is unsigned.
std::size_t CollectionWindow::indexAt(std::uint32_t library, std::uint32_t number) const {
  std::size_t index = 0;
  for (std::uint32_t before = 0; before < library; ++before) index += model_.library(before).patches;
  return index + number - 1;
}

// Called after an edit has changed the model: selects the patches the edit touched, so the user
// sees where they are now, and then calls edited().
void CollectionWindow::showPlaces() {
  const EditPlaces& places = model_.lastPlaces();
  PatchListView::Selection picked;
  picked.patches = places.patches;
  // No patches named means that the edit took some away. The comparison keeps a library number
  // outside the collection from being looked up.
  if (picked.patches.empty() && places.library < model_.libraryCount()) {
    // Where patches went away: the one now in their place, or the last.
    const std::uint32_t count = model_.library(places.library).patches;
    // If the place was 18 and 17 patches are left, the smaller number picks patch 17, the new last
    // one. An emptied library has nothing to pick, and the selection stays empty.
    if (count > 0)
      picked.patches.push_back(static_cast<std::uint32_t>(indexAt(places.library, std::min(places.number, count))));
  }
  if (!picked.patches.empty()) picked.focus = picked.patches.front();
  listView_->showRows(picked);
  edited();
}

void CollectionWindow::copyPatches() {
  const std::vector<std::uint32_t> patches = chosenPatches();
  if (patches.empty()) return;
  const CopiedPatches copied = model_.copyPatches(patches);
  // The clipboard gets the patches twice: as records, which pastePatches() reads back, and as rows
  // of text.
  putPatchesOnClipboard(window_, copied.records, collection::patchRowsText(model_, patches));
  copied_ = copied.records;
}

void CollectionWindow::cutPatches() {
  const std::vector<std::uint32_t> patches = chosenPatches();
  if (patches.empty()) return;
  // Copied before anything is removed, so a copy that throws leaves the patches where they are.
  // Copying does not alter the model, so the indices taken above still hold for the removal.
  copyPatches();
  editors_->close();
  model_.removePatches(patches);
  showPlaces();
}

void CollectionWindow::pastePatches(PasteKind kind) {
  const auto place = pastePlace(kind);
  if (!place) return;
  CopiedPatches copied;
  // Another window's patches come by the clipboard; this window's own copy
  // serves when the clipboard could not be had.
  if (auto records = patchesOnClipboard(window_)) copied.records = std::move(*records);
  else copied.records = copied_;
  if (copied.empty()) return;
  editors_->close();
  const LibraryInfo& library = model_.library(place->first);
  // Pasting 4 patches from number 18 would end at 18 + 4 - 1 = 21, too far for a library of 20;
  // with 3 the last lands on 20 and fits. The count is at least 1 here because an empty copy has
  // already returned.
  if (kind == PasteKind::Over && place->second + copied.count() - 1 > library.patches) {
    refuse(collection::pasteOverRefusal(library.path, place->second, copied.count(), library.patches));
    return;
  }
  try {
    if (kind == PasteKind::Over)
      model_.replacePatches(place->first, place->second, copied);
    else
      model_.insertPatches(place->first, place->second, copied);
  } catch (const ArrangeError& refusal) {
    refuse(refusal.what());
    // Returns without showPlaces(): after a refusal, the last places would belong to an earlier
    // edit.
    return;
  }
  showPlaces();
}

// Unlike cutting, this leaves the clipboard and copied_ as they were, so an earlier copy can still
// be pasted.
void CollectionWindow::deletePatches() {
  const std::vector<std::uint32_t> patches = chosenPatches();
  if (patches.empty()) return;
  editors_->close();
  model_.removePatches(patches);
  showPlaces();
  tell(collection::deletedText(patches.size()));
}

// Moves the selected patches one place up for -1 and one place down for 1.
void CollectionWindow::shiftPatches(int by) {
  const std::vector<std::uint32_t> patches = chosenPatches();
  if (patches.empty()) return;
  editors_->close();
  // A move is seen only in patch order: sorted by another column the rows
  // would stay where they are while their numbers change.
  if (sort_) {
    // The window's own sort and the model's are dropped together, so they do not disagree. The
    // patches gathered above stay valid, because they are collection indices and not rows.
    sort_.reset();
    changeRows([this] { model_.clearSort(); });
  }
  model_.shiftPatches(patches, by);
  showPlaces();
}

void CollectionWindow::refuse(const std::string& message) {
  // Titled with the window's name, as every box of the window is: the
  // message itself says what was refused.
  MessageBoxW(window_, wide(message).c_str(), wide(collection::kTitle).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace sonafex
