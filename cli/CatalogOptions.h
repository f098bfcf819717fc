// The command line of the collection actions (catalog, usage, find, check,
// twins, build).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Charset.h"
#include "UsageError.h"

namespace sonafex {

enum class CatalogAction { Catalog, Usage, Find, Check, Twins, Build };
enum class OutputFormat { Text, Csv, Json };

struct CatalogOptions {
  CatalogAction action = CatalogAction::Catalog;
  std::vector<std::string> paths;
  OutputFormat format = OutputFormat::Text;
  Charset charset = Charset::Windows1252;
  std::string namesPath;  ///< the default name list unless namesGiven
  bool namesGiven = false;
  std::vector<std::string> categories;  ///< find: each a name or a number, all must match
  std::optional<std::string> nameText;  ///< find: part of the patch name, any case
  std::optional<std::string> outputPath;
  bool unique = false;  ///< build: the first patch of each sound only
};

/// The action a command-line word names, if it is one of the collection actions.
std::optional<CatalogAction> catalogActionNamed(std::string_view word);

/// Reads the words after the action's name; UsageError when they make no sense.
CatalogOptions parseCatalogArguments(CatalogAction action, const std::vector<std::string>& words);

}  // namespace sonafex
