// sonafex-collection.exe's one window: every patch of the opened libraries in
// a virtual list view over the collection model, a filter, a category box,
// twins only, the chart, in-place edits, arranging and the safe save. The
// list view, the Libraries list, the editors, the commands
// (CollectionCommands.cpp) and dragging rows (RowDragging.cpp) have files of
// their own.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CategoryChartView.h"
#include "CellEditors.h"
#include "CollectionModel.h"
#include "Handles.h"
#include "LibraryList.h"
#include "PatchListView.h"
#include "ProblemsWindow.h"

namespace sonafex {

class CollectionWindow {
 public:
  /// charset: the --charset of this run, or nothing for the one chosen in
  /// View > Character Set last time. namesPath: the --names file, or empty
  /// for d20sem.hru where it is found.
  CollectionWindow(HINSTANCE instance, std::optional<Charset> charset, const std::string& namesPath);
  ~CollectionWindow();
  CollectionWindow(const CollectionWindow&) = delete;
  CollectionWindow& operator=(const CollectionWindow&) = delete;

  HWND handle() const { return window_; }
  void openPaths(const std::vector<std::string>& paths);
  /// Handles the keys the in-place editors and the accelerators take before
  /// the controls see them; true when msg is done with.
  bool preTranslate(MSG& msg);

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void createControls();
  void createMenu();
  void createAccelerators();
  void layOut();
  void onCommand(int id, int code, HWND control);
  LRESULT onNotify(NMHDR* header);
  void onDropFiles(HDROP drop);
  bool onClose();

  // opening
  void startScan(const std::vector<std::string>& paths);
  void pollScan();
  void cancelScan();
  void openFolder();
  void addLibraries();
  void chooseNameList();
  void loadNames(const std::string& path, bool quietWhenMissing);
  void namesChanged();

  // the view
  void fillCategoryBox();
  void updateChart();
  void applyFilter();
  void chooseLibrary();
  void sortByColumn(int column);
  /// Changes the model's rows, the selection kept on its patches.
  void changeRows(const std::function<void()>& change);
  /// After any edit: counts, chart, libraries, cells and title follow it.
  void edited();
  void updateRowCount();
  /// Shows and types names in the charset from now on, and remembers it.
  void chooseCharset(Charset charset);
  void showCharset();
  /// The filter benchmark, when the environment asks for it; true when it ran.
  bool measureFilterIfAsked();
  /// The Libraries list taken again, its width and the Library column fitted to it.
  void refreshLibraries();
  void updateStatus();
  void updateProblemCount();
  void updateTitle();
  void updateMenus();
  /// words in the status bar's middle part for a few seconds, before the
  /// scan's progress or the name list takes the part again.
  void tell(const std::string& words);
  void endTelling();
  void startCheck();
  void pollCheck();
  std::vector<std::string> problems() const;
  void showProblems();
  std::string openedFolder() const;

  // edits
  void undoEdit();
  void redoEdit();
  void saveChanges();
  void newLibraryFromSelection();
  void newLibraryOnDisk();
  /// A new library written inside the open folder joins the list.
  void takeNewLibrary(const std::string& path);
  void refuse(const std::string& message);

  // arranging
  enum class PasteKind { InFront, AtEnd, Over };
  std::vector<std::uint32_t> chosenPatches() const;
  std::optional<std::uint32_t> currentPatch() const;
  /// The library and the patch number pasted patches go to, if any.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pastePlace(PasteKind kind) const;
  std::size_t indexAt(std::uint32_t library, std::uint32_t number) const;
  /// Rows, selection and counts after an arrangement, undo or redo.
  void showPlaces();
  void copyPatches();
  void cutPatches();
  void pastePatches(PasteKind kind);
  void deletePatches();
  void shiftPatches(int by);

  // dragging rows
  struct DropPlace {
    std::uint32_t library;
    std::uint32_t before;  ///< patch number, or one past the last
    std::optional<std::uint32_t> onto;  ///< the patch dropped on, if a row
  };
  void startDrag();
  void dragTo(POINT point);
  void dropAt(POINT point, bool shift, bool control);
  void endDrag();
  std::optional<DropPlace> dropPlace(POINT point) const;

  HWND window_ = nullptr;
  HINSTANCE instance_;
  CollectionModel model_;
  FontHandle font_;
  FontHandle nameFont_;
  FontHandle boldNameFont_;
  HACCEL accelerators_ = nullptr;
  HACCEL arrangingAccelerators_ = nullptr;
  std::string copied_;  ///< the last records copied here
  std::vector<std::uint32_t> dragged_;  ///< while rows are dragged
  bool altTaken_ = false;  ///< an Alt+key accelerator ran; Alt's release is no menu key
  HWND filterLabel_ = nullptr;
  HWND filter_ = nullptr;
  HWND categoryLabel_ = nullptr;
  HWND category_ = nullptr;
  HWND twinsOnly_ = nullptr;
  std::unique_ptr<PatchListView> listView_;
  HWND list_ = nullptr;  ///< listView_'s own
  std::unique_ptr<CellEditors> editors_;
  std::unique_ptr<LibraryList> libraries_;
  std::unique_ptr<ProblemsWindow> problemsWindow_;
  HWND lastFocus_ = nullptr;
  std::future<std::vector<std::string>> checking_;
  std::vector<std::string> findings_;
  std::string told_;  ///< what tell() shows while its time lasts
  std::unique_ptr<CategoryChartView> chart_;
  HWND status_ = nullptr;
  HWND progress_ = nullptr;
  HWND cancel_ = nullptr;
  int fittedLibraries_ = -1;
  bool chartShown_ = true;
  std::string firstOpened_;
  bool namesChosen_ = false;
  std::vector<std::string> pending_;
  std::optional<std::pair<Column, bool>> sort_;
};

}  // namespace sonafex
