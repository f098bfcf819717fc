#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sonafex {

/// The category names a library record's semantic numbers refer to, in the
/// order of "d20sem.hru". Names are raw bytes, kept as read.
class SemanticNameList {
 public:
  /// Appends at the end; EOutOfResources when the list cannot take it.
  void append(std::string name);
  std::size_t count() const noexcept { return names_.size(); }
  /// The name at a 0-based index; EStringListError past the end.
  const std::string& at(std::size_t index) const;

 private:
  std::vector<std::string> names_;
};

/// "None" for number 0, else the entry at number - 1 (EStringListError when
/// the list has none).
const std::string& SemanticNameFor(const SemanticNameList& list, unsigned number);

/// The file LoadSemanticNames reads from the current working directory.
inline constexpr char kSemanticNamesFile[] = "d20sem.hru";

/// Appends every line of "d20sem.hru" to list. On a failure the names read
/// before it stay in the list.
void LoadSemanticNames(SemanticNameList& list);

/// Appends every line of the text file at path to list, by the same line
/// rules and with the same failures as LoadSemanticNames.
void LoadSemanticNamesFrom(SemanticNameList& list, const std::string& path);

}  // namespace sonafex
