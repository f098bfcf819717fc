/*
 * Reads, replaces and creates files inside a FAT disk by changing three things in step: the data
 * clusters, the 32-byte folder entry and the link table. Both constructors parse the layout and
 * run checkWhole, which loads the links into fat_; later chain walks have no loop guard and rest
 * on that check. A change finds its path folder by folder, adjusts the chain in fat_, writes data
 * and entry through put, and ends with storeFat, which copies fat_ to the disk. Checks of name,
 * slot and room come before the first put. Only get and put deal with how the disk is held.
 */
#include "Fat12Writer.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>

#include "LittleEndian.h"

namespace sonafex {

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr unsigned char kDeleted = 0xE5;
constexpr unsigned kReadOnly = 0x01;  // in a folder entry's attributes
// What the writer holds of a disk read where it lies, and what it hands on:
// the smallest sector any disk has, so a change costs what it touches.
constexpr std::uint64_t kBlock = 512;

// The step through unsigned char matters where char is signed: 0xE5 would otherwise widen to
// 0xFFFFFFE5 and not match kDeleted.
unsigned byteOf(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// Changes a to z alone and takes no account of the locale, so bytes above 0x7F pass through as
// they are.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// The lengths are compared first, which also keeps std::equal from running past the end of b.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

// Empty parts are dropped, so leading, doubled and trailing slashes do not count: "/A//B/" gives A
// and B. Both "" and "/" give no parts at all, which locateFile and create refuse.
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = path.find('/', from);
    const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::string::npos) return parts;
    from = slash + 1;
  }
}

// What a live entry is: a file or a folder; deleted entries, long names, the
// volume label and the "." and ".." of a folder are none.
enum class EntryKind { End, None, File, Folder };

EntryKind kindOf(std::string_view entry) {
  const unsigned first = byteOf(entry, 0);
  // Zero in the first byte means that this slot and those after it are unused, so callers stop
  // there instead of skipping on.
  if (first == 0) return EntryKind::End;
  const unsigned attributes = byteOf(entry, 11);
  // A long-name entry has the four low attribute bits set together, and 0x08 marks the volume
  // label. The "." and ".." entries have to be passed over as well: checkWhole would follow them
  // back up the tree and report a folder that contains itself.
  if (first == kDeleted || (attributes & 0x3F) == 0x0F || (attributes & 0x08) || first == '.')
    return EntryKind::None;
  return attributes & 0x10 ? EntryKind::Folder : EntryKind::File;
}

// The dot is not among these characters. A second dot, which atariShortName leaves in the type,
// therefore fails here.
bool nameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("_-!#$%&'()@^`{}~").find(c) != std::string_view::npos;
}

}  // namespace

DosStamp dosStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // The date field has seven bits for the years since 1980, so a clock outside 1980 to 2107 is
  // held at the nearer end instead of wrapping.
  const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
  DosStamp stamp;
  // Hours take the top five bits, minutes the next six and two-second steps the low five: 13:45:58
  // gives 26624 + 1440 + 29 = 0x6DBD. tm_sec can be 60 in a leap second, and the cap keeps the
  // step at 29 or less.
  stamp.time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | std::min(local.tm_sec, 59) / 2);
  // tm_mon counts from 0 but the disk's months count from 1. 15 March 2024 gives 44 << 9 | 3 << 5
  // | 15 = 0x586F.
  stamp.date = static_cast<std::uint16_t>((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  return stamp;
}

DiskFullError::DiskFullError(std::uint64_t bytesFree, std::uint64_t bytesNeeded)
    : ContainerError("it has " + std::to_string(bytesFree) + " bytes free, and the change needs " +
                     std::to_string(bytesNeeded)),
      free_(bytesFree),
      needed_(bytesNeeded) {}

// Splits at the first dot and stores no dot: "bank1.lib" becomes BANK1, three blanks, then LIB.
// create compares these eleven bytes with the raw entries, so the padding has to be blanks as on
// the disk.
std::string atariShortName(const std::string& name) {
  const std::size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  // "BANK" passes with no type, but "BANK." is refused because its dot has nothing after it, and
  // ".LIB" because its base is empty.
  const bool fits = !base.empty() && base.size() <= 8 && type.size() <= 3 &&
                    (dot == std::string::npos || !type.empty()) &&
                    std::all_of(base.begin(), base.end(), nameCharacter) &&
                    std::all_of(type.begin(), type.end(), nameCharacter);
  if (!fits)
    throw DiskChangeError("\"" + name +
                          "\" cannot be a name on an Atari disk: a disk name is 1 to 8 letters or digits, then a dot "
                          "and 1 to 3 more, as in BANK1.LIB; it may also hold _ - ! # $ % & ' ( ) @ ^ ` { } ~, but "
                          "no blanks, no second dot and no other marks or letters");
  std::string stored(11, ' ');
  std::transform(base.begin(), base.end(), stored.begin(), upper);
  std::transform(type.begin(), type.end(), stored.begin() + 8, upper);
  return stored;
}

// layout_ has to be filled before checkWhole runs, since that takes its offsets and counts from
// it.
Fat12Writer::Fat12Writer(std::string disk) : owned_(std::move(disk)) {
  const MemoryImage image(owned_);
  layout_ = readFat12Layout(image);
  checkWhole();
}

// The disk's address is kept, and source_ being set is what size, get and put test to tell this
// way of holding the disk from the other.
Fat12Writer::Fat12Writer(const ImageBytes& disk) : source_(&disk) {
  layout_ = readFat12Layout(disk);
  checkWhole();
}

std::uint64_t Fat12Writer::size() const {
  return source_ ? source_->size() : owned_.size();
}

// With a source, the result is pieced together from altered blocks held in blocks_ and from
// stretches of the disk between them, so a reader sees the changes made so far.
std::string Fat12Writer::get(std::uint64_t offset, std::size_t size) const {
  if (!source_) return owned_.substr(offset, size);
  std::string bytes;
  bytes.reserve(size);
  while (size > 0) {
    const std::uint64_t number = offset / kBlock;
    // Finds the first held block at or after the offset. Say 100 bytes are wanted from offset 1000
    // and block 2 (from byte 1024) is held: the first round reads 24 bytes from the disk up to
    // 1024, the second takes the other 76 from the block.
    const auto block = blocks_.lower_bound(number);
    std::size_t count;
    if (block != blocks_.end() && block->first == number) {
      const std::uint64_t within = offset % kBlock;
      count = static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock - within));
      bytes.append(block->second, within, count);
    } else {
      // Up to the next block held, straight from the disk at one go.
      const std::uint64_t until = block == blocks_.end() ? offset + size
                                                         : std::min<std::uint64_t>(offset + size, block->first * kBlock);
      count = static_cast<std::size_t>(until - offset);
      source_->appendTo(bytes, count, offset);
    }
    offset += count;
    size -= count;
  }
  return bytes;
}

unsigned Fat12Writer::byteAt(std::uint64_t at) const {
  return byteOf(get(at, 1), 0);
}

// Cuts the bytes at 512-byte borders, so that altered_ can name blocks by number: 100 bytes at
// offset 1000 become 24 in block 1 and 76 in block 2.
void Fat12Writer::put(std::uint64_t offset, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::uint64_t number = offset / kBlock;
    const std::uint64_t within = offset % kBlock;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kBlock - within));
    const std::string_view part = bytes.substr(0, count);
    if (!source_) {
      // Bytes that equal those already there leave the block out of altered_. This lets storeFat
      // write whole FAT copies while changes() reports just the blocks that differ.
      if (owned_.compare(offset, count, part) != 0) {
        owned_.replace(offset, count, part);
        altered_.insert(number);
      }
    } else {
      auto block = blocks_.find(number);
      if (block == blocks_.end()) {
        const std::uint64_t start = number * kBlock;
        // The last block is shorter when the disk's size is no multiple of 512.
        const std::uint64_t length = std::min<std::uint64_t>(kBlock, source_->size() - start);
        std::string read;
        source_->appendTo(read, static_cast<std::size_t>(length), start);
        // A block that the write would not alter is dropped again, so blocks_ grows with real
        // changes and not with what was looked at.
        if (read.compare(within, count, part) == 0) {
          offset += count;
          bytes.remove_prefix(count);
          continue;
        }
        block = blocks_.emplace(number, std::move(read)).first;
      }
      if (block->second.compare(within, count, part) != 0) {
        block->second.replace(within, count, part);
        altered_.insert(number);
      }
    }
    offset += count;
    bytes.remove_prefix(count);
  }
}

std::vector<DiskPatch> Fat12Writer::changes() const {
  std::vector<DiskPatch> patches;
  std::uint64_t next = 0;
  // altered_ is a sorted set, so neighbours come one after the other: blocks 3, 4 and 7 give one
  // patch of 1024 bytes at 1536 and one of 512 at 3584.
  for (const std::uint64_t number : altered_) {
    const std::uint64_t start = number * kBlock;
    const std::string bytes = get(start, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size() - start)));
    if (!patches.empty() && next == number)
      patches.back().bytes += bytes;
    else
      patches.push_back({start, bytes});
    next = number + 1;
  }
  return patches;
}

// A first cluster of 0, as an empty file's entry holds, gives an empty chain.
std::vector<std::uint16_t> Fat12Writer::chainOf(std::uint32_t first) const {
  std::vector<std::uint16_t> chain;
  // checkWhole() has made sure every chain ends.
  for (std::uint32_t cluster = first; cluster >= 2 && cluster < layout_.firstEndMark(); cluster = fat_[cluster])
    chain.push_back(static_cast<std::uint16_t>(cluster));
  return chain;
}

// Gives the offsets of the 32-byte entry slots in the order a folder is read. The root is a fixed
// run of rootEntries slots outside the clusters; another folder's slots follow its chain, which
// may lie scattered over the disk.
std::vector<std::uint64_t> Fat12Writer::slotsOf(const Folder& folder) const {
  std::vector<std::uint64_t> slots;
  if (folder.root) {
    for (std::uint64_t k = 0; k < layout_.rootEntries; ++k) slots.push_back(layout_.rootOffset + k * kEntrySize);
    return slots;
  }
  for (const std::uint16_t cluster : folder.clusters)
    for (std::uint64_t at = 0; at + kEntrySize <= layout_.clusterSize(); at += kEntrySize)
      slots.push_back(layout_.clusterOffset(cluster) + at);
  return slots;
}

// The order of the steps matters. The size check keeps later reads inside the image, equal FAT
// copies let the first stand for the rest, and the links must be in fat_ before a chain can be
// followed.
void Fat12Writer::checkWhole() {
  const std::uint64_t clusterSize = layout_.clusterSize();
  // Cluster numbers begin at 2, so clusters + 1 is the last one and this offset lies just past its
  // end.
  const std::uint64_t end = layout_.clusterOffset(layout_.clusters + 2);
  if (size() < end)
    throw DamagedDiskError("the image is " + std::to_string(size()) + " bytes, shorter than the " +
                           std::to_string(end) + " its parameter block gives it (a truncated image)");
  const std::uint64_t fatSize = layout_.fatSize();
  const std::string fat = get(layout_.fatOffset, static_cast<std::size_t>(fatSize));
  for (std::uint32_t copy = 1; copy < layout_.fats; ++copy) {
    const std::string other = get(layout_.fatOffset + copy * fatSize, static_cast<std::size_t>(fatSize));
    const auto differs = std::mismatch(fat.begin(), fat.end(), other.begin());
    if (differs.first != fat.end())
      throw DamagedDiskError("its FAT copies differ (copy " + std::to_string(copy + 1) +
                             " differs from the first at byte " + std::to_string(differs.first - fat.begin()) +
                             " of the FAT)");
  }
  fat_.resize(layout_.clusters + 2);
  for (std::uint32_t cluster = 0; cluster < fat_.size(); ++cluster)
    fat_[cluster] = static_cast<std::uint16_t>(fatLink(layout_, fat.data(), cluster));

  // Every chain of every file and folder, each cluster claimed once.
  std::vector<int> owner(fat_.size(), -1);
  std::vector<std::string> owners;
  // Follows one chain and writes the claimant's index in owners into owner for each cluster it
  // passes. Meeting its own index means a loop, another index a shared cluster. As no cluster is
  // claimed twice, the walk must end.
  const auto claim = [&](const std::string& path, std::uint32_t first) {
    const int me = static_cast<int>(owners.size());
    owners.push_back(path);
    std::vector<std::uint16_t> chain;
    for (std::uint32_t cluster = first;;) {
      // The range is tested before cluster is used as an index into owner and fat_. This also
      // catches a first cluster of 0 or 1.
      if (cluster < 2 || cluster > layout_.clusters + 1)
        throw DamagedDiskError("the cluster chain of \"" + path + "\" leaves the disk" +
                               (chain.empty() ? " at its first cluster " + std::to_string(cluster)
                                              : " after cluster " + std::to_string(chain.back())));
      if (owner[cluster] == me)
        throw DamagedDiskError("the cluster chain of \"" + path + "\" loops back to cluster " +
                               std::to_string(cluster));
      if (owner[cluster] >= 0)
        throw DamagedDiskError("\"" + owners[owner[cluster]] + "\" and \"" + path + "\" share cluster " +
                               std::to_string(cluster));
      owner[cluster] = me;
      chain.push_back(static_cast<std::uint16_t>(cluster));
      const std::uint16_t next = fat_[cluster];
      if (next >= layout_.firstEndMark()) return chain;
      // The mark stands in the link of the cluster it marks: this one.
      if (next == layout_.badMark())
        throw DamagedDiskError("the cluster chain of \"" + path + "\" runs into cluster " + std::to_string(cluster) +
                               ", which the FAT marks bad");
      if (next == 0)
        throw DamagedDiskError("the cluster chain of \"" + path + "\" runs into free cluster " +
                               std::to_string(cluster));
      cluster = next;
    }
  };
  // A folder still to be read. Its lineage holds the first clusters on the way down to it, by
  // which a folder that leads back into itself is told from one that merely shares a cluster.
  struct Open {
    std::string path;
    Folder folder;
    std::vector<std::uint32_t> lineage;  // the first clusters of the folder and those above it, the root's 0
  };
  std::vector<Open> open{{"", Folder{}, {0}}};
  while (!open.empty()) {
    // Taken off the stack before its entries are read, because folders found among them are pushed
    // onto the same vector.
    const Open here = std::move(open.back());
    open.pop_back();
    for (const std::uint64_t at : slotsOf(here.folder)) {
      const std::string entry = get(at, kEntrySize);
      const EntryKind kind = kindOf(entry);
      if (kind == EntryKind::End) break;
      if (kind == EntryKind::None) continue;
      const std::string path = here.path + fat12EntryName(entry.data());
      const std::uint32_t first = little16(entry.data() + 26);
      if (kind == EntryKind::Folder) {
        // Tested ahead of claim, which would otherwise report the same damage as a loop or a
        // shared cluster. The root's 0 in the lineage also catches a folder entry whose first
        // cluster is 0.
        if (std::find(here.lineage.begin(), here.lineage.end(), first) != here.lineage.end())
          throw DamagedDiskError("the folder \"" + path + "\" contains itself");
        Folder folder;
        folder.root = false;
        folder.clusters = claim(path, first);
        std::vector<std::uint32_t> lineage = here.lineage;
        lineage.push_back(first);
        open.push_back({path + "/", std::move(folder), std::move(lineage)});
        continue;
      }
      const std::uint32_t size = little32(entry.data() + 28);
      // An empty file without clusters has no chain to claim. A file of size 0 that does name a
      // first cluster is still followed, and one with a size but first cluster 0 is refused by
      // claim.
      if (first == 0 && size == 0) continue;
      const std::size_t clusters = claim(path, first).size();
      // A chain longer than the size needs is accepted; read ignores the surplus and replace gives
      // it back.
      if (size > clusters * clusterSize)
        throw DamagedDiskError("the file \"" + path + "\" says it holds " + std::to_string(size) +
                               " bytes, but its cluster chain holds " + std::to_string(clusters * clusterSize));
    }
  }
  std::uint64_t used = 0;
  // Any link other than 0 counts as used, which takes in clusters marked bad and chains that no
  // folder entry points to. allocate passes these by in the same way.
  for (std::uint32_t cluster = 2; cluster < fat_.size(); ++cluster) used += fat_[cluster] != 0;
  usedAtStart_ = used;
}

std::uint64_t Fat12Writer::bytesFree() const {
  std::uint64_t free = 0;
  for (std::uint32_t cluster = 2; cluster < fat_.size(); ++cluster) free += fat_[cluster] == 0;
  return free * layout_.clusterSize();
}

// Looks at fat_ and changes nothing, so a caller can ask before its first write.
void Fat12Writer::requireFree(std::size_t count) const {
  std::uint64_t used = 0;
  for (std::uint32_t cluster = 2; cluster < fat_.size(); ++cluster) used += fat_[cluster] != 0;
  if (layout_.clusters - used >= count) return;
  // The figures are those of every change so far with this one: what the
  // disk had free when it was read, and what they take from it together.
  const std::uint64_t freeAtStart = layout_.clusters - usedAtStart_;
  // Say 100 clusters with 90 used at the start, 94 used now and 8 asked for: 6 are free, so the
  // error tells of 10 free and 94 + 8 - 90 = 12 needed. The difference cannot go below zero, since
  // used + count is more than the whole disk here.
  const std::uint64_t needed = used + count - usedAtStart_;
  throw DiskFullError(freeAtStart * layout_.clusterSize(), needed * layout_.clusterSize());
}

// Takes the lowest free clusters and links them in fat_ alone; the disk learns of it in storeFat.
// With 5, 9 and 10 free and three wanted, 5 links to 9, 9 to 10, and 10 gets the end mark. Too
// little room throws before any link is changed.
std::vector<std::uint16_t> Fat12Writer::allocate(std::size_t count) {
  requireFree(count);
  std::vector<std::uint16_t> taken;
  for (std::uint32_t cluster = 2; cluster < fat_.size() && taken.size() < count; ++cluster)
    if (fat_[cluster] == 0) taken.push_back(static_cast<std::uint16_t>(cluster));
  const auto endOfChain = static_cast<std::uint16_t>(layout_.fat16 ? 0xFFFF : 0xFFF);
  for (std::size_t k = 0; k < taken.size(); ++k) fat_[taken[k]] = k + 1 < taken.size() ? taken[k + 1] : endOfChain;
  return taken;
}

void Fat12Writer::resize(std::vector<std::uint16_t>& chain, std::uint64_t size) {
  // Rounds up to whole clusters: 2500 bytes in clusters of 1024 need (2500 + 1023) / 1024 = 3, and
  // 0 bytes need none.
  const std::uint64_t needed = (size + layout_.clusterSize() - 1) / layout_.clusterSize();
  if (needed > chain.size()) {
    const std::vector<std::uint16_t> taken = allocate(needed - chain.size());
    // The old last cluster held the end mark and now leads on to the new ones. taken has at least
    // one cluster here, as needed is above the chain's length.
    if (!chain.empty()) fat_[chain.back()] = taken.front();
    chain.insert(chain.end(), taken.begin(), taken.end());
  } else if (needed < chain.size()) {
    // The tail's links are cleared while chain still lists them; after chain.resize their numbers
    // would be lost.
    for (std::size_t k = needed; k < chain.size(); ++k) fat_[chain[k]] = 0;
    chain.resize(needed);
    if (!chain.empty()) fat_[chain.back()] = static_cast<std::uint16_t>(layout_.fat16 ? 0xFFFF : 0xFFF);
  }
}

// Expects a chain already fitted to bytes by resize. With a longer one, bytes.size() - from would
// wrap below zero.
void Fat12Writer::writeData(const std::vector<std::uint16_t>& chain, std::string_view bytes) {
  const std::uint64_t clusterSize = layout_.clusterSize();
  for (std::size_t k = 0; k < chain.size(); ++k) {
    const std::uint64_t from = k * clusterSize;
    const std::uint64_t count = std::min<std::uint64_t>(clusterSize, bytes.size() - from);
    const std::uint64_t cluster = layout_.clusterOffset(chain[k]);
    put(cluster, bytes.substr(from, count));
    // The rest of the last cluster is cleared, so no bytes of an earlier
    // file linger in it.
    if (count < clusterSize) put(cluster + count, std::string(clusterSize - count, '\0'));
  }
}

// Time, date, first cluster and size lie side by side in bytes 22 to 31 of an entry, so one put
// covers them and the name and attributes before them stay. An empty chain is stored as first
// cluster 0.
void Fat12Writer::stamp(std::uint64_t entry, const std::vector<std::uint16_t>& chain, std::uint64_t size,
                        DosStamp when) {
  char fields[10];
  putLittle16(fields, when.time);
  putLittle16(fields + 2, when.date);
  putLittle16(fields + 4, chain.empty() ? 0 : chain.front());
  putLittle32(fields + 6, static_cast<std::uint32_t>(size));
  put(entry + 22, std::string_view(fields, sizeof fields));
}

void Fat12Writer::storeFat() {
  // Only the numbered clusters' entries are written: the media byte and the
  // bytes past the last cluster stay as they were, in every copy.
  // The copies are alike (checkWhole), so the first stands for them all.
  std::string fat = get(layout_.fatOffset, static_cast<std::size_t>(layout_.fatSize()));
  for (std::uint32_t cluster = 2; cluster < fat_.size(); ++cluster) {
    if (layout_.fat16) {
      putLittle16(fat.data() + std::size_t{cluster} * 2, fat_[cluster]);
      continue;
    }
    // FAT12 packs two links into three bytes, so neighbours share one: cluster 4 starts at byte 6
    // and cluster 5 at byte 7.
    const std::size_t at = std::size_t{cluster} * 3 / 2;
    unsigned pair = little16(fat.data() + at);
    // An even cluster has the low twelve bits of the pair and an odd one the high twelve. The mask
    // keeps the four bits that belong to the neighbour, which would be damaged without it.
    pair = cluster % 2 == 0 ? (pair & 0xF000) | fat_[cluster] : (pair & 0x000F) | fat_[cluster] << 4;
    putLittle16(fat.data() + at, pair);
  }
  for (std::uint32_t copy = 0; copy < layout_.fats; ++copy) put(layout_.fatOffset + copy * layout_.fatSize(), fat);
}

// A name equal in every letter wins wherever it stands in the folder. Failing that, the first
// entry that differs in letter case alone is taken, which is why the search goes on after a near
// match.
bool Fat12Writer::find(const Folder& folder, const std::string& name, Found& found) const {
  bool near = false;
  for (const std::uint64_t at : slotsOf(folder)) {
    const std::string entry = get(at, kEntrySize);
    const EntryKind kind = kindOf(entry);
    if (kind == EntryKind::End) break;
    if (kind == EntryKind::None) continue;
    const std::string shown = fat12EntryName(entry.data());
    if (shown == name) {
      found = {at, kind == EntryKind::Folder};
      return true;
    }
    if (!near && sameIgnoringCase(shown, name)) {
      found = {at, kind == EntryKind::Folder};
      near = true;
    }
  }
  return near;
}

// Walks down the first count parts from the root, so a count of 0 gives the root itself. A part
// that names a file is refused like a missing one.
Fat12Writer::Folder Fat12Writer::folderAt(const std::vector<std::string>& parts, std::size_t count,
                                          const std::string& path) const {
  Folder folder;
  std::string walked;
  for (std::size_t k = 0; k < count; ++k) {
    walked += (walked.empty() ? "" : "/") + parts[k];
    Found found;
    if (!find(folder, parts[k], found) || !found.folder)
      throw DiskChangeError("the disk has no folder \"" + walked + "\" for \"" + path + "\"");
    folder.root = false;
    folder.clusters = chainOf(little16(get(found.entry + 26, 2).data()));
  }
  return folder;
}

Fat12Writer::Found Fat12Writer::locateFile(const std::string& path) const {
  const std::vector<std::string> parts = partsOf(path);
  if (parts.empty()) throw DiskChangeError("the disk has no file \"" + path + "\"");
  // The last part is left out of the walk, as it names the file and not a folder.
  const Folder folder = folderAt(parts, parts.size() - 1, path);
  Found found;
  if (!find(folder, parts.back(), found) || found.folder)
    throw DiskChangeError("the disk has no file \"" + path + "\"");
  return found;
}

// Turns just the refusal for a missing path into false; another error, such as a failed read, goes
// on to the caller.
bool Fat12Writer::exists(const std::string& path) const {
  try {
    locateFile(path);
    return true;
  } catch (const DiskChangeError&) {
    return false;
  }
}

std::string Fat12Writer::storedPath(const std::string& path) const {
  const std::vector<std::string> parts = partsOf(path);
  std::string stored;
  for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
    const Folder folder = folderAt(parts, k, path);
    Found found;
    // The result needs no test: if this part is missing, the next folderAt or the closing
    // locateFile walks the same part and throws, and what was gathered in stored is dropped.
    find(folder, parts[k], found);
    stored += fat12EntryName(get(found.entry, kEntrySize).data()) + "/";
  }
  return stored + fat12EntryName(get(locateFile(path).entry, kEntrySize).data());
}

std::string Fat12Writer::read(const std::string& path) const {
  const Found found = locateFile(path);
  const std::string entry = get(found.entry, kEntrySize);
  const std::vector<std::uint16_t> chain = chainOf(little16(entry.data() + 26));
  const std::uint32_t size = little32(entry.data() + 28);
  std::string bytes;
  bytes.reserve(size);
  for (const std::uint16_t cluster : chain) {
    // In the last cluster that holds data, count is what is left of the size; in surplus clusters
    // after it, count is 0 and nothing is added.
    const std::uint64_t count = std::min<std::uint64_t>(layout_.clusterSize(), size - bytes.size());
    bytes += get(layout_.clusterOffset(cluster), static_cast<std::size_t>(count));
  }
  return bytes;
}

void Fat12Writer::replace(const std::string& path, std::string_view bytes, DosStamp when) {
  const Found found = locateFile(path);
  // The Atari's read-only mark is kept as a read-only file's mode is.
  const std::string entry = get(found.entry, kEntrySize);
  if (byteOf(entry, 11) & kReadOnly)
    throw DiskChangeError("the disk marks \"" + storedPath(path) +
                          "\" read-only; clear the mark on the Atari (or with mattrib -r) first");
  std::vector<std::uint16_t> chain = chainOf(little16(entry.data() + 26));
  // A chain longer than its file's size needs is cut to what the size needs
  // first, so the file keeps the clusters at its start.
  resize(chain, bytes.size());
  writeData(chain, bytes);
  stamp(found.entry, chain, bytes.size(), when);
  // Has to come last, once resize has settled the links; until then the disk still holds the old
  // FAT.
  storeFat();
}

void Fat12Writer::create(const std::string& path, std::string_view bytes, DosStamp when) {
  const std::vector<std::string> parts = partsOf(path);
  if (parts.empty()) throw DiskChangeError("\"" + path + "\" names no file on the disk");
  // An unfit name is refused here, before the folder is looked up.
  const std::string name = atariShortName(parts.back());
  Folder folder = folderAt(parts, parts.size() - 1, path);
  std::uint64_t slot = 0;
  bool haveSlot = false;
  // Past the end mark no entry is read: when the new entry takes the mark's
  // slot, the next slot becomes the mark, should it hold anything.
  std::optional<std::uint64_t> newEndMark;
  const std::vector<std::uint64_t> slots = slotsOf(folder);
  // Remembers the first reusable slot but reads on to the end mark, because an entry of the same
  // name may stand after a deleted one.
  for (std::size_t k = 0; k < slots.size(); ++k) {
    const std::uint64_t at = slots[k];
    const std::string entry = get(at, kEntrySize);
    const EntryKind kind = kindOf(entry);
    if (kind == EntryKind::End || byteOf(entry, 0) == kDeleted) {
      if (!haveSlot) {
        slot = at;
        haveSlot = true;
        if (kind == EntryKind::End && k + 1 < slots.size() && byteAt(slots[k + 1]) != 0)
          newEndMark = slots[k + 1];
      }
      if (kind == EntryKind::End) break;
      continue;
    }
    // The raw eleven bytes are compared, so a folder of that name blocks the new file just as a
    // file does.
    if (kind != EntryKind::None && (byteOf(entry, 11) & 0x08) == 0 &&
        sameIgnoringCase(std::string_view(entry).substr(0, 11), name)) {
      std::string shown = parts.back();
      std::transform(shown.begin(), shown.end(), shown.begin(), upper);
      throw DiskChangeError("the disk holds \"" + shown + "\" already");
    }
  }
  // The room for the file and a folder's new cluster is judged before
  // anything changes, so a disk too full is left as it was.
  if (!haveSlot && folder.root)
    throw DiskChangeError("the disk's root folder is full: it holds " + std::to_string(layout_.rootEntries) +
                          " entries, as many as it can");
  // Counts the folder's extra cluster with the file's own: 2500 bytes in clusters of 1024, in a
  // full folder, need 1 + 3 = 4.
  requireFree((haveSlot ? 0 : 1) + (bytes.size() + layout_.clusterSize() - 1) / layout_.clusterSize());
  if (!haveSlot) {
    const std::vector<std::uint16_t> grown = allocate(1);
    // allocate has given the new cluster its end mark, so linking the old last one to it completes
    // the chain. A folder below the root has at least one cluster, since checkWhole refuses an
    // entry without.
    fat_[folder.clusters.back()] = grown.front();
    // Clearing the cluster makes its second slot the end mark; leftover data there would be read
    // as entries.
    put(layout_.clusterOffset(grown.front()), std::string(layout_.clusterSize(), '\0'));
    slot = layout_.clusterOffset(grown.front());
  }
  std::vector<std::uint16_t> chain;
  resize(chain, bytes.size());
  writeData(chain, bytes);
  // Writes the whole 32 bytes, clearing the attributes and whatever a deleted entry left behind.
  // stamp has to follow, or its ten bytes would be wiped.
  put(slot, name + std::string(kEntrySize - 11, '\0'));
  stamp(slot, chain, bytes.size(), when);
  if (newEndMark) put(*newEndMark, std::string(1, '\0'));
  storeFat();
}

}  // namespace sonafex
