/*
 * Turns a library record into one row of text, CSV or JSON, written straight into a RowText block.
 * A row looks up its eight slots, asks once for the most bytes it could take, copies the pieces in
 * through a moving pointer and ends with setEnd. What a category number contributes is made on
 * first use and kept in slots_, so later rows only copy it. startLibrary must come before a
 * library's rows, because the path and the text heading come from it. The room sums have to cover
 * every byte written, as the copies check no bounds.
 */
#include "PatchRows.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "FreshMemory.h"
#include "Listings.h"

namespace sonafex {

namespace {

// Room enough for any 64-bit number.
constexpr std::size_t kNumberRoom = 24;

// The two hex digits of each byte value, worked out at compile time: 0x4B has 4 as its high half
// and 11 as its low, so its entry is "4B", with no terminator.
struct HexPairs {
  char pairs[256][2];
  constexpr HexPairs() : pairs() {
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (int byte = 0; byte < 256; ++byte) {
      pairs[byte][0] = kDigits[byte >> 4];
      pairs[byte][1] = kDigits[byte & 15];
    }
  }
};
constexpr HexPairs kHex;

char* put(char* to, std::string_view text) {
  std::memcpy(to, text.data(), text.size());
  return to + text.size();
}

// A name's bytes as hex: its length is known, so the loop unrolls.
char* putNameHex(char* to, const char* name) {
#pragma GCC unroll 10
  for (std::size_t i = 0; i < kLibraryNameSize; ++i)
    std::memcpy(to + 2 * i, kHex.pairs[static_cast<unsigned char>(name[i])], 2);
  return to + 2 * kLibraryNameSize;
}

// Pads with blanks on the left up to width and writes a longer number in full: 42 at width 5 gets
// three blanks, 123456 none. The digits are made aside first because the padding depends on how
// many there are.
char* putNumber(char* to, std::uint64_t value, int width = 0) {
  char digits[kNumberRoom];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) *to++ = ' ';
  return put(to, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// A row's own number, written in place: the caller gave it kNumberRoom.
char* putRowNumber(char* to, std::uint64_t value) {
  return std::to_chars(to, to + kNumberRoom, value).ptr;
}

unsigned slotNumber(const char* record, std::size_t slot) {
  return static_cast<unsigned char>(record[kLibrarySemanticsOffset + slot]);
}

}  // namespace

void RowText::append(std::string_view text) {
  setEnd(put(room(text.size()), text));
}

void RowText::grow(std::size_t bytes) {
  // A text given no block first (the pipeline gives each piece one, with
  // reserveMapped) starts at room for a few pieces of rows.
  std::size_t capacity = capacity_ == 0 ? 256 * 1024 : capacity_;
  while (capacity - size_ < bytes) capacity *= 2;
  // The new block is not cleared; only the size_ bytes in use are copied. Pointers from an earlier
  // room() call die here, so a row must ask for all its room at once.
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

// A block that is too small is replaced without keeping its text, so this is for an empty text
// only.
void RowText::reserveMapped(std::size_t bytes) {
  if (capacity_ >= bytes) return;
  data_ = std::make_unique_for_overwrite<char[]>(bytes);
  capacity_ = bytes;
  size_ = 0;
  mapAtOnce(data_.get(), bytes);
}

PatchRows::PatchRows(OutputFormat format, const CategoryTable& categories, const TextConverter& converter)
    : format_(format), categories_(categories), converter_(converter) {
  for (unsigned byte = 0x20; byte < 0x7F; ++byte) {
    const char c = static_cast<char>(byte);
    const bool special = format == OutputFormat::Csv    ? c == ',' || c == '"'
                         : format == OutputFormat::Json ? c == '"' || c == '\\'
                                                        : false;
    // A byte is plain only if the converter, too, gives it back unchanged. Bytes outside 0x20 to
    // 0x7E stay false from the array's initializer, and a comma is special for CSV but not for
    // JSON.
    plain_[byte] = !special && converter.utf8Text(std::string_view(&c, 1)) == std::string_view(&c, 1);
  }
}

std::string PatchRows::header() const {
  std::string text;
  if (format_ == OutputFormat::Text) {
    text += "Patch  Name         S1  S2  S3  S4  S5  S6  S7  S8";
    if (categories_.listRead()) text += "  Categories";
    text += '\n';
  } else if (format_ == OutputFormat::Csv) {
    text += "library,patch,name,name_hex";
    // Gives semantic_1 to semantic_8, then category_1 to category_8, then category_hex_1 to
    // category_hex_8: the order in which appendCsv passes over the slots three times.
    for (const char* column : {",semantic_", ",category_", ",category_hex_"})
      for (int slot = 1; slot <= 8; ++slot) text += column + std::to_string(slot);
    text += ",past_list\r\n";
  }
  return text;
}

void PatchRows::startLibrary(const std::string& path) {
  path_ = path;
  pathCell_.clear();
  if (format_ == OutputFormat::Csv) appendCsvField(pathCell_, path);
  if (format_ == OutputFormat::Json) pathCell_ = jsonString(path);
  // The text heading is only owed here; the library's first row writes it, so a library with no
  // rows gets none.
  libraryHeaded_ = false;
}

// When text is too long to pad, it must outlive this piece, since only its address is kept. With
// the separator counted, 47 characters fit the 48-byte block and 48 do not.
void PatchRows::Piece::set(char separatorBefore, const std::string& text) {
  separator = separatorBefore;
  size = text.size() + 1;
  if (size <= kPad) {
    padded[0] = separator;
    std::memcpy(padded + 1, text.data(), text.size());
  } else {
    whole = &text;
  }
}

// Fills the entry for one number, once per PatchRows. A long piece points into the category
// table's strings, so those must not change or move afterwards.
const PatchRows::Slot& PatchRows::make(unsigned number) {
  Slot& slot = slots_[number];
  slot.pastList = categories_.state(number) == CategoryTable::State::PastList;
  char* end = slot.number;
  switch (format_) {
    case OutputFormat::Text:
      end = putNumber(end, number, 4);
      if (slot.pastList) {
        slot.pastListName = "?" + std::to_string(number);
        slot.category.set(',', slot.pastListName);
      } else {
        slot.category.set(',', categories_.raw(number));
      }
      break;
    case OutputFormat::Csv: {
      *end++ = ',';
      end = putNumber(end, number);
      const CategoryTable::Entry& entry = categories_.converted(number);
      slot.category.set(',', entry.csvCell);
      slot.hex.set(',', entry.hex);
      break;
    }
    case OutputFormat::Json: {
      *end++ = ',';
      end = putNumber(end, number);
      const CategoryTable::Entry& entry = categories_.converted(number);
      slot.category.set(',', entry.json);
      slot.hex.set(',', entry.jsonHex);
      break;
    }
  }
  slot.numberSize = static_cast<unsigned char>(end - slot.number);
  // Counts the bytes written, not the bytes kept: a short piece is copied as a full 48-byte block
  // and a number as all 8 bytes, so ",7" advances by 2 but touches 8. The last such copy in a row
  // needs that room beyond its own text.
  slot.room = sizeof slot.number + std::max(slot.category.size, kPad) + std::max(slot.hex.size, kPad);
  slot.made = true;
  return slot;
}

std::size_t PatchRows::slotsRoom(const std::array<const Slot*, kSemanticsPerPatch>& slots) const {
  std::size_t room = 0;
#pragma GCC unroll 8
  for (const Slot* slot : slots) room += slot->room;
  return room;
}

void PatchRows::appendRow(RowText& out, std::uint64_t number, const char* record) {
  switch (format_) {
    case OutputFormat::Text:
      appendText(out, number, record);
      break;
    case OutputFormat::Csv:
      appendCsv(out, number, record);
      break;
    case OutputFormat::Json:
      appendJson(out, number, record);
      break;
  }
}

namespace {

// Copies the whole array, a fixed size, and advances only by the part in use; what is written next
// covers the rest.
char* putNumberOf(char* to, const char (&number)[8], unsigned char size) {
  std::memcpy(to, number, sizeof number);
  return to + size;
}

}  // namespace

void PatchRows::appendText(RowText& out, std::uint64_t number, const char* record) {
  std::array<const Slot*, kSemanticsPerPatch> slots;
  for (std::size_t i = 0; i < kSemanticsPerPatch; ++i) slots[i] = &slot(slotNumber(record, i));
  char* to = out.room(2 + path_.size() + kNumberRoom + 2 + kLibraryNameSize + 1 + 2 + 1 + slotsRoom(slots));
  if (!libraryHeaded_) {
    *to++ = '\n';
    to = put(to, path_);
    *to++ = '\n';
    libraryHeaded_ = true;
  }
  to = putNumber(to, number, 5);
  *to++ = ' ';
  *to++ = ' ';
  std::memcpy(to, record, kLibraryNameSize);  // raw, as the other actions show it
  to += kLibraryNameSize;
  *to++ = ' ';
  for (const Slot* slot : slots) to = putNumberOf(to, slot->number, slot->numberSize);
  if (categories_.listRead()) {
    // "  NAME,NAME...": each name comes with the comma in front of it, and
    // the first comma becomes the second blank.
    *to++ = ' ';
    char* const first = to;
    for (const Slot* slot : slots) to = slot->category.put(to);
    *first = ' ';
  }
  *to++ = '\n';
  // Whatever the block copies left beyond this point is dropped: the next row starts here and
  // overwrites it.
  out.setEnd(to);
}

void PatchRows::appendCsv(RowText& out, std::uint64_t number, const char* record) {
  const std::string_view name(record, kLibraryNameSize);
  // A plain name is copied straight from the record. Any other is converted first, because the
  // length of its field has to be known before room is asked for.
  const bool plain = plainName(record);
  std::string nameCell;
  if (!plain) {
    // Control bytes are converted to their stand-ins, so only a comma or a
    // quote can call for quoting here.
    const std::string converted = converter_.utf8Text(name);
    if (converted.find_first_of(",\"") != std::string::npos)
      appendCsvField(nameCell, converted);
    else
      nameCell = converted;
  }
  std::array<const Slot*, kSemanticsPerPatch> slots;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < kSemanticsPerPatch; ++i) slots[i] = &slot(slotNumber(record, i));
  char* to = out.room(pathCell_.size() + 1 + kNumberRoom + 1 + nameCell.size() + kLibraryNameSize + 1 +
                      2 * kLibraryNameSize + 1 + 2 * kSemanticsPerPatch + 2 + slotsRoom(slots));
  to = put(to, pathCell_);
  *to++ = ',';
  to = putRowNumber(to, number);
  *to++ = ',';
  if (plain) {
    std::memcpy(to, record, kLibraryNameSize);
    to += kLibraryNameSize;
  } else {
    to = put(to, nameCell);
  }
  *to++ = ',';
  to = putNameHex(to, record);
  // Unrolled: eight of each in every row, the most of the catalogue's time.
#pragma GCC unroll 8
  for (const Slot* slot : slots) to = putNumberOf(to, slot->number, slot->numberSize);
#pragma GCC unroll 8
  for (const Slot* slot : slots) to = slot->category.put(to);
#pragma GCC unroll 8
  for (const Slot* slot : slots) to = slot->hex.put(to);
  *to++ = ',';
  bool first = true;
  // Lists the positions of the slots, not their category numbers: the first and third past the
  // list give "1 3", and none gives an empty field.
  for (std::size_t i = 0; i < kSemanticsPerPatch; ++i) {
    if (!slots[i]->pastList) continue;
    if (!first) *to++ = ' ';
    *to++ = static_cast<char>('1' + i);
    first = false;
  }
  *to++ = '\r';
  *to++ = '\n';
  out.setEnd(to);
}

// The rows are put together from strings nlohmann/json made (the path, a
// name that is not plain ASCII, each category once per number): building a
// json object per row would cost ten times as long as the rest of the catalogue.
void PatchRows::appendJson(RowText& out, std::uint64_t number, const char* record) {
  const std::string_view name(record, kLibraryNameSize);
  const bool plain = plainName(record);
  // jsonString supplies the quotes as well, so only the plain branch below writes its own.
  const std::string nameJson = plain ? std::string() : jsonString(converter_.utf8Text(name));
  std::array<const Slot*, kSemanticsPerPatch> slots;
  for (std::size_t i = 0; i < kSemanticsPerPatch; ++i) slots[i] = &slot(slotNumber(record, i));
  constexpr std::string_view kLibrary = "{\"library\":";
  constexpr std::string_view kPatch = ",\"patch\":";
  constexpr std::string_view kName = ",\"name\":";
  constexpr std::string_view kNameHex = ",\"name_hex\":\"";
  // Each list's items come with a comma in front, and the first comma becomes the "[".
  constexpr std::string_view kSemantics = "\",\"semantics\":";
  constexpr std::string_view kCategories = "],\"categories\":";
  constexpr std::string_view kCategoriesHex = "],\"categories_hex\":";
  constexpr std::string_view kPastList = "],\"past_list\":[";
  constexpr std::string_view kEnd = "]}\n";
  char* to =
      out.room(kLibrary.size() + pathCell_.size() + kPatch.size() + kNumberRoom + kName.size() + nameJson.size() +
               kLibraryNameSize + 2 + kNameHex.size() + 2 * kLibraryNameSize + kSemantics.size() + kCategories.size() +
               kCategoriesHex.size() + kPastList.size() + 2 * kSemanticsPerPatch + kEnd.size() + 3 + slotsRoom(slots));
  to = put(to, kLibrary);
  to = put(to, pathCell_);
  to = put(to, kPatch);
  to = putRowNumber(to, number);
  to = put(to, kName);
  if (plain) {
    *to++ = '"';
    std::memcpy(to, record, kLibraryNameSize);
    to += kLibraryNameSize;
    *to++ = '"';
  } else {
    to = put(to, nameJson);
  }
  to = put(to, kNameHex);
  to = putNameHex(to, record);
  to = put(to, kSemantics);
  // Remembers where this list's first comma falls, to turn it into the bracket: ",7,12" becomes
  // "[7,12", and the start of kCategories closes it.
  char* first = to;
  for (const Slot* slot : slots) to = putNumberOf(to, slot->number, slot->numberSize);
  *first = '[';
  to = put(to, kCategories);
  first = to;
  for (const Slot* slot : slots) to = slot->category.put(to);
  *first = '[';
  to = put(to, kCategoriesHex);
  first = to;
  for (const Slot* slot : slots) to = slot->hex.put(to);
  *first = '[';
  to = put(to, kPastList);
  // The brackets are already in kPastList and kEnd, so a row with no slot past the list gets an
  // empty array.
  bool firstPast = true;
  for (std::size_t i = 0; i < kSemanticsPerPatch; ++i) {
    if (!slots[i]->pastList) continue;
    if (!firstPast) *to++ = ',';
    *to++ = static_cast<char>('1' + i);
    firstPast = false;
  }
  to = put(to, kEnd);
  out.setEnd(to);
}

}  // namespace sonafex
