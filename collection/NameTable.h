// The category names of a collection: the name list as read, and what each
// semantic number stands for.
#pragma once

#include <bitset>
#include <string>

#include "Charset.h"
#include "SemanticNameList.h"

namespace sonafex {

using CategorySet = std::bitset<256>;

class NameTable {
 public:
  enum class State {
    None,      ///< number 0: no category, shown as "None"
    Named,     ///< a name of the list
    PastList,  ///< past the end of the list: no name
    NoList,    ///< no list was read: no name
  };

  /// No list: every number but 0 is nameless.
  NameTable() = default;
  /// listRead: false when no name list could be read at all.
  NameTable(SemanticNameList names, bool listRead, std::string path)
      : names_(std::move(names)), listRead_(listRead), path_(std::move(path)) {}

  State state(unsigned number) const;
  /// "None" for 0, the list's bytes for a named number, else empty.
  const std::string& raw(unsigned number) const;
  /// How a number is shown: "None", its name converted, or "?N" past the list
  /// (empty when there is no list).
  std::string shown(unsigned number, const TextConverter& converter) const;

  /// The numbers a word stands for: a number 1 to 255, or every number whose
  /// name is that name in any letter case, blanks around it ignored.
  /// UsageError when it is neither.
  CategorySet numbersMeant(const std::string& word, const TextConverter& converter) const;
  /// The one number a word gives a slot: 0 to 255, "None" in any case, or the
  /// first number of a name as numbersMeant matches it. UsageError otherwise.
  unsigned numberFor(const std::string& word, const TextConverter& converter) const;

  const SemanticNameList& names() const { return names_; }
  bool listRead() const { return listRead_; }
  const std::string& path() const { return path_; }

 private:
  SemanticNameList names_;
  bool listRead_ = false;
  std::string path_;
};

}  // namespace sonafex
