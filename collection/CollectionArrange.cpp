/*
 * Edits which patches stand in which library and in what order: inserting, replacing, removing,
 * moving and shifting. Each edit does nothing while worker_ is set, then calls layOut() so that
 * flat_ can turn the given indices into ids, and checks every library it touches before changing
 * anything. It builds the complete new id list of each touched library and hands the lists to
 * arrange, which pairs them with the present ones and passes both to pushEdit as a single step.
 * members_ is only read here. Indices and ids count from 0, places in a library from 1.
 */
#include "CollectionModel.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "ContainerWalk.h"
#include "ImageSave.h"

namespace sonafex {

namespace {

std::string patchesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " patch." : " patches.");
}

}  // namespace

// after holds whole lists, not differences, and only for the libraries the step touches. The two
// places are pairs of library and patch number; shown and shownBefore are the patches that go with
// each side of the step.
void CollectionModel::arrange(Members after, std::vector<std::uint32_t> shown,
                              std::pair<std::uint32_t, std::uint32_t> placeAfter,
                              std::pair<std::uint32_t, std::uint32_t> placeBefore,
                              std::vector<std::uint32_t> shownBefore) {
  auto arrangement = std::make_shared<Arrangement>();
  bool same = true;
  for (const auto& [library, ids] : after) {
    arrangement->before.emplace_back(library, members_[library]);
    same = same && members_[library] == ids;
  }
  if (same) {
    // Nothing moves (patches put where they stand): no step of undo.
    showIds(shown, placeAfter);
    return;
  }
  // Which patches come and go with this step, told by one mark per patch.
  std::vector<std::uint8_t> mark(byId_.size(), 0);
  // Bit 1 means listed before, bit 2 listed after. A patch moved from one library to another gets
  // both, 3, and so counts neither as left nor as arrived; only 1 and 2 alone do.
  for (const auto& [library, ids] : arrangement->before)
    for (const std::uint32_t id : ids) mark[id] |= 1;
  for (const auto& [library, ids] : after)
    for (const std::uint32_t id : ids) mark[id] |= 2;
  for (const auto& [library, ids] : arrangement->before)
    for (const std::uint32_t id : ids)
      if (mark[id] == 1) arrangement->left.push_back(id);
  for (const auto& [library, ids] : after)
    for (const std::uint32_t id : ids)
      if (mark[id] == 2) arrangement->arrived.push_back(id);
  // Moved only now, because the comparison and the marks above still read after.
  arrangement->after = std::move(after);
  arrangement->shownAfter = std::move(shown);
  arrangement->shownBefore = std::move(shownBefore);
  arrangement->placeAfter = placeAfter;
  arrangement->placeBefore = placeBefore;
  pushEdit({0, 0, {}, {}, std::move(arrangement)});
}

// first may be one past the last patch, the place for adding at the end. With within set, all
// count patches from first on must exist: in a library of 5, first 4 with count 2 passes, with
// count 3 it does not.
void CollectionModel::checkPlace(std::uint32_t library, std::uint64_t first, std::uint64_t count,
                                 bool within) const {
  const std::uint64_t held = members_[library].size();
  const std::string shown = "\"" + libraries_[library].shown + "\"";
  if (first < 1 || first > held + 1 || (within && first + count > held + 1)) {
    // The message names the first number that does not exist: for first 4 and count 3 in a library
    // of 5 that is 6, not 4.
    const std::uint64_t missing = first < 1 ? 0 : within ? std::max(first, held + 1) : first;
    throw ArrangeError("The library " + shown + " has no patch " + std::to_string(missing) + "; it holds " +
                       patchesText(held));
  }
}

// Nothing is ever written into an archive, so nothing may arrive in or leave
// a library inside one.
void CollectionModel::checkWritable(std::uint32_t library) const {
  if (!readOnly(library)) return;
  const std::string& path = libraries_[library].path;
  // The first refusal that has a text for this path is used, and the general sentence only when
  // neither does.
  throw ArrangeError(archiveWriteRefusal(path)
                         .value_or(containerEditRefusal(path).value_or("It lies inside a disk image or an archive.")));
}

// Copied records become patches of their own, not yet in any library.
std::vector<std::uint32_t> CollectionModel::keep(const CopiedPatches& copied, std::uint32_t library) {
  // The id of a patch is its position in byId_, origins_ and indexOf_ alike, so the three must
  // grow together, one entry each per record. When room runs out it grows by at least an eighth:
  // 8000 patches and 10 copied ones reserve 9000.
  std::vector<std::uint32_t> ids;
  // The table of every patch is held to the size the scan read; doubling it
  // for the first paste would hold three times its size while it moves.
  if (byId_.size() + copied.count() > byId_.capacity())
    byId_.reserve(byId_.size() + std::max<std::size_t>(copied.count(), byId_.size() / 8));
  origins_.reserve(byId_.capacity());
  indexOf_.reserve(byId_.capacity());
  for (std::size_t k = 0; k < copied.count(); ++k) {
    const char* record = copied.record(k);
    Patch patch;
    patch.library = library;
    // Numbers in a library start at 1, so 0 marks a patch that has no place yet, as kNone in
    // indexOf_ does below.
    patch.number = 0;
    std::memcpy(patch.name.data(), record, kLibraryNameSize);
    std::memcpy(patch.categories.data(), record + kLibrarySemanticsOffset, kSemanticsPerPatch);
    patch.sound = sounds_->identifyKept(record);
    sounds_->join(patch.sound, -1);  // it joins when it arrives
    const auto id = static_cast<std::uint32_t>(byId_.size());
    // The position of the record in kept_ is worked out before the append; afterwards it would be
    // one too high. kNone stands where a library would be, since the record comes from kept_.
    origins_.push_back({kNone, static_cast<std::uint32_t>(kept_.size() / kLibraryRecordSize)});
    kept_.append(record, kLibraryRecordSize);
    byId_.push_back(patch);
    indexOf_.push_back(kNone);
    ids.push_back(id);
  }
  return ids;
}

// Works without calling layOut(), and looks indices up through idAt rather than in flat_ as the
// edits do.
CopiedPatches CollectionModel::copyPatches(const std::vector<std::uint32_t>& indices) const {
  std::vector<std::uint32_t> ids;
  ids.reserve(indices.size());
  for (const std::uint32_t index : indices) ids.push_back(idAt(index));
  return {recordsOf(ids)};
}

// The checks come before keep, which appends to the patch tables: a refusal after it would leave
// records there that belong to no library. before may be one past the end, which appends.
void CollectionModel::insertPatches(std::uint32_t library, std::uint32_t before, const CopiedPatches& copied) {
  if (worker_ || copied.empty()) return;
  layOut();
  checkWritable(library);
  checkPlace(library, before, 0, false);
  const std::vector<std::uint32_t> added = keep(copied, library);
  std::vector<std::uint32_t> ids = members_[library];
  ids.insert(ids.begin() + (before - 1), added.begin(), added.end());
  arrange({{library, std::move(ids)}}, added, {library, before}, {library, before}, {});
}

void CollectionModel::replacePatches(std::uint32_t library, std::uint32_t first, const CopiedPatches& copied) {
  if (worker_ || copied.empty()) return;
  layOut();
  checkWritable(library);
  checkPlace(library, first, copied.count(), true);
  const std::vector<std::uint32_t> added = keep(copied, library);
  std::vector<std::uint32_t> ids = members_[library];
  // Saved before the copy below overwrites them, to be the patches shown on the other side of the
  // step. checkPlace has made sure that the range lies within the list.
  const std::vector<std::uint32_t> replaced(ids.begin() + (first - 1), ids.begin() + (first - 1 + added.size()));
  std::copy(added.begin(), added.end(), ids.begin() + (first - 1));
  arrange({{library, std::move(ids)}}, added, {library, first}, {library, first}, replaced);
}

void CollectionModel::removePatches(const std::vector<std::uint32_t>& indices) {
  if (worker_ || indices.empty()) return;
  layOut();
  // All libraries are checked before the first list is built, so one read-only library refuses the
  // whole removal.
  for (const std::uint32_t index : indices) checkWritable(patch(index).library);
  std::map<std::uint32_t, std::vector<std::uint32_t>> gone;
  std::vector<std::uint32_t> ids;
  for (const std::uint32_t index : indices) {
    const std::uint32_t id = flat_[index];
    gone[byId_[id].library].push_back(id);
    ids.push_back(id);
  }
  // The place is where the topmost removed patch stood, and it serves for both sides of the step.
  // After removing patch 5 of 5 it is one past the new end.
  const std::uint32_t first = *std::min_element(indices.begin(), indices.end());
  const std::pair<std::uint32_t, std::uint32_t> place{patch(first).library, patch(first).number};
  Members after;
  for (auto& [library, leaving] : gone) {
    // Sorted for the binary search below; ids keeps the order of the call.
    std::sort(leaving.begin(), leaving.end());
    std::vector<std::uint32_t> kept;
    for (const std::uint32_t id : members_[library])
      if (!std::binary_search(leaving.begin(), leaving.end(), id)) kept.push_back(id);
    after.emplace_back(library, std::move(kept));
  }
  arrange(std::move(after), {}, place, place, ids);
}

void CollectionModel::movePatches(const std::vector<std::uint32_t>& indices, std::uint32_t library,
                                  std::uint32_t before) {
  if (worker_ || indices.empty()) return;
  layOut();
  checkWritable(library);
  for (const std::uint32_t index : indices) checkWritable(patch(index).library);
  checkPlace(library, before, 0, false);
  std::vector<std::uint32_t> moving;
  std::vector<std::uint8_t> moved(byId_.size(), 0);
  for (const std::uint32_t index : indices) {
    const std::uint32_t id = flat_[index];
    // An index given twice moves its patch once. The patches land in the order of indices, not in
    // the order they stood in.
    if (moved[id]) continue;
    moved[id] = 1;
    moving.push_back(id);
  }
  // The patches land in front of the first patch from `before` on that stays.
  const std::vector<std::uint32_t>& target = members_[library];
  // The anchor is kept as an id because numbers shift once the moving patches are taken out.
  // Moving B and D of A B C D E to before 4 skips D, anchors on E, leaves A C E and gives A C B D
  // E, landing at number 3. Without an anchor they go to the end.
  std::uint32_t anchor = kNone;
  for (std::size_t k = before - 1; k < target.size() && anchor == kNone; ++k)
    if (!moved[target[k]]) anchor = target[k];
  std::map<std::uint32_t, std::vector<std::uint32_t>> lists;
  // Naming a key creates its empty list. The target needs one even if no moving patch comes from
  // it.
  lists[library];
  for (const std::uint32_t id : moving) lists[byId_[id].library];
  for (auto& [touched, ids] : lists)
    for (const std::uint32_t id : members_[touched])
      if (!moved[id]) ids.push_back(id);
  std::vector<std::uint32_t>& into = lists[library];
  const auto at = anchor == kNone ? into.end() : std::find(into.begin(), into.end(), anchor);
  // Computed before the insert, which invalidates the iterator.
  const auto landed = static_cast<std::uint32_t>(at - into.begin());
  into.insert(at, moving.begin(), moving.end());
  const Patch& first = patch(indices.front());
  Members after(lists.begin(), lists.end());
  arrange(std::move(after), moving, {library, landed + 1}, {first.library, first.number}, moving);
}

// Only the sign of by counts: a call moves the chosen patches one step at most, each within its
// own library.
void CollectionModel::shiftPatches(const std::vector<std::uint32_t>& indices, int by) {
  if (worker_ || indices.empty() || by == 0) return;
  layOut();
  for (const std::uint32_t index : indices) checkWritable(patch(index).library);
  std::vector<std::uint8_t> chosen(byId_.size(), 0);
  std::map<std::uint32_t, std::vector<std::uint32_t>> lists;
  std::vector<std::uint32_t> ids;
  for (const std::uint32_t index : indices) {
    const std::uint32_t id = flat_[index];
    chosen[id] = 1;
    ids.push_back(id);
    lists[byId_[id].library];
  }
  for (auto& [library, list] : lists) {
    list = members_[library];
    // Each chosen patch steps over the neighbour on its side when that one is
    // not chosen; a run packed against the edge has nowhere to go.
    if (by < 0) {
      // Walking away from the edge they move towards keeps a run together: with b and c chosen, A
      // b c D becomes b A c D and then b c A D. The opposite direction would carry one patch along
      // through the whole list.
      for (std::size_t k = 1; k < list.size(); ++k)
        if (chosen[list[k]] && !chosen[list[k - 1]]) std::swap(list[k], list[k - 1]);
    } else {
      // The test compares before it decrements, so k runs from the last position down to 1, and
      // lists of no or one patch are left alone.
      for (std::size_t k = list.size(); k-- > 1;)
        if (chosen[list[k - 1]] && !chosen[list[k]]) std::swap(list[k], list[k - 1]);
    }
  }
  const Patch& first = patch(*std::min_element(indices.begin(), indices.end()));
  const std::pair<std::uint32_t, std::uint32_t> place{first.library, first.number};
  arrange(Members(lists.begin(), lists.end()), ids, place, place, ids);
}

}  // namespace sonafex
