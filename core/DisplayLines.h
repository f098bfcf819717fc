#pragma once

#include <string_view>

namespace sonafex {

/// A text box as the listing operations see it. Lines are raw bytes; how
/// they are shown is the implementation's business.
class DisplayLines {
 public:
  virtual ~DisplayLines() = default;
  virtual void clear() = 0;
  virtual void append(std::string_view line) = 0;
};

}  // namespace sonafex
