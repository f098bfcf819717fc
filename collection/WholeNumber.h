// Numbers given on a command line, read one way everywhere: decimal digits
// only, leading zeros allowed, and never wrapped around past the largest.
#pragma once

#include <cstdint>
#include <string>

namespace sonafex {

enum class NumberRead { Read, NotANumber, TooLarge };

/// value is set when Read; TooLarge for a number above largest.
inline NumberRead readWholeNumber(const std::string& word, std::uint64_t largest, std::uint64_t& value) {
  if (word.empty()) return NumberRead::NotANumber;
  std::uint64_t number = 0;
  bool tooLarge = false;
  for (const char c : word) {
    if (c < '0' || c > '9') return NumberRead::NotANumber;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (tooLarge || digit > largest || number > (largest - digit) / 10) {
      tooLarge = true;
      continue;
    }
    number = number * 10 + digit;
  }
  if (tooLarge) return NumberRead::TooLarge;
  value = number;
  return NumberRead::Read;
}

}  // namespace sonafex
