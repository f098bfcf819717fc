// The in-place editors over the list view's cells: an edit box for a name,
// a drop-down list for a category slot. Windows' list view starts no edit of
// a subitem, nor one on F2, by itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CollectionModel.h"

namespace sonafex {

class CellEditors {
 public:
  struct Events {
    std::function<void()> edited;                        ///< the model took an edit
    std::function<void(const std::string&)> refused;     ///< a typed name it cannot take
    std::function<void(const std::string&)> told;        ///< why a key was not taken, for the status bar
  };

  /// The editors are children of parent, over cells of list, made on first use.
  CellEditors(HWND parent, HINSTANCE instance, HFONT font, CollectionModel& model, HWND list, Events events);
  CellEditors(const CellEditors&) = delete;
  CellEditors& operator=(const CellEditors&) = delete;

  /// Opens the editor of a row's cell: a name or one of the category slots.
  void start(int row, Column column);
  bool editing() const;
  /// Hides an open editor without taking what it holds.
  void close();
  /// Enter and Escape in an open editor; true when msg is done with.
  bool preTranslate(const MSG& msg);
  /// WM_COMMAND from an editor.
  void onCommand(int id, int code);

 private:
  void commitName();
  /// Enter in the category editor: the category its text picks, or why none.
  void commitCategory();
  void commitCategory(unsigned number);
  /// A change to the category editor's text: the entry it picks becomes current.
  void typedCategory();
  /// Shows an entry in the editor, all of its text selected so typing replaces it.
  void showCategory(unsigned number);
  std::wstring categoryText() const;
  std::wstring nameText() const;
  /// A change to the name being typed: kept when the name can take it,
  /// else undone on the spot and told why.
  void checkTypedName();

  HWND parent_;
  HINSTANCE instance_;
  HFONT font_;
  CollectionModel& model_;
  HWND list_;
  Events events_;
  HWND nameEditor_ = nullptr;
  HWND categoryEditor_ = nullptr;  ///< the line a category is typed into
  HWND categoryList_ = nullptr;    ///< every category below it, what the line picks current
  std::vector<std::string> categoryNames_;
  std::size_t editedPatch_ = 0;
  unsigned editedSlot_ = 0;
  bool committing_ = false;
  bool restoring_ = false;
  std::wstring acceptedName_;
  DWORD acceptedSelection_ = 0;
};

}  // namespace sonafex
