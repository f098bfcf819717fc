/*
 * Gives patches with byte-identical sound the same number, an index into sounds_. A hash leads to
 * a chain of sounds, and find() compares real bytes along it before it counts a match or adds a
 * sound. To save memory, a sound under a new hash can be held by its place alone; bytesOf() then
 * fetches its bytes, from the caller's block or the library, when another patch has that hash.
 */
#include "SoundTable.h"

#include <cstring>
#include <string_view>

#include "ContainerWalk.h"
#include "Failures.h"

namespace sonafex {

namespace {

// Equal hashes only suggest equal sounds, which is why find() compares bytes as well.
std::uint64_t hashOf(const char* sound) {
  return std::hash<std::string_view>()(std::string_view(sound, kSoundSize));
}

}  // namespace

std::uint32_t SoundTable::identify(const char* record, Place place, const Block& block) {
  const char* sound = record + kSoundOffset;
  return find(sound, hashOf(sound), place, &block);
}

// With no block given, bytesOf() reads an uncached sound from its library instead of reporting it
// pending.
std::uint32_t SoundTable::resolve(const char* record, Place place) {
  const char* sound = record + kSoundOffset;
  return find(sound, hashOf(sound), place, nullptr);
}

std::uint32_t SoundTable::identifyKept(const char* record) {
  const char* sound = record + kSoundOffset;
  // There is no library to read back from, so the bytes are kept at once and the kNone place is
  // never looked up.
  return find(sound, hashOf(sound), {kNone, 0}, nullptr, true);
}

// Caches the bytes of sounds first seen in this library, from index from onwards, so later
// comparisons need not read it. A failed read marks the sound unreadable, and it then matches
// nothing.
void SoundTable::keepBytesOf(std::uint32_t library,
                             const std::function<bool(std::uint32_t record, char* sound)>& read, std::size_t from) {
  for (std::size_t s = from; s < sounds_.size(); ++s) {
    Sound& known = sounds_[s];
    if (known.first.library != library || known.cached != kNone || known.unreadable) continue;
    Bytes bytes;
    if (!read(known.first.record, bytes.data())) {
      known.unreadable = true;
      continue;
    }
    known.cached = static_cast<std::uint32_t>(cache_.size());
    cache_.push_back(bytes);
  }
}

std::uint32_t SoundTable::find(const char* sound, std::uint64_t hash, Place place, const Block* block, bool keep) {
  const auto head = firstByHash_.find(hash);
  if (head == firstByHash_.end()) {
    const std::uint32_t added = add(place, sound, keep);
    firstByHash_.emplace(hash, added);
    return added;
  }
  std::uint32_t last = kNone;
  for (std::uint32_t s = head->second; s != kNone; s = sounds_[s].nextSameHash) {
    last = s;
    bool pending = false;
    const Bytes* bytes = bytesOf(s, block, pending);
    // Returned before a sound is added or a member counted, so the same record can be passed to
    // resolve() later.
    if (pending) return kPending;
    if (bytes != nullptr && std::memcmp(bytes->data(), sound, kSoundSize) == 0) {
      ++members_[s];
      return s;
    }
  }
  // Same hash, other bytes: a sound of its own, kept in memory since the
  // next patch with this hash is compared with it too.
  const std::uint32_t added = add(place, sound, true);
  // The loop ran to the chain's end without a match, so last is its tail.
  sounds_[last].nextSameHash = added;
  return added;
}

const SoundTable::Bytes* SoundTable::bytesOf(std::uint32_t s, const Block* block, bool& pending) {
  Sound& known = sounds_[s];
  if (known.cached != kNone) return &cache_[known.cached];
  if (known.unreadable) return nullptr;
  Bytes bytes;
  if (block != nullptr && known.first.library == block->library) {
    // The block may hold only part of the library: with firstRecord 256 and 256 records, record
    // 300 lies 44 * 256 = 11264 bytes in, while record 10 is pending.
    if (known.first.record < block->firstRecord || known.first.record >= block->firstRecord + block->records) {
      pending = true;
      return nullptr;
    }
    const std::size_t at = static_cast<std::size_t>(known.first.record - block->firstRecord) * kLibraryRecordSize;
    std::memcpy(bytes.data(), block->bytes + at + kSoundOffset, kSoundSize);
  } else {
    try {
      const std::uint64_t offset = std::uint64_t{known.first.record} * kLibraryRecordSize + kSoundOffset;
      if (readLibraryAt(pathOf_(known.first.library), bytes.data(), kSoundSize, offset) != kSoundSize)
        known.unreadable = true;
    } catch (const Failure&) {
      // Gone or changed since it was read: no patch can be shown to share it.
      known.unreadable = true;
    } catch (const ContainerError&) {
      known.unreadable = true;
    }
    if (known.unreadable) return nullptr;
  }
  known.cached = static_cast<std::uint32_t>(cache_.size());
  cache_.push_back(bytes);
  return &cache_.back();
}

std::uint32_t SoundTable::add(Place place, const char* sound, bool keep) {
  Sound added;
  added.first = place;
  if (keep) {
    added.cached = static_cast<std::uint32_t>(cache_.size());
    Bytes bytes;
    std::memcpy(bytes.data(), sound, kSoundSize);
    cache_.push_back(bytes);
  }
  // sounds_ and members_ grow together, so one index serves both; the new patch is the first
  // member.
  sounds_.push_back(added);
  members_.push_back(1);
  return static_cast<std::uint32_t>(sounds_.size() - 1);
}

}  // namespace sonafex
