// Writes the rows of catalog and find: one per patch, in the chosen format.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "CatalogOptions.h"
#include "CategoryTable.h"
#include "Listings.h"

namespace sonafex {

/// Text gathered in one block and written in place: a row asks once for the
/// room it may need and is then copied in piece by piece, with no check of
/// the size for each piece and no bytes cleared first.
class RowText {
 public:
  RowText() = default;
  RowText(RowText&& other) noexcept
      : data_(std::move(other.data_)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  RowText& operator=(RowText&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  /// Where the next byte goes, with at least bytes of room after it.
  char* room(std::size_t bytes) {
    if (capacity_ - size_ < bytes) grow(bytes);
    return data_.get() + size_;
  }
  /// The text now ends at end, a pointer into the room given last.
  void setEnd(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(std::string_view text);
  /// Room for at least bytes in an empty text, its pages mapped at once.
  void reserveMapped(std::size_t bytes);
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

 private:
  void grow(std::size_t bytes);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// The rows of one format. Each thread that writes rows has one of its own;
/// they share the category table.
class PatchRows {
 public:
  PatchRows(OutputFormat format, const CategoryTable& categories, const TextConverter& converter);

  /// The header row (csv) or column titles (text); nothing for json.
  std::string header() const;
  /// Every row after this call belongs to the library at path.
  void startLibrary(const std::string& path);
  /// True when the next row of the text format starts with the library's
  /// heading: a line end, the path and a line end. The line end in front
  /// belongs there unless it is the first heading of the whole output.
  bool headingNext() const { return format_ == OutputFormat::Text && !libraryHeaded_; }
  /// One patch: number is 1-based, record is the 256-byte library record.
  void appendRow(RowText& out, std::uint64_t number, const char* record);

 private:
  // A piece of a row with the separator in front of it. One that fits is
  // kept in a block of kPad bytes and copied whole, in a few instructions
  // with no call; one that does not stays where it is (a name may be huge).
  static constexpr std::size_t kPad = 48;
  struct Piece {
    char padded[kPad] = {};
    char separator = ',';
    const std::string* whole = nullptr;  // when it does not fit
    std::size_t size = 0;                // with the separator
    void set(char separator, const std::string& text);
    char* put(char* to) const {
      if (whole == nullptr) {
        std::memcpy(to, padded, kPad);
        return to + size;
      }
      *to++ = separator;
      std::memcpy(to, whole->data(), whole->size());
      return to + whole->size();
    }
  };
  // What a number writes in each format, made the first time the number is met.
  struct Slot {
    bool made = false;
    bool pastList = false;
    char number[8] = {};  // csv and json: ",N"; text: N right-aligned in four
    unsigned char numberSize = 0;
    Piece category;            // csv: ",CELL"; text: ",NAME" or ",?N"; json: ",STRING" or ",null"
    Piece hex;                 // csv: ",HEX"; json: ",\"HEX\"" or ",null"
    std::string pastListName;  // text: ?N
    std::size_t room = 0;      // the most its number and two pieces take in a row
  };
  const Slot& slot(unsigned number) {
    const Slot& made = slots_[number];
    return made.made ? made : make(number);
  }
  const Slot& make(unsigned number);
  /// True when every byte of the record's name is in plain_.
  bool plainName(const char* record) const {
    bool plain = true;
    for (std::size_t i = 0; i < kLibraryNameSize; ++i) plain &= plain_[static_cast<unsigned char>(record[i])];
    return plain;
  }
  /// The room a row may take beyond its fixed parts.
  std::size_t slotsRoom(const std::array<const Slot*, 8>& slots) const;

  void appendText(RowText& out, std::uint64_t number, const char* record);
  void appendCsv(RowText& out, std::uint64_t number, const char* record);
  void appendJson(RowText& out, std::uint64_t number, const char* record);

  OutputFormat format_;
  const CategoryTable& categories_;
  const TextConverter& converter_;
  std::string path_;
  std::string pathCell_;  // csv: the path as a finished field; json: as a JSON string
  bool libraryHeaded_ = true;
  // The bytes a name holds as themselves: printable ASCII that the format
  // writes unchanged (no comma or quote for csv, no quote or backslash for
  // json). A name of such bytes alone is copied; any other goes the long way.
  std::array<bool, 256> plain_{};
  std::array<Slot, 256> slots_;
};

}  // namespace sonafex
