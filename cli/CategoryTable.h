// The category name of each semantic number as the collection actions write
// it: raw for text, converted and as hex for csv and json. A name is
// converted the first time it is asked for, so a huge name that no patch
// refers to costs nothing.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "CatalogOptions.h"
#include "Charset.h"
#include "NameTable.h"

namespace sonafex {

class CategoryTable {
 public:
  using State = NameTable::State;

  struct Entry {
    std::string utf8;
    std::string hex;
    std::string csvCell;  ///< utf8 quoted for csv where it has to be
    std::string json;     ///< utf8 as a JSON string, or null for a number with no name
    std::string jsonHex;  ///< hex as a JSON string, or null
  };

  /// Only the forms format writes are made (csvCell for csv, json and jsonHex for json).
  CategoryTable(const NameTable& names, const TextConverter& converter, OutputFormat format);

  State state(unsigned number) const { return names_.state(number); }
  /// "None" for 0, the list's bytes for a named number, else empty.
  const std::string& raw(unsigned number) const { return names_.raw(number); }
  /// The converted forms; empty for a number with no name. Threads may ask at once.
  const Entry& converted(unsigned number) const;
  bool listRead() const { return names_.listRead(); }
  std::size_t nameCount() const { return names_.names().count(); }

 private:
  const NameTable& names_;
  const TextConverter& converter_;
  OutputFormat format_;
  mutable std::mutex converting_;
  mutable std::array<std::optional<Entry>, 256> converted_;
};

/// Appends field to out as one RFC 4180 field: quoted, with its quotes doubled,
/// when it holds a comma, a quote, CR or LF.
void appendCsvField(std::string& out, std::string_view field);

/// text as a JSON string, quotes and escapes by nlohmann/json; bytes that are
/// not UTF-8 (a file name may hold any) become U+FFFD.
std::string jsonString(const std::string& text);

}  // namespace sonafex
