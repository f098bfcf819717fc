// Which patches share a sound: bytes 10 to 247 of their records equal, byte
// for byte. Each sound is kept as a hash and the place of its first patch;
// the bytes themselves are read back (and then kept) only when another patch
// with the same hash needs comparing, so a collection of 640,000 patches
// costs a few dozen bytes a sound.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "LibraryScan.h"

namespace sonafex {

class SoundTable {
 public:
  static constexpr std::uint32_t kPending = UINT32_MAX;

  struct Place {
    std::uint32_t library;
    std::uint32_t record;  ///< 0-based
  };
  /// The records of the library being read that are still in memory.
  struct Block {
    std::uint32_t library;
    std::uint32_t firstRecord;
    std::uint32_t records;
    const char* bytes;
  };
  /// The path of a library by its index.
  using PathOf = std::function<std::string(std::uint32_t library)>;

  explicit SoundTable(PathOf pathOf) : pathOf_(std::move(pathOf)) {}

  /// The sound of the record at place, which lies in block. kPending when
  /// telling needs a record of block's library that is no longer in memory
  /// (that file may not open twice on Windows): call resolve() for it once
  /// the library is closed, in the order the records came.
  std::uint32_t identify(const char* record, Place place, const Block& block);
  /// identify() for a record whose library is closed.
  std::uint32_t resolve(const char* record, Place place);

  /// The sound of a record that lives in no library file (copied patches):
  /// its bytes are kept, since they cannot be read back.
  std::uint32_t identifyKept(const char* record);
  /// A patch with the sound came (delta 1) or went (-1).
  void join(std::uint32_t sound, int delta) { members_[sound] = static_cast<std::uint32_t>(members_[sound] + delta); }
  /// Keeps in memory the bytes of every sound first met in library, before
  /// that file is written anew; read(record, sound bytes) gives them, false
  /// when it cannot. Sounds before from are not looked at.
  void keepBytesOf(std::uint32_t library, const std::function<bool(std::uint32_t record, char* sound)>& read,
                   std::size_t from = 0);

  std::size_t size() const { return sounds_.size(); }
  /// How many patches have the sound, itself included.
  std::uint32_t members(std::uint32_t sound) const { return members_[sound]; }
  /// Every sound's members, by sound.
  const std::vector<std::uint32_t>& memberCounts() const { return members_; }

 private:
  using Bytes = std::array<char, kSoundSize>;
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct Sound {
    Place first;
    std::uint32_t nextSameHash = kNone;
    std::uint32_t cached = kNone;  ///< index into cache_, once read
    bool unreadable = false;       ///< its first patch could not be read back
  };

  std::uint32_t find(const char* sound, std::uint64_t hash, Place place, const Block* block, bool keep = false);
  /// The bytes of sound s, from block or the disk; nullptr when unreadable,
  /// or (pending set) when they lie in block's library outside block.
  const Bytes* bytesOf(std::uint32_t s, const Block* block, bool& pending);
  std::uint32_t add(Place place, const char* sound, bool keep);

  PathOf pathOf_;
  std::vector<Sound> sounds_;
  std::vector<std::uint32_t> members_;
  std::vector<Bytes> cache_;
  std::unordered_map<std::uint64_t, std::uint32_t> firstByHash_;
};

}  // namespace sonafex
