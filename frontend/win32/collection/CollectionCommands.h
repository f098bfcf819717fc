// The collection window's command and control numbers: its menu, its
// accelerators and the window tests, which send the same commands.
#pragma once

namespace sonafex::collection::command {

enum : int {
  kOpenFolder = 100,
  kAddLibraries,
  kNameList,
  kSave,
  kNewLibrary,
  kNewLibraryOnDisk,
  kQuit,
  kUndo,
  kRedo,
  kRename,
  kShowChart,
  kShowProblems,
  kCancelScan,
  kCut,
  kCopy,
  kPaste,
  kPasteAtEnd,
  kPasteOver,
  kDelete,
  kMoveUp,
  kMoveDown,
  kCharsetAtariSt,  ///< View > Character Set's entries, in the order of collection::kCharsets
  kCharsetWindows,
};

}  // namespace sonafex::collection::command

namespace sonafex::collection::control {

enum : int {
  kFilterLabel = 200,
  kFilter,
  kCategoryLabel,
  kCategory,
  kTwinsOnly,
  kPatches,
  kChart,
  kStatus,
  kProgress,
  kCancel,
  kNameEditor,
  kCategoryEditor,
  kLibrariesLabel,
  kLibraries,
  kProblemList,
  kCategoryList,  ///< the category editor's list of every category
  kDiskName,      ///< New Library on Disk's name field
  kDiskNamePrompt,  ///< its words above the field
};

/// The window classes, for the tests to find the windows by.
inline constexpr wchar_t kWindowClass[] = L"SonafexCollection";
inline constexpr wchar_t kChartClass[] = L"SonafexCategoryChart";
inline constexpr wchar_t kProblemsClass[] = L"SonafexProblems";

}  // namespace sonafex::collection::control
