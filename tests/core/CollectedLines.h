#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "DisplayLines.h"

namespace sonafex::testing {

/// A display that keeps its lines, and counts clears so a test can tell a
/// cleared box from one that was never touched.
class CollectedLines final : public DisplayLines {
 public:
  void clear() override {
    lines.clear();
    ++clears;
  }
  void append(std::string_view line) override { lines.emplace_back(line); }

  std::vector<std::string> lines;
  int clears = 0;
};

}  // namespace sonafex::testing
