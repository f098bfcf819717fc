#include "Vyb.h"

#include <commdlg.h>

#include <algorithm>
#include <vector>

#include "Semantic.h"
#include "Start.h"
#include "Unit1.h"
#include "WideText.h"

namespace sonafex {

TVybor* Vybor = nullptr;
std::wstring LibraryFileName;
std::wstring SemanticFileName;

namespace {

// Returns the picked file's full path, or an empty string when the user
// cancelled. The dialog neither keeps the working directory nor asks for an
// existing file: a typed name of a missing file fails later, in the view.
std::wstring pickFile(HWND owner, const facts::DialogFacts& facts) {
  const std::wstring title = widen(facts.title);
  std::wstring filter = widen(facts.filterName) + L'\0' + widen(facts.pattern) + L'\0';
  const std::wstring defaultExtension = widen(facts.defaultExtension);
  std::vector<wchar_t> file(32768, L'\0');

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(file.size());
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = defaultExtension.c_str();
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING;
  if (GetOpenFileNameW(&dialog) == FALSE) return {};
  std::wstring path(file.data());
  // The dialog moves the working directory when a folder is opened in it but
  // not when a full path is typed; so the exports land beside the picked file
  // in every case, the folder is set here.
  if (dialog.nFileOffset > 0) SetCurrentDirectoryW(path.substr(0, dialog.nFileOffset).c_str());
  return path;
}

}  // namespace

TVybor::TVybor() : Form(facts::kChooser), LibBtn(control("LibBtn")), SemBut(control("SemBut")) {
  // No file is picked yet, also when the windows are made again in one process.
  LibraryFileName.clear();
  SemanticFileName.clear();
}

void TVybor::LibBtnClick() {
  pickAndShowView(facts::kLibraryDialog, LibraryFileName, *Form1, Form1->Label1);
}

void TVybor::SemButClick() {
  pickAndShowView(facts::kSemanticDialog, SemanticFileName, *Seman, Seman->Label2);
}

// A cancel asks the start window to close, which ends the program once the
// handler returns; the label and the view are still set on the way out.
void TVybor::pickAndShowView(const facts::DialogFacts& dialog, std::wstring& fileName, Form& view, HWND label) {
  const std::wstring picked = pickFile(handle(), dialog);
  if (picked.empty()) {
    Main->close();
  } else {
    fileName = picked;
  }
  view.setLabelText(label, fileName);
  hide();
  Main->hide();
  view.show();
}

void TVybor::onClick(HWND button) {
  if (button == LibBtn) {
    LibBtnClick();
  } else if (button == SemBut) {
    SemButClick();
  }
}

// The views close the chooser while it is hidden, which changes nothing. Its
// own close box, while it is shown, ends the program, so that no run goes on
// with no window on screen.
void TVybor::onClose() {
  if (isVisible()) Main->close();
  hide();
}

// Centred on the primary display.
void TVybor::placeFirstTime() {
  const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - facts_.outerWidth) / 2);
  const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - facts_.outerHeight) / 2);
  SetWindowPos(handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace sonafex
