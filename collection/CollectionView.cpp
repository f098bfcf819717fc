/*
 * Turns the collection's patches into the rows a window shows. A sort fills order_ with the index
 * of every patch, and refreshView then copies into rows_ those that pass the filter, so a new
 * filter costs no new sort. Changing the charset or the sort goes through remakeOrder, which ends
 * in refreshView; refreshView calls back only when order_ no longer has one entry per patch. The
 * rest answers questions about twins and category use from the same patches.
 */
#include "CollectionModel.h"

#include <algorithm>
#include <functional>

namespace sonafex {

// The count includes the patch itself, so it is 0 or at least 2. Until sounds_ exists the counts
// gathered during the scan serve, and a sound they don't reach yet counts as having one member.
std::uint32_t CollectionModel::twinCount(std::size_t index) const {
  const std::uint32_t sound = patch(index).sound;
  const std::uint32_t members =
      sounds_ ? sounds_->members(sound) : sound < membersDuringScan_.size() ? membersDuringScan_[sound] : 1;
  return members > 1 ? members : 0;
}

// Groups stand in the order of their first patch, and indexes ascend within each. Sounds 5, 8, 5,
// 8 give {0, 2} and {1, 3}.
std::vector<std::vector<std::uint32_t>> CollectionModel::twinGroups() const {
  std::vector<std::vector<std::uint32_t>> groups;
  std::unordered_map<std::uint32_t, std::size_t> groupOfSound;
  for (std::uint32_t index = 0; index < patchCount(); ++index) {
    if (twinCount(index) == 0) continue;
    // The size is taken before the group is added, so it is the new group's own position; for a
    // sound already met, emplace changes nothing and at leads to its group.
    const auto [at, added] = groupOfSound.emplace(patch(index).sound, groups.size());
    if (added) groups.emplace_back();
    groups[at->second].push_back(index);
  }
  return groups;
}

// Counted on the first call and kept. Whatever changes a patch's categories must clear
// usageKnown_, or the old counts are returned.
std::array<std::uint64_t, 256> CollectionModel::categoryUsage() const {
  if (!usageKnown_) {
    usage_ = {};
    for (std::size_t index = 0; index < patchCount(); ++index) countCategories(patch(index).categories, usage_);
    usageKnown_ = true;
  }
  return usage_;
}

std::string CollectionModel::cellText(std::size_t index, Column column) const {
  const Patch& patch = this->patch(index);
  switch (column) {
    case Column::Library:
      return libraries_[patch.library].shown;
    case Column::Patch:
      return std::to_string(patch.number);
    case Column::Name:
      return converter_.utf8Text(std::string_view(patch.name.data(), patch.name.size()));
    case Column::Twins: {
      const std::uint32_t twins = twinCount(index);
      return twins > 0 ? std::to_string(twins) : std::string();
    }
    default: {
      // Every column without a case of its own lands here and is taken as a category slot, so the
      // category columns must follow one another from Category1, and a new column of another kind
      // needs its own case.
      const unsigned number = patch.categories[static_cast<int>(column) - static_cast<int>(Column::Category1)];
      // Without a name list the numbers are all there is to show.
      if (names_.state(number) == NameTable::State::NoList) return std::to_string(number);
      return names_.shown(number, converter_);
    }
  }
}

void CollectionModel::setCharset(Charset charset) {
  charset_ = charset;
  converter_ = TextConverter(charset);
  // A sort by name or category and the filter's match read characters,
  // which were the old charset's.
  remakeOrder();
}

// The filter has no part in order_, so only the rows are made again.
void CollectionModel::setFilter(ViewFilter filter) {
  filter_ = std::move(filter);
  refreshView();
}

void CollectionModel::sortBy(Column column, bool descending) {
  sort_ = std::make_pair(column, descending);
  remakeOrder();
}

void CollectionModel::clearSort() {
  sort_.reset();
  remakeOrder();
}

// Starts from collection order, which is also the result when no sort is set. previous, if given,
// holds patch ids and not indexes, listed in the order of the same sort before the patches
// changed.
void CollectionModel::remakeOrder(const std::vector<std::uint32_t>* previous) {
  order_.resize(patchCount());
  for (std::uint32_t index = 0; index < order_.size(); ++index) order_[index] = index;
  if (sort_) {
    const Column column = sort_->first;
    const bool descending = sort_->second;
    // Each compared value is made once per library, number or byte, not per
    // comparison, so 640,000 rows sort in a fraction of a second.
    std::vector<std::uint32_t> rank;
    // Gives each text its place in case-folded order, with equal texts sharing the first one's
    // place: "Lead", "bass", "Bass" get 2, 0, 0. A text that is not valid UTF-8 stays empty and so
    // ranks first.
    const auto rankTexts = [&](std::size_t count, auto textOf) {
      std::vector<std::u32string> texts(count);
      for (std::size_t k = 0; k < count; ++k) {
        const auto decoded = decodeUtf8(textOf(k));
        if (decoded)
          for (const char32_t c : *decoded) texts[k] += foldCase(c);
      }
      std::vector<std::uint32_t> byText(count);
      for (std::uint32_t k = 0; k < count; ++k) byText[k] = k;
      std::stable_sort(byText.begin(), byText.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
      std::vector<std::uint32_t> ranks(count);
      for (std::uint32_t k = 0; k < count; ++k)
        ranks[byText[k]] = k > 0 && texts[byText[k]] == texts[byText[k - 1]] ? ranks[byText[k - 1]] : k;
      return ranks;
    };
    std::function<bool(std::uint32_t, std::uint32_t)> less;
    if (column == Column::Library) {
      rank = rankTexts(libraries_.size(), [&](std::size_t k) { return libraries_[k].shown; });
      less = [&](std::uint32_t a, std::uint32_t b) { return rank[patch(a).library] < rank[patch(b).library]; };
    } else if (column == Column::Patch) {
      less = [&](std::uint32_t a, std::uint32_t b) { return patch(a).number < patch(b).number; };
    } else if (column == Column::Name) {
      // Compares the folded characters at each position; the first difference decides, and names
      // equal throughout are ties.
      less = [&](std::uint32_t a, std::uint32_t b) {
        const PatchName& x = patch(a).name;
        const PatchName& y = patch(b).name;
        for (std::size_t k = 0; k < x.size(); ++k) {
          const char32_t cx = converter_.folded(static_cast<unsigned char>(x[k]));
          const char32_t cy = converter_.folded(static_cast<unsigned char>(y[k]));
          if (cx != cy) return cx < cy;
        }
        return false;
      };
    } else if (column == Column::Twins) {
      less = [&](std::uint32_t a, std::uint32_t b) { return twinCount(a) < twinCount(b); };
    } else {
      const int slot = static_cast<int>(column) - static_cast<int>(Column::Category1);
      if (names_.listRead()) {
        rank = rankTexts(256, [&](std::size_t k) { return names_.shown(static_cast<unsigned>(k), converter_); });
      } else {
        // With no list read the number is its own rank, which keeps 9 before 10; as text, 10 would
        // come first.
        rank.resize(256);
        for (std::uint32_t k = 0; k < 256; ++k) rank[k] = k;
      }
      // slot is copied because it belongs to this block, while less is called after the block has
      // ended.
      less = [&, slot](std::uint32_t a, std::uint32_t b) {
        return rank[patch(a).categories[slot]] < rank[patch(b).categories[slot]];
      };
    }
    // Descending swaps the arguments and does not reverse the result, so ties keep collection
    // order in both directions.
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return descending ? less(b, a) : less(a, b); };
    if (column == Column::Library) {
      // Each library's patches stand together in number order: the libraries
      // are sorted, not the patches.
      std::vector<std::uint32_t> first(libraries_.size() + 1, 0);
      // Running sums give each library's range of indexes: libraries of 2 and 3 patches make 0, 2,
      // 5, so the second owns 2 to 4. This needs a library's patches to be adjacent and the sums
      // to reach patchCount(); otherwise refreshView would find order_ the wrong size and call
      // back here without end.
      for (std::size_t library = 0; library < libraries_.size(); ++library)
        first[library + 1] = first[library] + libraries_[library].patches;
      std::vector<std::uint32_t> libraries(libraries_.size());
      for (std::uint32_t library = 0; library < libraries.size(); ++library) libraries[library] = library;
      std::stable_sort(libraries.begin(), libraries.end(), [&](std::uint32_t a, std::uint32_t b) {
        return descending ? rank[b] < rank[a] : rank[a] < rank[b];
      });
      order_.clear();
      for (const std::uint32_t library : libraries)
        for (std::uint32_t index = first[library]; index < first[library + 1]; ++index) order_.push_back(index);
    } else if (previous != nullptr && column != Column::Patch && column != Column::Twins) {
      // After an arrangement the patches keep their names and categories, so
      // the order as it was holds but for the patches that came and went,
      // and for ties, which follow the collection's new order: 640,000 rows
      // are put in order again in a few milliseconds instead of sorted.
      std::vector<std::uint8_t> held(byId_.size(), 0);
      std::vector<std::uint32_t> kept;
      kept.reserve(patchCount());
      // Ids that no longer have an index are dropped, and the others are translated to their
      // present index. Their sequence is still sorted, as the merge below requires.
      for (const std::uint32_t id : *previous) {
        if (indexOfId(id) == kNone) continue;
        held[id] = 1;
        kept.push_back(indexOfId(id));
      }
      std::vector<std::uint32_t> added;
      for (std::uint32_t index = 0; index < patchCount(); ++index)
        if (!held[idAt(index)]) added.push_back(index);
      std::stable_sort(added.begin(), added.end(), before);
      order_.clear();
      std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(order_), before);
      // In a sorted sequence, neighbours that before does not separate are equal, so each such run
      // is found and put in index order. This gives the same ties as the stable sort in the other
      // branch.
      for (std::size_t from = 0; from < order_.size();) {
        std::size_t to = from + 1;
        while (to < order_.size() && !before(order_[to - 1], order_[to])) ++to;
        if (to - from > 1) std::sort(order_.begin() + from, order_.begin() + to);
        from = to;
      }
    } else {
      std::stable_sort(order_.begin(), order_.end(), before);
    }
  }
  refreshView();
}

// Works on order_ as it stands. If patches came or went since it was made, remakeOrder rebuilds it
// first and comes back here, so this call has nothing left to do.
void CollectionModel::refreshView() {
  if (order_.size() != patchCount()) {
    remakeOrder();
    return;
  }
  // An empty text, or one that is not valid UTF-8, leaves this string empty, and names are then
  // not tested.
  std::u32string text;
  if (const auto decoded = decodeUtf8(filter_.nameText))
    for (const char32_t c : *decoded) text += foldCase(c);
  rows_.clear();
  for (const std::uint32_t index : order_) {
    const Patch& patch = this->patch(index);
    if (filter_.library && patch.library != *filter_.library) continue;
    if (filter_.twinsOnly && twinCount(index) == 0) continue;
    bool keep = true;
    // Each set must be met by at least one of the patch's slots, and different slots may meet
    // different sets. With no sets, every patch passes.
    for (const CategorySet& meant : filter_.categories) {
      bool found = false;
      for (const std::uint8_t number : patch.categories) found = found || meant.test(number);
      keep = keep && found;
    }
    if (!keep) continue;
    if (!text.empty()) {
      // The whole fixed-size name is searched, folded like the text, so a match may begin anywhere
      // in it.
      std::array<char32_t, kLibraryNameSize> name;
      for (std::size_t k = 0; k < name.size(); ++k)
        name[k] = converter_.folded(static_cast<unsigned char>(patch.name[k]));
      if (std::search(name.begin(), name.end(), text.begin(), text.end()) == name.end()) continue;
    }
    rows_.push_back(index);
  }
  // A library by itself is shown as the bank the synthesizer gets.
  if (filter_.library && !sort_)
    std::stable_sort(rows_.begin(), rows_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return this->patch(a).number < this->patch(b).number; });
  if (filter_.twinsOnly) {
    // Each group where its first row stands in the chosen order.
    std::unordered_map<std::uint32_t, std::size_t> firstRow;
    // emplace keeps the first row of each sound. Rows with sounds 7, 3, 7 give 7 place 0 and 3
    // place 1, so the stable sort yields 7, 7, 3 and leaves the order within a group alone.
    for (std::size_t row = 0; row < rows_.size(); ++row) firstRow.emplace(patch(rows_[row]).sound, row);
    std::stable_sort(rows_.begin(), rows_.end(), [&](std::uint32_t a, std::uint32_t b) {
      return firstRow[patch(a).sound] < firstRow[patch(b).sound];
    });
  }
}

// Eight slots a patch rather than 255 numbers: the windows count every shown
// patch after each edit.
void CollectionModel::countCategories(const PatchCategories& categories, std::array<std::uint64_t, 256>& usage) {
  // Zero marks an unused slot. It is counted only when all slots are zero, and then once, so
  // usage[0] is the number of patches without a category.
  bool none = true;
  for (std::size_t slot = 0; slot < categories.size(); ++slot) {
    const std::uint8_t number = categories[slot];
    if (number == 0) continue;
    none = false;
    // Looks only at the slots before this one, so a number repeated in a patch counts once: 5, 0,
    // 5 adds one to usage[5].
    if (std::find(categories.begin(), categories.begin() + slot, number) == categories.begin() + slot) ++usage[number];
  }
  if (none) ++usage[0];
}

std::array<std::uint64_t, 256> CollectionModel::categoryUsageOf(const std::vector<std::uint32_t>& rows) const {
  std::array<std::uint64_t, 256> usage{};
  for (const std::uint32_t index : rows) countCategories(patch(index).categories, usage);
  return usage;
}

// A patch counts once however many of its slots match, which adding up the figures of
// categoryUsageOf would not give.
std::uint64_t CollectionModel::patchesHoldingAny(const std::vector<std::uint32_t>& rows,
                                                 const CategorySet& numbers) const {
  std::uint64_t holding = 0;
  for (const std::uint32_t index : rows) {
    const PatchCategories& categories = patch(index).categories;
    if (std::any_of(categories.begin(), categories.end(), [&](std::uint8_t number) { return numbers.test(number); }))
      ++holding;
  }
  return holding;
}

}  // namespace sonafex
