// The category name of each semantic number as the collection actions write
// it: raw for text, converted and as hex for csv and json. A name is
// converted the first time it is asked for, so a huge name that no patch
// refers to costs nothing.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "CatalogOptions.h"
#include "Charset.h"
#include "SemanticNameList.h"

namespace sonafex {

class CategoryTable {
 public:
  enum class State {
    None,      ///< number 0: no category, shown as "None"
    Named,     ///< a name of the list
    PastList,  ///< past the end of the list: no name
    NoList,    ///< no list was read: no name
  };

  struct Entry {
    std::string utf8;
    std::string hex;
    std::string csvCell;  ///< utf8 quoted for csv where it has to be
    std::string json;     ///< utf8 as a JSON string, or null for a number with no name
    std::string jsonHex;  ///< hex as a JSON string, or null
  };

  /// listRead: false when no name list could be read at all. Only the forms
  /// format writes are made (csvCell for csv, json and jsonHex for json).
  CategoryTable(const SemanticNameList& names, bool listRead, const TextConverter& converter, OutputFormat format);

  State state(unsigned number) const;
  /// "None" for 0, the list's bytes for a named number, else empty.
  const std::string& raw(unsigned number) const;
  /// The converted forms; empty for a number with no name.
  const Entry& converted(unsigned number) const;
  bool listRead() const { return listRead_; }
  std::size_t nameCount() const { return names_.count(); }

 private:
  const SemanticNameList& names_;
  bool listRead_;
  const TextConverter& converter_;
  OutputFormat format_;
  mutable std::array<std::optional<Entry>, 256> converted_;
};

/// Appends field to out as one RFC 4180 field: quoted, with its quotes doubled,
/// when it holds a comma, a quote, CR or LF.
void appendCsvField(std::string& out, std::string_view field);

/// text as a JSON string, quotes and escapes by nlohmann/json; bytes that are
/// not UTF-8 (a file name may hold any) become U+FFFD.
std::string jsonString(const std::string& text);

}  // namespace sonafex
