#pragma once

#include <cstddef>
#include <string>

namespace sonafex {

/// The text of a record's first n bytes, one character per byte: nothing is
/// trimmed or cut, blanks and zero bytes included.
inline std::string FixedName(const char* record, std::size_t n) {
  return std::string(record, n);
}

}  // namespace sonafex
