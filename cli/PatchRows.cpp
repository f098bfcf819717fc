#include "PatchRows.h"

#include <charconv>

#include "Listings.h"

namespace sonafex {

namespace {

void appendNumber(std::string& out, std::uint64_t value, int width = 0) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) out += ' ';
  out.append(digits, end);
}

unsigned slotNumber(const char* record, std::size_t slot) {
  return static_cast<unsigned char>(record[kLibrarySemanticsOffset + slot]);
}

}  // namespace

PatchRows::PatchRows(OutputFormat format, const CategoryTable& categories, const TextConverter& converter,
                     OutputSink& out)
    : format_(format), categories_(categories), converter_(converter), out_(out) {}

void PatchRows::writeHeader() {
  std::string& text = out_.text();
  if (format_ == OutputFormat::Text) {
    text += "Patch  Name         S1  S2  S3  S4  S5  S6  S7  S8";
    if (categories_.listRead()) text += "  Categories";
    text += '\n';
  } else if (format_ == OutputFormat::Csv) {
    text += "library,patch,name,name_hex";
    for (const char* column : {",semantic_", ",category_", ",category_hex_"})
      for (int slot = 1; slot <= 8; ++slot) text += column + std::to_string(slot);
    text += ",past_list\r\n";
  }
}

void PatchRows::startLibrary(const std::string& path) {
  path_ = path;
  pathCell_.clear();
  appendCsvField(pathCell_, path);
  if (format_ == OutputFormat::Json) pathJson_ = jsonString(path);
  libraryHeaded_ = false;
}

void PatchRows::writeRow(std::uint64_t number, const char* record) {
  switch (format_) {
    case OutputFormat::Text:
      writeText(number, record);
      break;
    case OutputFormat::Csv:
      writeCsv(number, record);
      break;
    case OutputFormat::Json:
      writeJson(number, record);
      break;
  }
  out_.handOverWhenFull();
}

void PatchRows::writeText(std::uint64_t number, const char* record) {
  std::string& text = out_.text();
  if (!libraryHeaded_) {
    if (!firstLibrary_) text += '\n';
    text += path_;
    text += '\n';
    libraryHeaded_ = true;
    firstLibrary_ = false;
  }
  appendNumber(text, number, 5);
  text += "  ";
  text.append(record, kLibraryNameSize);  // raw, as the other actions show it
  text += ' ';
  for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) appendNumber(text, slotNumber(record, slot), 4);
  if (categories_.listRead()) {
    text += "  ";
    for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) {
      if (slot > 0) text += ',';
      const unsigned value = slotNumber(record, slot);
      if (categories_.state(value) == CategoryTable::State::PastList) {
        text += '?';
        appendNumber(text, value);
      } else {
        text += categories_.raw(value);
      }
    }
  }
  text += '\n';
}

const PatchRows::CsvSlot& PatchRows::csvSlot(unsigned number) {
  std::optional<CsvSlot>& slot = csvSlots_[number];
  if (!slot) {
    const CategoryTable::Entry& entry = categories_.converted(number);
    slot = CsvSlot{"," + std::to_string(number), &entry.csvCell, &entry.hex,
                   categories_.state(number) == CategoryTable::State::PastList};
  }
  return *slot;
}

void PatchRows::writeCsv(std::uint64_t number, const char* record) {
  std::string& text = out_.text();
  const std::string_view name(record, kLibraryNameSize);
  text += pathCell_;
  text += ',';
  appendNumber(text, number);
  text += ',';
  const std::size_t nameStart = text.size();
  converter_.appendUtf8Text(text, name);
  // Control bytes are converted to their stand-ins, so only a comma or a quote
  // can call for quoting here.
  if (text.find_first_of(",\"", nameStart) != std::string::npos) {
    const std::string cell = text.substr(nameStart);
    text.resize(nameStart);
    appendCsvField(text, cell);
  }
  text += ',';
  appendHex(text, name);
  std::array<const CsvSlot*, kSemanticsPerPatch> slots;
  for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) slots[slot] = &csvSlot(slotNumber(record, slot));
  for (const CsvSlot* slot : slots) text += slot->number;
  for (const CsvSlot* slot : slots) {
    text += ',';
    text += *slot->category;
  }
  for (const CsvSlot* slot : slots) {
    text += ',';
    text += *slot->hex;
  }
  text += ',';
  bool first = true;
  for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) {
    if (!slots[slot]->pastList) continue;
    if (!first) text += ' ';
    appendNumber(text, slot + 1);
    first = false;
  }
  text += "\r\n";
}

// The rows are put together from strings nlohmann/json made (the path, the
// name, each category once per number): building a json object per row
// would cost ten times as long as the rest of the catalogue.
void PatchRows::writeJson(std::uint64_t number, const char* record) {
  std::string& text = out_.text();
  const std::string_view name(record, kLibraryNameSize);
  text += "{\"library\":";
  text += pathJson_;
  text += ",\"patch\":";
  appendNumber(text, number);
  text += ",\"name\":";
  text += jsonString(converter_.utf8Text(name));
  text += ",\"name_hex\":\"";
  appendHex(text, name);
  text += "\",\"semantics\":[";
  for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) {
    if (slot > 0) text += ',';
    appendNumber(text, slotNumber(record, slot));
  }
  text += "],\"categories\":[";
  for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) {
    if (slot > 0) text += ',';
    text += categories_.converted(slotNumber(record, slot)).json;
  }
  text += "],\"categories_hex\":[";
  for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) {
    if (slot > 0) text += ',';
    text += categories_.converted(slotNumber(record, slot)).jsonHex;
  }
  text += "],\"past_list\":[";
  bool first = true;
  for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) {
    if (categories_.state(slotNumber(record, slot)) != CategoryTable::State::PastList) continue;
    if (!first) text += ',';
    appendNumber(text, slot + 1);
    first = false;
  }
  text += "]}\n";
}

}  // namespace sonafex
