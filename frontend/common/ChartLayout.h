// The category chart as numbers and rectangles, computed once here and
// painted by each toolkit: the painting code holds no arithmetic of its own.
// One horizontal bar a category, most used first, its name on the left and
// its count at the bar's end, under a scale of round numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CollectionModel.h"
#include "NameTable.h"

namespace sonafex::collection {

struct ChartRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
  friend bool operator==(const ChartRect&, const ChartRect&) = default;
};

/// One bar: a category number, or the sum of the rest ("Other", number 0).
struct ChartEntry {
  unsigned number;
  std::string label;  ///< UTF-8
  std::uint64_t count;
};

/// The bars of a collection's usage (patches per number 1 to 255 in any
/// slot): most used first, ties in number order; from the twelfth on, one
/// bar "Other" sums them. A number past the list is labelled "?N".
std::vector<ChartEntry> chartEntries(const std::array<std::uint64_t, 256>& usage, const NameTable& names,
                                     const TextConverter& converter);

/// The bars of the patches at rows, usage being their categoryUsageOf():
/// "Other" counts each patch once, however many of its numbers it holds.
std::vector<ChartEntry> chartEntriesOfRows(const CollectionModel& model, const std::vector<std::uint32_t>& rows,
                                           const std::array<std::uint64_t, 256>& usage);

inline constexpr std::size_t kChartBars = 12;
inline constexpr std::string_view kOtherBar = "Other";

struct ChartBar {
  ChartEntry entry;
  ChartRect bar;
  ChartRect label;  ///< left of the scale, text right-aligned in it
  ChartRect count;  ///< after the bar's end, text left-aligned
};

struct ChartTick {
  std::uint64_t value;
  int x;
  std::string label;
};

struct ChartLayout {
  ChartRect plot;  ///< where the bars may reach
  std::vector<ChartBar> bars;
  std::vector<ChartTick> ticks;  ///< labels drawn below the plot, lines across it
  int tickLabelTop = 0;
};

/// The chart for a drawing area of width by height pixels, with lineHeight
/// pixels a line of text, and the widest bar's name and count as drawn
/// (widestLabel, widestCount pixels): the names get the room they need while
/// the bars keep a quarter of the width, and at least three lines' height.
ChartLayout layoutChart(const std::vector<ChartEntry>& entries, int width, int height, int lineHeight,
                        int widestLabel, int widestCount);

/// The bar at a point (its label counts as part of it), if any.
std::optional<std::size_t> barAt(const ChartLayout& layout, int x, int y);

/// "NAME: COUNT" for each bar, most used first, one a line: the chart's
/// accessible description.
std::string chartDescription(const std::vector<ChartEntry>& entries);

}  // namespace sonafex::collection
