// Writes the rows of catalog and find: one per patch, in the chosen format.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "CatalogOptions.h"
#include "CategoryTable.h"
#include "OutputSink.h"

namespace sonafex {

class PatchRows {
 public:
  PatchRows(OutputFormat format, const CategoryTable& categories, const TextConverter& converter, OutputSink& out);

  /// The header row (csv) or column titles (text); nothing for json.
  void writeHeader();
  /// Every row after this call belongs to the library at path.
  void startLibrary(const std::string& path);
  /// One patch: number is 1-based, record is the 256-byte library record.
  void writeRow(std::uint64_t number, const char* record);

 private:
  // The csv cells of one number, made the first time the number is met; the
  // name cells are the category table's own, never copied (a name may be huge).
  struct CsvSlot {
    std::string number;  // with its leading comma
    const std::string* category;
    const std::string* hex;
    bool pastList = false;
  };
  const CsvSlot& csvSlot(unsigned number);

  void writeText(std::uint64_t number, const char* record);
  void writeCsv(std::uint64_t number, const char* record);
  void writeJson(std::uint64_t number, const char* record);

  OutputFormat format_;
  const CategoryTable& categories_;
  const TextConverter& converter_;
  OutputSink& out_;
  std::string path_;
  std::string pathCell_;       // csv: the path as a finished field
  std::string pathJson_;       // json: the path as a JSON string
  bool libraryHeaded_ = true;  // text: the library's heading is written before its first row
  bool firstLibrary_ = true;
  std::array<std::optional<CsvSlot>, 256> csvSlots_;
};

}  // namespace sonafex
