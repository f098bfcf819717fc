#include "CategoryTable.h"

#include <nlohmann/json.hpp>

namespace sonafex {

void appendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string jsonString(const std::string& text) {
  return nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

CategoryTable::CategoryTable(const SemanticNameList& names, bool listRead, const TextConverter& converter,
                             OutputFormat format)
    : names_(names), listRead_(listRead), converter_(converter), format_(format) {}

CategoryTable::State CategoryTable::state(unsigned number) const {
  if (number == 0) return State::None;
  if (!listRead_) return State::NoList;
  return number <= names_.count() ? State::Named : State::PastList;
}

const std::string& CategoryTable::raw(unsigned number) const {
  static const std::string none = "None";
  static const std::string nothing;
  switch (state(number)) {
    case State::None:
      return none;
    case State::Named:
      return names_.at(number - 1);
    default:
      return nothing;
  }
}

const CategoryTable::Entry& CategoryTable::converted(unsigned number) const {
  std::optional<Entry>& slot = converted_[number];
  if (!slot) {
    const std::string& bytes = raw(number);
    Entry entry;
    entry.utf8 = converter_.utf8Text(bytes);
    appendHex(entry.hex, bytes);
    // A name can be as long as a line of the list, 100 MB if need be: only
    // the forms this run writes are kept.
    if (format_ == OutputFormat::Csv) appendCsvField(entry.csvCell, entry.utf8);
    if (format_ == OutputFormat::Json) {
      const State kind = state(number);
      const bool named = kind == State::None || kind == State::Named;
      entry.json = named ? jsonString(entry.utf8) : "null";
      entry.jsonHex = named ? jsonString(entry.hex) : "null";
    }
    slot = std::move(entry);
  }
  return *slot;
}

}  // namespace sonafex
