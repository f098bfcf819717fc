// The three actions that list a file or the name list into a display and an
// export file in the current working directory. Each does its steps in a
// fixed order, so a failure leaves exactly the lines shown and written before it.
#pragma once

#include <string>

#include "DisplayLines.h"
#include "SemanticNameList.h"

namespace sonafex {

inline constexpr char kLibraryExportFile[] = "spisok.lbr";
inline constexpr char kSemanticFileExportFile[] = "semspi.hru";
inline constexpr char kNameListExportFile[] = "spisem.hru";

inline constexpr std::size_t kLibraryRecordSize = 256;
inline constexpr std::size_t kLibraryNameSize = 10;
inline constexpr std::size_t kLibrarySemanticsOffset = 248;
inline constexpr std::size_t kSemanticsPerPatch = 8;

inline constexpr std::size_t kSemanticRecordSize = 18;
inline constexpr std::size_t kSemanticNameSize = 16;
inline constexpr std::size_t kSemanticNumberOffset = 17;
inline constexpr int kSemanticEntries = 255;

/// Lists a library file: for each 256-byte record, "Name:n1,...,n8." on the
/// display and "Name:cat1,...,cat8." in "spisok.lbr".
void ListLibrary(const std::string& libraryPath, const SemanticNameList& names, DisplayLines& display);

/// Lists the 255 entries of a semantic file as "number - Name", on the
/// display and in "semspi.hru" (where number 0 is written "None").
void ListSemanticFile(const std::string& semanticPath, DisplayLines& display);

/// Lists the first 255 names as "k - name", on the display and in "spisem.hru".
void ExportSemanticList(const SemanticNameList& names, DisplayLines& display);

}  // namespace sonafex
