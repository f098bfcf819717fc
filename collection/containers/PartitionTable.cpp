/*
 * Finds the drives of a hard-disk image by reading its first sector twice, as an Atari root sector
 * and as a DOS table, each giving a Reading of entries and problems. readPartitions picks one by
 * probing the entries for FAT file systems, then walks the chosen entries in table order, hands
 * out letters and sorts each entry into partitions or passedOver. The probing goes through
 * ImageSlice, which shifts offsets into the whole image and refuses reads beyond its own size. The
 * tables count in sectors of 512 bytes, an Entry in bytes.
 */
#include "PartitionTable.h"

#include <set>

#include "Fat12Volume.h"
#include "LittleEndian.h"

namespace sonafex {

namespace {

constexpr std::uint64_t kSector = 512;
// Far more links than any disk has; a chain that loops or lies ends here.
constexpr int kMostLinks = 64;

// The Atari root sector's entries, twelve bytes each: a flag byte (bit 0:
// in use), a three-letter id, the first sector and the count, high byte first.
constexpr std::size_t kAtariEntries = 0x1C6;
constexpr std::size_t kIcdEntries = 0x156;
constexpr std::size_t kAtariEntrySize = 12;
// The DOS table's, sixteen bytes each, low byte first.
constexpr std::size_t kDosEntries = 0x1BE;
constexpr std::size_t kDosEntrySize = 16;

// Each byte goes through unsigned char first; where char is signed, one from 0x80 up would
// otherwise be sign-extended and spoil the higher bytes.
std::uint32_t big32(const char* bytes) {
  const auto at = [&](int k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  return at(0) << 24 | at(1) << 16 | at(2) << 8 | at(3);
}

struct Entry {
  std::string kind;  // "GEM", "type 0x06", as a message names it
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  bool fat = false;  // a kind that holds a FAT file system
  bool beyond = false;  // it starts past the image's end: the image was cut short
};

// A table as read: plausible when it looks like such a table and every entry
// in use starts within the image.
struct Reading {
  bool plausible = false;
  std::vector<Entry> entries;
  std::vector<std::string> problems;
};

// An empty string means there is no such whole sector: an image of 1000 bytes has sector 0 only,
// as 1000 / 512 is 1. Comparing in sectors also keeps the multiplication below from overflowing.
std::string sectorAt(const ImageBytes& disk, std::uint64_t sector) {
  if (sector >= disk.size() / kSector) return {};
  std::string bytes(kSector, '\0');
  disk.readAt(bytes.data(), bytes.size(), sector * kSector);
  return bytes;
}

enum class AtariEntry { Unused, InUse, Garbage };

// Only bit 0 of the flag byte decides whether an entry is in use; the other bits are ignored. An
// entry in use whose id is not three capital letters is Garbage, the sign that these bytes are no
// table.
AtariEntry atariEntry(const char* entry) {
  if ((static_cast<unsigned char>(entry[0]) & 1) == 0) return AtariEntry::Unused;
  for (int k = 1; k <= 3; ++k)
    if (entry[k] < 'A' || entry[k] > 'Z') return AtariEntry::Garbage;
  return AtariEntry::InUse;
}

std::string atariId(const char* entry) {
  return std::string(entry + 1, 3);
}

// Gathers the entries of one root sector in reading_, to which add and followChain append as they
// go. Nothing clears it, so a reader serves a single read.
class AtariReader {
 public:
  explicit AtariReader(const ImageBytes& disk) : disk_(disk), sectors_(disk.size() / kSector) {}

  // Returns an empty, implausible Reading as soon as an entry in use proves wrong, dropping what
  // was gathered before it. Only the first four entries can make the table plausible; ICD entries
  // in use do not suffice alone.
  Reading read(const std::string& root) {
    bool inUse = false;
    for (std::size_t k = 0; k < 4; ++k) {
      const char* entry = root.data() + kAtariEntries + k * kAtariEntrySize;
      const AtariEntry state = atariEntry(entry);
      if (state == AtariEntry::Garbage) return {};
      if (state == AtariEntry::Unused) continue;
      inUse = true;
      if (!add(entry, 0)) return {};
    }
    // ICD's eight more entries only where they read as entries: on other
    // disks these bytes are boot code.
    bool icd = true;
    bool icdInUse = false;
    // All eight are looked at before the first is added, so a garbage entry late in the row leaves
    // none of the earlier ones behind.
    for (std::size_t k = 0; k < 8 && icd; ++k) {
      const AtariEntry state = atariEntry(root.data() + kIcdEntries + k * kAtariEntrySize);
      icd = state != AtariEntry::Garbage;
      icdInUse = icdInUse || state == AtariEntry::InUse;
    }
    if (icd && icdInUse) {
      for (std::size_t k = 0; k < 8; ++k) {
        const char* entry = root.data() + kIcdEntries + k * kAtariEntrySize;
        if (atariEntry(entry) == AtariEntry::InUse && !add(entry, 0)) return {};
      }
    }
    reading_.plausible = inUse;
    return reading_;
  }

 private:
  // Only the start is held against the image; a partition that runs past the end is kept, and
  // clipped shortens it later.
  bool startsWithin(std::uint64_t start, std::uint64_t count) const {
    return start > 0 && count > 0 && start < sectors_;
  }

  // An entry of the root sector, or of an extended one at base. One that
  // starts past the image's end still takes its place: the image was cut
  // short, and the drives before it are whole.
  bool add(const char* entry, std::uint64_t base) {
    const std::string id = atariId(entry);
    const std::uint64_t start = base + big32(entry + 4);
    const std::uint64_t count = big32(entry + 8);
    if (start == 0 || count == 0) return false;
    if (id == "XGM") {
      if (base != 0 || start >= sectors_) return false;  // a chain's links stand in extended root sectors only
      // Followed at once, so the chain's partitions take their place, and thus their letters,
      // where the XGM entry stands among the others.
      followChain(start);
      return true;
    }
    // Kinds without a FAT file system are kept as well, because the messages number partitions by
    // their place in this list.
    reading_.entries.push_back({id, start * kSector, count * kSector, id == "GEM" || id == "BGM", start >= sectors_});
    return true;
  }

  // Each extended root sector holds one partition, its start counted from
  // that sector, and the link to the next, counted from the first.
  void followChain(std::uint64_t first) {
    std::set<std::uint64_t> seen;
    std::uint64_t at = first;
    for (int link = 0; link < kMostLinks; ++link) {
      // insert reports false for a sector already visited, which ends a loop at its first repeat;
      // the partitions found until then stay.
      if (!seen.insert(at).second) {
        reading_.problems.push_back("its chain of extended root sectors loops back to sector " + std::to_string(at));
        return;
      }
      const std::string sector = sectorAt(disk_, at);
      if (sector.empty()) {
        reading_.problems.push_back("an extended root sector lies past the image's end, at sector " +
                                    std::to_string(at));
        return;
      }
      const char* data = sector.data() + kAtariEntries;
      const char* next = data + kAtariEntrySize;
      // A sector whose partition entry is unused can still carry the link that continues the
      // chain.
      if (atariEntry(data) == AtariEntry::InUse) {
        const std::uint64_t start = at + big32(data + 4);
        const std::uint64_t count = big32(data + 8);
        const std::string id = atariId(data);
        if (startsWithin(start, count))
          reading_.entries.push_back({id, start * kSector, count * kSector, id == "GEM" || id == "BGM"});
        else
          reading_.problems.push_back("the partition of the extended root sector at sector " + std::to_string(at) +
                                      " starts past the image's end");
      }
      if (atariEntry(next) != AtariEntry::InUse || atariId(next) != "XGM") return;
      // With first at 1000, a link of 300 leads to sector 1300, and a link of 600 found there to
      // 1600, not 1900.
      at = first + big32(next + 4);
    }
    reading_.problems.push_back("its chain of extended root sectors is longer than any disk's");
  }

  const ImageBytes& disk_;
  std::uint64_t sectors_;
  Reading reading_;
};

bool extendedType(unsigned type) {
  return type == 0x05 || type == 0x0F || type == 0x85;
}

bool fatType(unsigned type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E;
}

// type must fit in a byte, as a larger value would index past the sixteen digits.
std::string typeName(unsigned type) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("type 0x") + digits[type >> 4] + digits[type & 0xF];
}

// Needs a full sector, since bytes 510 and 511 are read unchecked; the callers rule out an empty
// string first.
bool dosMarked(const std::string& sector) {
  return static_cast<unsigned char>(sector[510]) == 0x55 && static_cast<unsigned char>(sector[511]) == 0xAA;
}

Reading readDos(const ImageBytes& disk, const std::string& mbr) {
  Reading reading;
  if (!dosMarked(mbr)) return {};
  const std::uint64_t sectors = disk.size() / kSector;
  bool inUse = false;
  for (std::size_t k = 0; k < 4; ++k) {
    const char* entry = mbr.data() + kDosEntries + k * kDosEntrySize;
    const unsigned status = static_cast<unsigned char>(entry[0]);
    // One bad status rejects the whole table, which helps tell a real one from a boot sector that
    // ends in the same two mark bytes.
    if (status != 0 && status != 0x80) return {};
    const unsigned type = static_cast<unsigned char>(entry[4]);
    if (type == 0) continue;
    const std::uint64_t start = little32(entry + 8);
    const std::uint64_t count = little32(entry + 12);
    if (start == 0 || count == 0) return {};
    inUse = true;
    if (!extendedType(type)) {
      reading.entries.push_back({typeName(type), start * kSector, count * kSector, fatType(type), start >= sectors});
      continue;
    }
    if (start >= sectors) {
      reading.problems.push_back("its extended partition starts at sector " + std::to_string(start) +
                                 ", past the image's end (a cut-off image)");
      continue;
    }
    // Each extended table holds one partition, counted from that table, and
    // the link to the next, counted from the first.
    std::set<std::uint64_t> seen;
    std::uint64_t at = start;
    for (int link = 0;; ++link) {
      // Either a repeated sector or the 65th step ends the chain; partitions from the tables
      // already read are kept.
      if (link == kMostLinks || !seen.insert(at).second) {
        reading.problems.push_back("its chain of extended partition tables loops or never ends");
        break;
      }
      const std::string sector = sectorAt(disk, at);
      if (sector.empty() || !dosMarked(sector)) {
        reading.problems.push_back("the extended partition table at sector " + std::to_string(at) +
                                   (sector.empty() ? " lies past the image's end" : " is no partition table"));
        break;
      }
      const char* logical = sector.data() + kDosEntries;
      const char* next = logical + kDosEntrySize;
      const unsigned logicalType = static_cast<unsigned char>(logical[4]);
      if (logicalType != 0) {
        const std::uint64_t first = at + little32(logical + 8);
        const std::uint64_t length = little32(logical + 12);
        if (length > 0 && first < sectors)
          reading.entries.push_back({typeName(logicalType), first * kSector, length * kSector, fatType(logicalType)});
        else
          reading.problems.push_back("the partition of the extended table at sector " + std::to_string(at) +
                                     " starts past the image's end");
      }
      if (!extendedType(static_cast<unsigned char>(next[4]))) break;
      at = start + little32(next + 8);
    }
  }
  reading.plausible = inUse;
  return reading;
}

// Why the bytes at offset hold no FAT file system; empty when they hold one.
std::string noFatHere(const ImageBytes& disk, std::uint64_t offset, std::uint64_t size) {
  try {
    // The layout itself is thrown away: only whether reading it raises a ContainerError counts,
    // and that error's text becomes the reason.
    readFat12Layout(ImageSlice(disk, offset, size));
    return {};
  } catch (const ContainerError& error) {
    return error.what();
  }
}

// In an image of 3072 bytes, an entry of 4096 bytes at byte 1024 is cut to 2048. beyond is asked
// first because for a start past the end the subtraction would wrap to a huge number.
std::uint64_t clipped(const ImageBytes& disk, const Entry& entry) {
  return entry.beyond ? 0 : std::min(entry.size, disk.size() - entry.offset);
}

// The cheap tests come first, so nothing is read for entries of another kind or past the end; each
// entry that passes all three adds one.
std::size_t fatPartitions(const ImageBytes& disk, const Reading& reading) {
  std::size_t count = 0;
  for (const Entry& entry : reading.entries)
    count += entry.fat && !entry.beyond && noFatHere(disk, entry.offset, clipped(disk, entry)).empty();
  return count;
}

}  // namespace

void ImageSlice::check(std::size_t size, std::uint64_t offset) const {
  // The subtraction runs only once offset is known to be within the slice, so it cannot wrap,
  // whereas comparing offset + size could overflow. An empty read exactly at the end passes.
  if (offset > size_ || size_ - offset < size)
    throw ContainerError("the partition ends at byte " + std::to_string(size_) + " of it, before byte " +
                         std::to_string(offset + size) + " that it needs (a truncated image)");
}

void ImageSlice::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  check(size, offset);
  whole_.readAt(buffer, size, offset_ + offset);
}

void ImageSlice::appendTo(std::string& out, std::size_t size, std::uint64_t offset) const {
  check(size, offset);
  whole_.appendTo(out, size, offset_ + offset);
}

PartitionMap readPartitions(const ImageBytes& disk) {
  const std::string first = sectorAt(disk, 0);
  if (first.empty())
    throw ContainerError("not an Atari hard-disk image: it is " + std::to_string(disk.size()) +
                         " bytes, too short for a first sector");
  const Reading atari = AtariReader(disk).read(first);
  const Reading dos = readDos(disk, first);
  // A table with at least one readable FAT partition wins, the Atari one first. Next comes a file
  // system over the whole disk, as a boot sector's bytes can pass for a table. A plausible table
  // with nothing readable comes last, so that its entries are still reported as passed over.
  const Reading* chosen = nullptr;
  if (atari.plausible && fatPartitions(disk, atari) > 0)
    chosen = &atari;
  else if (dos.plausible && fatPartitions(disk, dos) > 0)
    chosen = &dos;
  else if (noFatHere(disk, 0, disk.size()).empty())
    return {{{"", 0, disk.size()}}, {}};
  else if (atari.plausible)
    chosen = &atari;
  else if (dos.plausible)
    chosen = &dos;
  if (!chosen)
    throw ContainerError(
        "not an Atari hard-disk image: its first sector holds no Atari root sector, no DOS partition table and no "
        "FAT boot sector");

  PartitionMap map;
  for (const std::string& problem : chosen->problems) map.passedOver.push_back({"", problem});
  char letter = 'C';
  // Numbers count every entry, letters only the FAT kinds: GEM, LNX, BGM are partitions 1, 2 and
  // 3, with the letters C, none and D.
  for (std::size_t k = 0; k < chosen->entries.size(); ++k) {
    const Entry& entry = chosen->entries[k];
    const std::string number = "partition " + std::to_string(k + 1) + " (" + entry.kind + ")";
    if (!entry.fat) {
      map.passedOver.push_back({"", number + " holds no FAT12 or FAT16 file system, and Sonafex passes it over"});
      continue;
    }
    if (letter > 'Z') {
      map.passedOver.push_back({"", number + " has no drive letter left (C to Z are taken), and Sonafex passes it over"});
      continue;
    }
    // The letter is used up before the partition is examined, so a cut-off or unreadable one does
    // not shift the letters of those after it.
    const std::string name(1, letter++);
    if (entry.beyond) {
      map.passedOver.push_back({name, "the partition starts at byte " + std::to_string(entry.offset) +
                                          ", past the image's end at byte " + std::to_string(disk.size()) +
                                          " (a cut-off image), and Sonafex passes it over"});
      continue;
    }
    const std::uint64_t size = clipped(disk, entry);
    if (const std::string why = noFatHere(disk, entry.offset, size); !why.empty()) {
      map.passedOver.push_back({name, "the partition holds no FAT file system that Sonafex reads, and Sonafex "
                                      "passes it over: " + why});
      continue;
    }
    map.partitions.push_back({name, entry.offset, size});
  }
  return map;
}

}  // namespace sonafex
