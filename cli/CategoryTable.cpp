/*
 * Fills a per-number cache of category names and quotes them for output. On the first request
 * converted makes UTF-8 and hex of the list's bytes, then runs them through appendCsvField or
 * jsonString as the output format asks; later requests return the stored entry.
 */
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
    // A lone " inside the field goes out twice, so say "hi" is written as "say ""hi""".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string jsonString(const std::string& text) {
  return nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

CategoryTable::CategoryTable(const NameTable& names, const TextConverter& converter, OutputFormat format)
    : names_(names), converter_(converter), format_(format) {}

const CategoryTable::Entry& CategoryTable::converted(unsigned number) const {
  const std::lock_guard<std::mutex> lock(converting_);
  // number must be below 256, the size of the array. A filled slot is not assigned again, so the
  // returned reference stays good after the lock is released.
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
