// The patches that find lists and build copies: every --category must hold
// one of the patch's slots, and --name must be part of its name in any case.
#pragma once

#include <string>
#include <vector>

#include "CollectionRun.h"
#include "Listings.h"

namespace sonafex {

class PatchSelection {
 public:
  /// UsageError for a category or name text that means nothing.
  explicit PatchSelection(const CollectionRun& run) : converter_(run.converter()) {
    for (const std::string& what : run.options().categories)
      categories_.push_back(run.nameTable().numbersMeant(what, run.converter()));
    if (run.options().nameText) {
      const auto text = decodeUtf8(*run.options().nameText);
      if (!text) throw UsageError("--name '" + *run.options().nameText + "' is not UTF-8 text");
      for (const char32_t c : *text) nameText_ += foldCase(c);
    }
  }

  bool keeps(const char* record) const {
    for (const CategorySet& meant : categories_) {
      bool found = false;
      for (std::size_t slot = 0; slot < kSemanticsPerPatch && !found; ++slot)
        found = meant.test(static_cast<unsigned char>(record[kLibrarySemanticsOffset + slot]));
      if (!found) return false;
    }
    if (nameText_.empty()) return true;
    return converter_.foldedText(std::string_view(record, kLibraryNameSize)).find(nameText_) != std::u32string::npos;
  }

 private:
  const TextConverter& converter_;
  std::vector<CategorySet> categories_;
  std::u32string nameText_;
};

}  // namespace sonafex
