/*
 * Translates between category numbers and the names of a list, in both directions. Number n is the
 * list's entry n - 1, and state() decides which numbers have a name, so raw() and shown() branch
 * on it alone. Typed words go the other way through numbersMeant(), which numberFor() calls once
 * digits and "none" are dealt with.
 */
#include "NameTable.h"

#include <algorithm>

#include "UsageError.h"
#include "WholeNumber.h"

namespace sonafex {

namespace {

std::u32string trimBlanks(std::u32string text) {
  while (!text.empty() && text.back() == U' ') text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && text[start] == U' ') ++start;
  return text.substr(start);
}

bool allDigits(const std::string& word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

NameTable::State NameTable::state(unsigned number) const {
  // Tested before listRead_, so 0 stays "None" even without a list.
  if (number == 0) return State::None;
  if (!listRead_) return State::NoList;
  return number <= names_.count() ? State::Named : State::PastList;
}

const std::string& NameTable::raw(unsigned number) const {
  // Static, since the function returns a reference that must outlive the call.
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

std::string NameTable::shown(unsigned number, const TextConverter& converter) const {
  switch (state(number)) {
    case State::None:
      return "None";
    case State::Named:
      return converter.utf8Text(names_.at(number - 1));
    case State::PastList:
      return "?" + std::to_string(number);
    case State::NoList:
      break;
  }
  return {};
}

CategorySet NameTable::numbersMeant(const std::string& word, const TextConverter& converter) const {
  CategorySet meant;
  // Digits are read as a number before names are compared, so the word 12 means number 12 even if
  // a category is named "12".
  if (allDigits(word)) {
    std::uint64_t number = 0;
    if (readWholeNumber(word, 255, number) != NumberRead::Read || number < 1)
      throw UsageError("category number " + word + " is not between 1 and 255");
    meant.set(number);
    return meant;
  }
  const auto wanted = decodeUtf8(word);
  if (!wanted) throw UsageError("--category '" + word + "' is not UTF-8 text");
  std::u32string folded;
  for (const char32_t c : *wanted) folded += foldCase(c);
  folded = trimBlanks(folded);
  // The set has bits 0 to 255 and index 254 is number 255; a later entry would make set() throw
  // std::out_of_range.
  const std::size_t reachable = std::min<std::size_t>(names_.count(), 255);
  for (std::size_t index = 0; index < reachable; ++index) {
    // The search goes on after a match, since names may repeat in the list.
    if (trimBlanks(converter.foldedText(names_.at(index))) == folded) meant.set(index + 1);
  }
  if (meant.none()) {
    throw UsageError("no category named '" + word + "' in " +
                     (listRead_ ? "\"" + path_ + "\"" : std::string("an absent name list")));
  }
  return meant;
}

unsigned NameTable::numberFor(const std::string& word, const TextConverter& converter) const {
  if (allDigits(word)) {
    std::uint64_t number = 0;
    if (readWholeNumber(word, 255, number) != NumberRead::Read)
      throw UsageError("category number " + word + " is not between 0 and 255");
    return static_cast<unsigned>(number);
  }
  const auto text = decodeUtf8(word);
  if (!text) throw UsageError("category '" + word + "' is not UTF-8 text");
  std::u32string folded;
  for (const char32_t c : *text) folded += foldCase(c);
  // Checked before the list, so this word gives 0 even if a category bears that name.
  if (trimBlanks(folded) == U"none") return 0;
  const CategorySet meant = numbersMeant(word, converter);
  // numbersMeant() throws rather than return an empty set, so the lowest number is found here.
  for (unsigned number = 1; number < 256; ++number)
    if (meant.test(number)) return number;
  return 0;
}

}  // namespace sonafex
