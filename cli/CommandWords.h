// The words after an action's name, as every action reads them: options
// written "--name value", "--name=value" or "-o value" anywhere, "--" ending
// them, and the rest positional, in order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UsageError.h"

namespace sonafex {

/// An option as met: its name, whether a value was attached with "=", and
/// the means to take its value (the attached one, else the next word).
struct OptionWord {
  std::string name;
  std::string word;  ///< as written
  std::optional<std::string> attached;
  std::function<std::string()> value;
};

/// Calls positional(word) or option(OptionWord) for each word. isOption tells
/// an option from a positional word that starts with "-".
template <typename Positional, typename Option, typename IsOption>
void readCommandWords(const std::vector<std::string>& words, IsOption isOption, Positional positional, Option option) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (optionsEnded || !isOption(word)) {
      positional(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    OptionWord met{word, word, std::nullopt, {}};
    if (const auto equals = word.find('='); word.rfind("--", 0) == 0 && equals != std::string::npos) {
      met.name = word.substr(0, equals);
      met.attached = word.substr(equals + 1);
    }
    met.value = [&]() -> std::string {
      if (met.attached) return *met.attached;
      if (i + 1 >= words.size()) throw UsageError("'" + met.name + "' needs a value");
      return words[++i];
    };
    option(met);
  }
}

}  // namespace sonafex
