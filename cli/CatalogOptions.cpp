/*
 * Turns the words after an action's name into a CatalogOptions, or throws UsageError with a
 * sentence for the user. Each option is checked as it is met, while rules about what must be
 * present wait until all words are read, since paths and options may come in any order.
 */
#include "CatalogOptions.h"

#include "CommandWords.h"
#include "SemanticNameList.h"

namespace sonafex {

// The match is exact, letter case included. No value means the word is not a collection action,
// which is left to the caller to deal with.
std::optional<CatalogAction> catalogActionNamed(std::string_view word) {
  if (word == "catalog") return CatalogAction::Catalog;
  if (word == "usage") return CatalogAction::Usage;
  if (word == "find") return CatalogAction::Find;
  if (word == "check") return CatalogAction::Check;
  if (word == "twins") return CatalogAction::Twins;
  if (word == "build") return CatalogAction::Build;
  return std::nullopt;
}

namespace {

// The reverse of catalogActionNamed, for messages; a new action needs a line in both.
const char* actionName(CatalogAction action) {
  switch (action) {
    case CatalogAction::Catalog:
      return "catalog";
    case CatalogAction::Usage:
      return "usage";
    case CatalogAction::Find:
      return "find";
    case CatalogAction::Check:
      return "check";
    case CatalogAction::Twins:
      return "twins";
    case CatalogAction::Build:
      return "build";
  }
  return "";
}

OutputFormat formatNamed(const std::string& word) {
  if (word == "text") return OutputFormat::Text;
  if (word == "csv") return OutputFormat::Csv;
  if (word == "json") return OutputFormat::Json;
  throw UsageError("unknown format '" + word + "' (text, csv or json)");
}

}  // namespace

CatalogOptions parseCatalogArguments(CatalogAction action, const std::vector<std::string>& words) {
  CatalogOptions options;
  options.action = action;
  options.namesPath = kSemanticNamesFile;
  // A lone "-" and an empty word count as paths. The empty test comes first because word[0] is
  // read next.
  const auto isOption = [](const std::string& word) { return !word.empty() && word[0] == '-' && word != "-"; };
  readCommandWords(
      words, isOption, [&](const std::string& word) { options.paths.push_back(word); },
      [&](const OptionWord& met) {
        const std::string& option = met.name;
        const std::string& word = met.word;
        const auto& attached = met.attached;
        // A callable, run only in the branches whose option takes a value.
        const auto value = met.value;
        if (option == "-o" || option == "--output") {
          // Given twice, the later file replaces the earlier one.
          options.outputPath = value();
          if (options.outputPath->empty()) throw UsageError("'" + option + "' needs a file name");
        } else if (option == "--format") {
          options.format = formatNamed(value());
        } else if (option == "--charset") {
          const std::string name = value();
          const auto charset = charsetNamed(name);
          if (!charset) throw UsageError("unknown charset '" + name + "' (windows-1252 or atari-st)");
          options.charset = *charset;
        } else if (option == "--names") {
          options.namesPath = value();
          // Tells a list the user asked for from the default one, even when both have the same
          // name.
          options.namesGiven = true;
          if (options.namesPath.empty()) throw UsageError("'--names' needs a file name");
        } else if (option == "--category" || option == "--name") {
          // build takes them too, but the words stay those the listing actions always gave.
          if (action != CatalogAction::Find && action != CatalogAction::Build)
            throw UsageError("'" + option + "' is only for find");
          if (option == "--category") {
            // Repeats add up, whereas a second --name is refused.
            options.categories.push_back(value());
          } else {
            if (options.nameText) throw UsageError("'--name' can be given once");
            options.nameText = value();
          }
        } else if (option == "--unique" && action == CatalogAction::Build && !attached) {
          options.unique = true;
        } else {
          throw UsageError("unknown option '" + word + "' for " + actionName(action));
        }
      });
  if (options.paths.empty()) throw UsageError(std::string("'") + actionName(action) + "' needs at least one PATH");
  if (action == CatalogAction::Build && !options.outputPath) throw UsageError("'build' needs -o NEW.lib");
  // One condition of either kind is enough; build may have none and then takes every patch.
  if (action == CatalogAction::Find && options.categories.empty() && !options.nameText)
    throw UsageError("'find' needs --category or --name");
  return options;
}

}  // namespace sonafex
