/*
 * Applies, undoes and redoes edits held in memory, and tells which libraries then differ from
 * disk. A rename or category change becomes an Edit that pushEdit() appends and apply() carries
 * out; undo() and redo() move done_ over the same list and apply the edit again in the direction
 * asked. A structural edit swaps whole lists of ids in members_, from which relayout() derives
 * numbers, indices and the sorted order. Ids stay fixed, while indices hold only until the next
 * arrangement.
 */
#include "CollectionModel.h"

#include <algorithm>
#include <set>

#include "ContainerWalk.h"
#include "FreshMemory.h"
#include "ImageSave.h"

namespace sonafex {

// A note in originals_ is not yet a change: a patch renamed from A to B and back to A keeps its
// note, but its bytes match again.
bool CollectionModel::differs(std::uint32_t id) const {
  const auto original = originals_.find(id);
  if (original == originals_.end()) return false;
  return original->second.name != byId_[id].name || original->second.categories != byId_[id].categories;
}

// A removed patch has the index kNone and is not counted; its note stays, so an undo that brings
// it back counts it again.
void CollectionModel::recountChanged() {
  changedPatches_ = 0;
  for (const auto& [id, original] : originals_)
    if (indexOfId(id) != kNone && differs(id)) ++changedPatches_;
}

// In a library read as ids 0 and 1, the list {1, 0} has the right size, but id 1 at place 0 comes
// from record 1, so the library counts as arranged until the two are put back.
bool CollectionModel::arranged(std::uint32_t library) const {
  const std::vector<std::uint32_t>& ids = members_[library];
  if (ids.size() != diskRecords_[library]) return true;
  for (std::uint32_t k = 0; k < ids.size(); ++k)
    if (!(origins_[ids[k]] == Origin{library, k})) return true;
  return false;
}

void CollectionModel::layOut() {
  if (laidOut_) return;
  reuseFreedMemory();
  flat_.clear();
  indexOf_.clear();
  members_.clear();
  origins_.clear();
  layOutFrom(0, 0);
  laidOut_ = true;
}

// Libraries of 3 and 2 patches get the ids 0 to 2 and 3 to 4, and id 3 the origin {1, 0}. This
// holds only while each library's patches are still as read.
void CollectionModel::layOutFrom(std::uint32_t library, std::uint32_t id) {
  // Room for what the table of patches has room for, untouched until used.
  origins_.reserve(byId_.capacity());
  indexOf_.reserve(byId_.capacity());
  flat_.reserve(byId_.capacity());
  members_.resize(libraries_.size());
  origins_.resize(byId_.size());
  indexOf_.resize(byId_.size(), kNone);
  for (; library < libraries_.size(); ++library) {
    std::vector<std::uint32_t>& ids = members_[library];
    ids.resize(libraries_[library].patches);
    for (std::uint32_t k = 0; k < ids.size(); ++k, ++id) {
      ids[k] = id;
      origins_[id] = {library, k};
      indexOf_[id] = static_cast<std::uint32_t>(flat_.size());
      flat_.push_back(id);
    }
  }
}

// Numbers the patches of the touched libraries (all when none is named) and
// makes the indices and the view again.
void CollectionModel::relayout(const Members& touched) {
  layOut();
  const auto number = [&](std::uint32_t library) {
    const std::vector<std::uint32_t>& ids = members_[library];
    for (std::uint32_t k = 0; k < ids.size(); ++k) {
      byId_[ids[k]].library = library;
      byId_[ids[k]].number = k + 1;
    }
    libraries_[library].patches = static_cast<std::uint32_t>(ids.size());
    // The count moves only when the flag flips, so numbering a library again does not count it
    // twice.
    const bool now = arranged(library);
    if (now != arranged_[library]) {
      arranged_[library] = now;
      if (now)
        ++arrangedLibraries_;
      else
        --arrangedLibraries_;
    }
  };
  if (touched.empty())
    for (std::uint32_t library = 0; library < members_.size(); ++library) number(library);
  for (const auto& [library, ids] : touched) number(library);
  // The sorted order by patch, to be put in order again over the new indices.
  std::vector<std::uint32_t> previous;
  // order_ holds indices, which mean nothing once flat_ is rebuilt, so they are turned into ids
  // first.
  const bool keepOrder = !touched.empty() && sort_ && order_.size() == flat_.size();
  if (keepOrder) {
    previous.reserve(order_.size());
    for (const std::uint32_t index : order_) previous.push_back(flat_[index]);
  }
  flat_.clear();
  flat_.reserve(byId_.size());
  for (const std::vector<std::uint32_t>& ids : members_) flat_.insert(flat_.end(), ids.begin(), ids.end());
  indexOf_.assign(byId_.size(), kNone);
  for (std::uint32_t index = 0; index < flat_.size(); ++index) indexOf_[flat_[index]] = index;
  recountChanged();
  remakeOrder(keepOrder ? &previous : nullptr);
}

// Must follow relayout(), as it turns ids into present indices. Removed patches drop out; when
// none is left, place alone tells where the edit happened.
void CollectionModel::showIds(const std::vector<std::uint32_t>& ids, std::pair<std::uint32_t, std::uint32_t> place) {
  places_.patches.clear();
  for (const std::uint32_t id : ids)
    if (indexOfId(id) != kNone) places_.patches.push_back(indexOfId(id));
  std::sort(places_.patches.begin(), places_.patches.end());
  places_.library = place.first;
  places_.number = place.second;
}

void CollectionModel::apply(const Edit& edit, bool forward) {
  usageKnown_ = false;
  if (edit.arrangement) {
    applyArrangement(*edit.arrangement, forward);
    return;
  }
  // Without an original the patch is as on disk now (a saved edit, or one
  // edited back before a save, is undone or redone over the file's bytes).
  noteChange(edit.patch);
  Patch& patch = byId_[edit.patch];
  const PatchName& value = forward ? edit.after : edit.before;
  if (edit.slot < 0)
    patch.name = value;
  else
    patch.categories[static_cast<std::size_t>(edit.slot)] = static_cast<std::uint8_t>(value[0]);
  recountChanged();
  showIds({edit.patch}, {patch.library, patch.number});
}

// The tables must be laid out before this: a layOut() inside relayout() would rebuild members_ and
// lose the lists set here. Going back swaps arrived and left, so a sound joined with +1 going
// forward gets -1.
void CollectionModel::applyArrangement(const Arrangement& arrangement, bool forward) {
  const Members& lists = forward ? arrangement.after : arrangement.before;
  for (const auto& [library, ids] : lists) members_[library] = ids;
  for (const std::uint32_t id : forward ? arrangement.arrived : arrangement.left) sounds_->join(byId_[id].sound, 1);
  for (const std::uint32_t id : forward ? arrangement.left : arrangement.arrived) sounds_->join(byId_[id].sound, -1);
  relayout(lists);
  if (forward)
    showIds(arrangement.shownAfter, arrangement.placeAfter);
  else
    showIds(arrangement.shownBefore, arrangement.placeBefore);
}

// A new edit drops what could be redone: with 5 edits and 2 undone, done_ is 3, the list is cut to
// 3 and grows to 4, and done_ becomes 4.
void CollectionModel::pushEdit(Edit edit) {
  edits_.resize(done_);
  edits_.push_back(std::move(edit));
  apply(edits_.back(), true);
  ++done_;
}

// Must run before the bytes change. A patch already noted keeps its first note, so a later edit
// cannot replace the bytes it is compared with.
void CollectionModel::noteChange(std::uint32_t id) {
  if (!originals_.count(id)) originals_.emplace(id, Original{byId_[id].name, byId_[id].categories});
}

bool CollectionModel::readOnly(std::uint32_t library) const {
  const LibraryInfo& info = libraries_[library];
  if (!info.inContainer()) return false;
  return !imagesWritable_ || containerKindOfName(info.container) == ContainerKind::Archive;
}

std::optional<std::string> CollectionModel::editRefusal(std::size_t index) const {
  const std::uint32_t library = patch(index).library;
  if (!readOnly(library)) return std::nullopt;
  const std::string& path = libraries_[library].path;
  if (auto refusal = archiveWriteRefusal(path)) return refusal;
  return containerEditRefusal(path);
}

// No sentence back means not refused, not that something changed: an equal name pushes no edit,
// which leaves the redo list alone.
std::optional<std::string> CollectionModel::rename(std::size_t index, const PatchName& name) {
  if (auto refusal = editRefusal(index)) return refusal;
  const std::uint32_t id = idAt(index);
  if (byId_[id].name == name) return std::nullopt;
  noteChange(id);
  pushEdit({id, -1, byId_[id].name, name, nullptr});
  return std::nullopt;
}

std::optional<std::string> CollectionModel::setCategory(std::size_t index, unsigned slot, std::uint8_t number) {
  if (auto refusal = editRefusal(index)) return refusal;
  const std::uint32_t id = idAt(index);
  if (slot >= kSemanticsPerPatch || byId_[id].categories[slot] == number) return std::nullopt;
  noteChange(id);
  Edit edit{id, static_cast<int>(slot), {}, {}, nullptr};
  // The number travels in the first byte of a name; where char is signed, 200 is held as -56 and
  // apply() casts it back to 200.
  edit.before[0] = static_cast<char>(byId_[id].categories[slot]);
  edit.after[0] = static_cast<char>(number);
  pushEdit(edit);
  return std::nullopt;
}

// Needs canUndo(), as done_ would wrap below 0. It goes down first because done_ counts the
// applied edits, so the last of them is at done_ - 1.
std::size_t CollectionModel::undo() {
  --done_;
  apply(edits_[done_], false);
  return places_.patches.empty() ? std::min<std::size_t>(placeIndex(), patchCount()) : places_.patches.front();
}

std::size_t CollectionModel::redo() {
  apply(edits_[done_++], true);
  return places_.patches.empty() ? std::min<std::size_t>(placeIndex(), patchCount()) : places_.patches.front();
}

// With libraries of 3 and 2 patches, library 1 and number 2 give 3 + 2 - 1 = 4. One past a
// library's last patch gives the patch count, even when another library follows.
std::size_t CollectionModel::placeIndex() const {
  if (!laidOut_) {
    std::size_t first = 0;
    for (std::uint32_t library = 0; library < places_.library; ++library) first += libraries_[library].patches;
    const std::uint32_t held = places_.library < libraries_.size() ? libraries_[places_.library].patches : 0;
    return places_.number >= 1 && places_.number <= held ? first + places_.number - 1 : patchCount();
  }
  const std::vector<std::uint32_t>& ids = members_[places_.library];
  if (places_.number >= 1 && places_.number <= ids.size()) return indexOf_[ids[places_.number - 1]];
  return flat_.size();
}

bool CollectionModel::isChanged(std::size_t index, Column column) const {
  const std::uint32_t id = idAt(index);
  const Patch& patch = byId_[id];
  if (column == Column::Library || column == Column::Patch)
    return !(originOf(id) == Origin{patch.library, patch.number - 1});
  const auto original = originals_.find(id);
  if (original == originals_.end()) return false;
  if (column == Column::Name) return original->second.name != patch.name;
  if (column >= Column::Category1 && column <= Column::Category8) {
    const auto slot = static_cast<std::size_t>(static_cast<int>(column) - static_cast<int>(Column::Category1));
    return original->second.categories[slot] != patch.categories[slot];
  }
  return false;
}

// Patches with changed bytes add the library that holds them now, which need not be the one they
// were read from.
std::vector<std::uint32_t> CollectionModel::modifiedLibraries() const {
  std::vector<bool> modified = arranged_;
  for (const auto& [id, original] : originals_)
    if (indexOfId(id) != kNone && differs(id)) modified[byId_[id].library] = true;
  std::vector<std::uint32_t> libraries;
  for (std::uint32_t library = 0; library < modified.size(); ++library)
    if (modified[library]) libraries.push_back(library);
  return libraries;
}

}  // namespace sonafex
