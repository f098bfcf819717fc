/*
 * Turns usage counts per category number into a horizontal bar chart, with positions in whole
 * pixels and no drawing done here. The counts become sorted entries, the smallest folded into one
 * closing entry with number 0, and the layout then places label, bar, count and ticks for each.
 * Hit testing reads the finished layout, while the text form needs only the entries. Nothing is
 * kept between calls.
 */
#include "ChartLayout.h"

#include <algorithm>

namespace sonafex::collection {

std::vector<ChartEntry> chartEntries(const std::array<std::uint64_t, 256>& usage, const NameTable& names,
                                     const TextConverter& converter) {
  std::vector<ChartEntry> used;
  // Slot 0 of usage is skipped, which leaves number 0 free to mark the closing entry.
  for (unsigned number = 1; number < 256; ++number) {
    if (usage[number] == 0) continue;
    std::string label = names.shown(number, converter);
    if (label.empty()) label = std::to_string(number);  // no name list: the number is its name
    used.push_back({number, std::move(label), usage[number]});
  }
  // Stable, so equal counts stay in number order and the chart does not shuffle between calls.
  std::stable_sort(used.begin(), used.end(),
                   [](const ChartEntry& a, const ChartEntry& b) { return a.count > b.count; });
  if (used.size() > kChartBars - 1) {
    std::uint64_t rest = 0;
    for (std::size_t k = kChartBars - 1; k < used.size(); ++k) rest += used[k].count;
    used.resize(kChartBars - 1);
    used.push_back({0, std::string(kOtherBar), rest});
  }
  return used;
}

// Folding adds counts up, so a patch holding two of the folded categories would count twice; the
// model is asked for the closing entry's count instead.
std::vector<ChartEntry> chartEntriesOfRows(const CollectionModel& model, const std::vector<std::uint32_t>& rows,
                                           const std::array<std::uint64_t, 256>& usage) {
  std::vector<ChartEntry> entries = chartEntries(usage, model.nameTable(), model.converter());
  if (!entries.empty() && entries.back().number == 0) {
    CategorySet others;
    // Used categories less the charted ones leaves exactly those that were folded.
    for (unsigned number = 1; number < 256; ++number) others.set(number, usage[number] > 0);
    for (const ChartEntry& entry : entries)
      if (entry.number != 0) others.reset(entry.number);
    entries.back().count = model.patchesHoldingAny(rows, others);
  }
  return entries;
}

namespace {

// 1, 2 or 5 times a power of ten: the step that gives at most `most` steps.
std::uint64_t roundStep(std::uint64_t largest, int most) {
  std::uint64_t power = 1;
  for (;;) {
    for (const std::uint64_t factor : {1, 2, 5}) {
      const std::uint64_t step = factor * power;
      // Division rounded up: for 37 and at most 5 steps, 1, 2 and 5 give 37, 19 and 8, so 10 is
      // returned with 4.
      if ((largest + step - 1) / step <= static_cast<std::uint64_t>(most)) return step;
    }
    power *= 10;
  }
}

}  // namespace

// lineHeight must be positive: it is a divisor below and keeps the clamp's upper bound above its
// lower.
ChartLayout layoutChart(const std::vector<ChartEntry>& entries, int width, int height, int lineHeight,
                        int widestLabel, int widestCount) {
  ChartLayout layout;
  const int margin = std::max(2, lineHeight / 3);
  const int countWidth = std::max(1, widestCount);
  // A name is cut only when the chart has no room for it: the bars keep a
  // quarter of the width, and a narrow chart still gives the names a few letters.
  const int plotLeast = std::max(3 * lineHeight, width / 4);
  const int room = std::max(2 * lineHeight, width - 4 * margin - countWidth - plotLeast);
  const int labelWidth = std::clamp(widestLabel, 1, room);
  layout.plot.left = margin + labelWidth + margin;
  layout.plot.top = margin;
  layout.plot.width = std::max(1, width - layout.plot.left - countWidth - margin);
  layout.plot.height = std::max(1, height - 2 * margin - lineHeight);
  layout.tickLabelTop = layout.plot.top + layout.plot.height + margin / 2;
  if (entries.empty()) return layout;

  std::uint64_t largest = 0;
  for (const ChartEntry& entry : entries) largest = std::max(largest, entry.count);
  const int steps = std::max(1, std::min(5, layout.plot.width / (3 * lineHeight)));
  const std::uint64_t step = roundStep(largest, steps);
  // The scale ends on a whole step, 40 for 37 in tens, so the last tick falls on the plot's right
  // edge.
  const std::uint64_t top = (largest + step - 1) / step * step;
  const auto xOf = [&](std::uint64_t value) {
    return layout.plot.left +
           static_cast<int>(static_cast<double>(value) / static_cast<double>(top) * layout.plot.width);
  };
  for (std::uint64_t value = 0; value <= top; value += step)
    layout.ticks.push_back({value, xOf(value), std::to_string(value)});

  const int slot = layout.plot.height / static_cast<int>(entries.size());
  // A slot of 20 leaves a gap of 4 and a bar of 16; with more entries than pixels, bars stay 1
  // high and overlap.
  const int barHeight = std::max(1, std::min(slot - std::max(1, slot / 5), 2 * lineHeight));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    ChartBar bar;
    bar.entry = entries[k];
    // A pixel row, unlike the outer top, which xOf goes on using as the scale's end.
    const int top = layout.plot.top + static_cast<int>(k) * slot + (slot - barHeight) / 2;
    bar.bar = {layout.plot.left, top, std::max(1, xOf(entries[k].count) - layout.plot.left), barHeight};
    bar.label = {margin, top, labelWidth, barHeight};
    bar.count = {bar.bar.left + bar.bar.width + margin, top, countWidth, barHeight};
    layout.bars.push_back(std::move(bar));
  }
  return layout;
}

std::optional<std::size_t> barAt(const ChartLayout& layout, int x, int y) {
  for (std::size_t k = 0; k < layout.bars.size(); ++k) {
    const ChartBar& bar = layout.bars[k];
    // The row runs from label to count, so a bar one pixel long is still easy to hit.
    const ChartRect row{bar.label.left, bar.bar.top, bar.count.left + bar.count.width - bar.label.left, bar.bar.height};
    if (row.contains(x, y)) return k;
  }
  return std::nullopt;
}

std::string chartDescription(const std::vector<ChartEntry>& entries) {
  std::string text;
  for (const ChartEntry& entry : entries) {
    if (!text.empty()) text += '\n';
    text += entry.label + ": " + std::to_string(entry.count);
  }
  return text;
}

}  // namespace sonafex::collection
