// check: what is wrong or odd in the libraries, semantic files and name list
// of a run, one finding a line.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CollectionSource.h"

namespace sonafex {

class CollectionCheck {
 public:
  /// One finding: file, its record (1-based) or none for the whole file, and
  /// what was found, in words.
  using Finding =
      std::function<void(const std::string& file, std::optional<std::uint64_t> record, const std::string& message)>;

  CollectionCheck(CollectionSource& source, Finding finding);

  /// Checks the name list, then every input file; true when anything was found.
  bool checkAll();

 private:
  struct Place {
    std::uint32_t file;
    std::uint32_t record;  // a library would need 1 TB to pass it
    std::uint64_t sound;   // a hash of its sound: a repeat with that sound is a twin
  };
  // The ten name bytes kept in place: a node of the table is then about half
  // the size it is with a std::string key.
  using NameKey = std::array<char, 10>;
  struct NameKeyHash {
    std::size_t operator()(const NameKey& key) const noexcept {
      return std::hash<std::string_view>()(std::string_view(key.data(), key.size()));
    }
  };

  void checkNameList();
  void scanNameListBytes();
  void checkLibrary(const InputFile& input);
  void checkRecord(std::uint32_t file, std::uint64_t number, const char* record);
  void checkSemanticFile(const InputFile& input);
  /// record: 1-based, or none for a finding about the whole file.
  void report(const std::string& file, std::optional<std::uint64_t> record, const std::string& message);
  std::string quoted(std::string_view bytes) const;

  CollectionSource& source_;
  Finding finding_;
  bool found_ = false;
  std::vector<std::string> libraries_;
  // Where each patch name was first seen, and with what sound: the one
  // table check keeps.
  std::unordered_map<NameKey, Place, NameKeyHash> firstSeen_;
};

}  // namespace sonafex
