#include "Listings.h"

#include <array>
#include <cstring>

#include "ExportFile.h"
#include "Failures.h"
#include "FixedName.h"
#include "NativeFile.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

// Creating the export file truncates it, so a record file that is the export
// file itself (a library saved as "spisok.lbr", or a link to it) would be
// emptied before it is read. It is refused as the sharing rules of the
// Windows layer refuse it, before a byte of it is lost.
void refuseRecordFileThatIsTheExport(const std::string& recordPath, const char* exportName) {
  if (NativeFile::sameFile(recordPath, exportName)) {
    throw EFOpenError(NativeFile::absolutePath(recordPath), NativeFile::sharingViolationText());
  }
}

}  // namespace

void ListLibrary(const std::string& libraryPath, const SemanticNameList& names, DisplayLines& display) {
  display.clear();
  refuseRecordFileThatIsTheExport(libraryPath, kLibraryExportFile);
  ExportFile exportFile(kLibraryExportFile);
  RecordFile library(libraryPath);
  std::array<char, kLibraryRecordSize> record{};
  std::string shown;
  std::string written;
  while (library.read(record.data(), record.size()) == record.size()) {
    const std::string name = FixedName(record.data(), kLibraryNameSize);
    shown = name + ':';
    written = name + ':';
    for (std::size_t i = 0; i < kSemanticsPerPatch; ++i) {
      const unsigned number = static_cast<unsigned char>(record[kLibrarySemanticsOffset + i]);
      const char separator = i + 1 < kSemanticsPerPatch ? ',' : '.';
      written += SemanticNameFor(names, number);
      written += separator;
      shown += std::to_string(number);
      shown += separator;
    }
    display.append(shown);
    exportFile.writeLine(written);
  }
  exportFile.close();
}

void ListSemanticFile(const std::string& semanticPath, DisplayLines& display) {
  display.clear();
  refuseRecordFileThatIsTheExport(semanticPath, kSemanticFileExportFile);
  ExportFile exportFile(kSemanticFileExportFile);
  RecordFile semantics(semanticPath);
  std::array<char, kSemanticRecordSize> record{};
  for (int entry = 0; entry < kSemanticEntries; ++entry) {
    // Zeroed before every read: an entry past the end of a short file shows
    // number 0 and a name of zero bytes, never a copy of the entry before it.
    record.fill(0);
    semantics.read(record.data(), record.size());
    const unsigned number = static_cast<unsigned char>(record[kSemanticNumberOffset]);
    const std::string rest = " - " + FixedName(record.data(), kSemanticNameSize);
    display.append(std::to_string(number) + rest);
    exportFile.writeLine((number == 0 ? std::string("None") : std::to_string(number)) + rest);
  }
  exportFile.close();
}

void ExportSemanticList(const SemanticNameList& names, DisplayLines& display) {
  ExportFile exportFile(kNameListExportFile);
  display.clear();
  for (int index = 0; index < kSemanticEntries; ++index) {
    const std::string line = std::to_string(index + 1) + " - " + names.at(static_cast<std::size_t>(index));
    display.append(line);
    exportFile.writeLine(line);
  }
  exportFile.close();
}

}  // namespace sonafex
