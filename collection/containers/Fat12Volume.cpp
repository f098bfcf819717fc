/*
 * Turns the raw bytes of a FAT12 or FAT16 image into files. The layout is worked out first from
 * the boot sector, and all later offsets and cluster bounds come from it. A volume then keeps its
 * own copy of the first FAT, which chain() follows link by link for files and subfolders alike.
 * walk() lists folders through readFolder() and hands out small file records; read() later turns
 * such a record into bytes. The image is held by reference, so it must outlive the volume.
 */
#include "Fat12Volume.h"

#include <algorithm>
#include <cstring>

#include "Charset.h"
#include "LittleEndian.h"

namespace sonafex {

namespace {

constexpr std::size_t kEntrySize = 32;
// FAT12 numbers at most this many clusters, FAT16 this many; more is FAT32,
// which no Atari reads.
constexpr std::uint32_t kMostFat12Clusters = 4084;
constexpr std::uint32_t kMostFat16Clusters = 65524;
// No floppy's folder comes near this; a lie in a chain costs no more.
constexpr std::uint64_t kFolderLimit = 4u << 20;

// The cast through unsigned char keeps bytes from 0x80 up positive where char is signed; 0xE5
// would otherwise never compare equal.
unsigned byteAt(const char* bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// A power of two shares no bit with the number below it (512 & 511 is 0). Zero would pass that
// test too, so least must be at least 1.
bool powerOfTwo(std::uint32_t value, std::uint32_t least, std::uint32_t most) {
  return value >= least && value <= most && (value & (value - 1)) == 0;
}

[[noreturn]] void nonsense(const std::string& what) {
  throw ContainerError("the boot sector's parameter block makes no sense (" + what + ")");
}

}  // namespace

// A separator in a name would make a path that leads elsewhere, so it
// becomes an underscore.
std::string fat12EntryName(const char* entry) {
  // k counts from the start of the entry, not of the part, so the 0x05 rule below touches the
  // first byte of the base name and never that of the extension.
  const auto part = [&](std::size_t from, std::size_t size) {
    std::size_t end = from + size;
    while (end > from && entry[end - 1] == ' ') --end;
    std::string text;
    for (std::size_t k = from; k < end; ++k) {
      unsigned byte = byteAt(entry, k);
      if (k == 0 && byte == 0x05) byte = 0xE5;  // a real first byte 0xE5, which would mean deleted
      if (byte == '/' || byte == '\\')
        text += '_';
      else if (byte >= 0x20 && byte < 0x7F)
        text += static_cast<char>(byte);
      else
        appendUtf8(text, characterFor(static_cast<unsigned char>(byte), Charset::AtariSt));
    }
    return text;
  };
  const std::string base = part(0, 8);
  const std::string extension = part(8, 3);
  // "PADS    LIB" gives "PADS.LIB" and a blank extension leaves no dot. Eleven blanks give an
  // empty name, which readFolder() passes over.
  return extension.empty() ? base : base + '.' + extension;
}

void ImageBytes::appendTo(std::string& out, std::size_t size, std::uint64_t offset) const {
  const std::size_t at = out.size();
  out.resize(at + size);
  readAt(out.data() + at, size, offset);
}

// Testing offset first keeps the subtraction from wrapping, and offset + size is never compared,
// as that sum could overflow. With 100 bytes, 20 wanted at 90 fail because only 10 are left.
void MemoryImage::check(std::size_t size, std::uint64_t offset) const {
  if (offset > bytes_.size() || bytes_.size() - offset < size)
    throw ContainerError("the image ends at byte " + std::to_string(bytes_.size()) + ", before byte " +
                         std::to_string(offset + size) + " that it needs (a truncated image)");
}

void MemoryImage::readAt(char* buffer, std::size_t size, std::uint64_t offset) const {
  check(size, offset);
  std::memcpy(buffer, bytes_.data() + offset, size);
}

// Appends straight from memory, where the general version first fills the new space with zeros and
// then overwrites it. The check comes first, so a failure leaves out as it was.
void MemoryImage::appendTo(std::string& out, std::size_t size, std::uint64_t offset) const {
  check(size, offset);
  out.append(bytes_.data() + offset, size);
}

// The parts lie in a fixed order: reserved sectors, FATs, root folder, data. With 512-byte
// sectors, 2 per cluster, 1 reserved, 2 FATs of 5 sectors, 112 root entries and 1440 sectors, the
// root takes 7 sectors, data starts at sector 18, and (1440 - 18) / 2 = 711 clusters make it
// FAT12.
Fat12Layout readFat12Layout(const ImageBytes& image) {
  constexpr std::size_t kBlockSize = 0x24;
  if (image.size() < kBlockSize)
    throw ContainerError("the image is " + std::to_string(image.size()) + " bytes, too short for a boot sector");
  char boot[kBlockSize];
  image.readAt(boot, sizeof boot, 0);
  Fat12Layout layout;
  layout.bytesPerSector = little16(boot + 0x0B);
  layout.sectorsPerCluster = byteAt(boot, 0x0D);
  const std::uint32_t reserved = little16(boot + 0x0E);
  layout.fats = byteAt(boot, 0x10);
  layout.rootEntries = little16(boot + 0x11);
  std::uint32_t totalSectors = little16(boot + 0x13);
  // A count too large for the 16-bit field is stored as 0 there and in full in the 32-bit field.
  if (totalSectors == 0) totalSectors = little32(boot + 0x20);
  layout.sectorsPerFat = little16(boot + 0x16);
  const std::uint32_t bytesPerSector = layout.bytesPerSector;

  // Atari partitions past 32 MB grow their logical sectors, not their clusters.
  if (!powerOfTwo(bytesPerSector, 128, 32768)) nonsense(std::to_string(bytesPerSector) + " bytes per sector");
  if (!powerOfTwo(layout.sectorsPerCluster, 1, 128))
    nonsense(std::to_string(layout.sectorsPerCluster) + " sectors per cluster");
  if (reserved == 0) nonsense("no reserved sector for the boot sector");
  if (layout.fats == 0) nonsense("no FAT");
  if (layout.rootEntries == 0) nonsense("no root folder entries");
  if (layout.sectorsPerFat == 0) nonsense("0 sectors per FAT");

  const std::uint64_t rootSectors =
      (std::uint64_t{layout.rootEntries} * kEntrySize + bytesPerSector - 1) / bytesPerSector;
  const std::uint64_t dataSector = reserved + std::uint64_t{layout.fats} * layout.sectorsPerFat + rootSectors;
  // This also keeps the subtraction that counts the clusters below from wrapping around.
  if (totalSectors <= dataSector)
    nonsense(std::to_string(totalSectors) + " sectors in all, but the data would start at sector " +
             std::to_string(dataSector));
  layout.fatOffset = std::uint64_t{reserved} * bytesPerSector;
  layout.rootOffset = (reserved + std::uint64_t{layout.fats} * layout.sectorsPerFat) * bytesPerSector;
  layout.dataOffset = dataSector * bytesPerSector;
  const std::uint64_t dataClusters = (totalSectors - dataSector) / layout.sectorsPerCluster;
  if (dataClusters == 0) nonsense("no room for a single cluster");
  if (dataClusters > kMostFat16Clusters)
    throw ContainerError(std::to_string(dataClusters) +
                         " clusters, more than FAT16 can number: a FAT32 file system, which no Atari reads");
  layout.fat16 = dataClusters > kMostFat12Clusters;
  // A FAT too small for every cluster leaves the clusters it cannot number unused.
  const std::uint64_t fatEntries = layout.fat16 ? layout.fatSize() / 2 : layout.fatSize() * 2 / 3;
  if (fatEntries <= 2) nonsense("a FAT too small to number a single cluster");
  // The first two FAT entries stand for no cluster, which is why cluster numbers start at 2.
  const std::uint64_t numbered = fatEntries - 2;
  layout.clusters = static_cast<std::uint32_t>(std::min<std::uint64_t>(dataClusters, numbered));
  // Only the FATs and the root folder must be there. An image cut off further on still opens, and
  // read() refuses just the files whose clusters are missing.
  if (image.size() < layout.dataOffset)
    throw ContainerError("the image is " + std::to_string(image.size()) + " bytes, too short for its FAT and root " +
                         "folder (" + std::to_string(layout.dataOffset) + " bytes): a truncated image");
  return layout;
}

// FAT12 packs two links into three bytes. For bytes 3 to 5 holding 03 40 00, cluster 2 reads
// 0x4003 at byte 3 and keeps the low twelve bits, 3; cluster 3 reads 0x0040 at byte 4 and keeps
// the high twelve, 4. The caller must keep cluster within the FAT bytes given.
std::uint32_t fatLink(const Fat12Layout& layout, const char* fat, std::uint32_t cluster) {
  if (layout.fat16) return little16(fat + std::size_t{cluster} * 2);
  const unsigned pair = little16(fat + std::size_t{cluster} * 3 / 2);
  return cluster % 2 == 0 ? pair & 0xFFF : pair >> 4;
}

Fat12Volume::Fat12Volume(const ImageBytes& image) : image_(image), layout_(readFat12Layout(image)) {
  const std::uint64_t entries = std::uint64_t{layout_.clusters} + 2;
  // The extra byte is for the two-byte read of the last FAT12 link: with 711 clusters, the link of
  // cluster 712 starts at byte 1068 and needs 1070 bytes, which is 713 * 3 / 2 + 1.
  fat_.resize(layout_.fat16 ? entries * 2 : entries * 3 / 2 + 1);
  image.readAt(fat_.data(), fat_.size(), layout_.fatOffset);
}

std::uint32_t Fat12Volume::next(std::uint32_t cluster) const {
  return fatLink(layout_, fat_.data(), cluster);
}

// Stops as soon as limit clusters are gathered, before looking at the last one's link, so damage
// beyond what the caller needs goes unnoticed. At least one cluster is returned, whatever the
// limit.
std::vector<std::uint16_t> Fat12Volume::chain(std::uint32_t first, std::uint64_t limit) const {
  const auto onDisk = [&](std::uint32_t cluster) { return cluster >= 2 && cluster <= layout_.clusters + 1; };
  if (!onDisk(first))
    throw ContainerError("its first cluster " + std::to_string(first) + " lies off the disk (clusters 2 to " +
                         std::to_string(layout_.clusters + 1) + ")");
  std::vector<bool> seen(layout_.clusters + 2);
  std::vector<std::uint16_t> clusters;
  std::uint32_t cluster = first;
  for (;;) {
    seen[cluster] = true;
    clusters.push_back(static_cast<std::uint16_t>(cluster));
    if (clusters.size() >= limit) return clusters;
    const std::uint32_t following = next(cluster);
    // The end marks must be tested before the range check, which would take them for numbers off
    // the disk. They cannot clash with real clusters: the highest number is 4085 (0xFF5) in FAT12
    // and 65525 (0xFFF5) in FAT16.
    if (following >= layout_.firstEndMark()) return clusters;
    if (following == layout_.badMark()) throw ContainerError("its cluster " + std::to_string(cluster) + " is marked bad");
    if (following == 0)
      throw ContainerError("its cluster chain runs into free cluster " + std::to_string(cluster) + " (a broken chain)");
    if (!onDisk(following))
      throw ContainerError("its cluster chain leaves the disk after cluster " + std::to_string(cluster) +
                           " (next " + std::to_string(following) + ")");
    // Since no cluster is taken twice, the loop ends after at most as many rounds as the disk has
    // clusters.
    if (seen[following])
      throw ContainerError("its cluster chain loops back from cluster " + std::to_string(cluster) + " to cluster " +
                           std::to_string(following));
    cluster = following;
  }
}

std::string Fat12Volume::read(const Fat12File& file) const {
  // An empty file owns no cluster and its first cluster is normally 0, which chain() would refuse.
  if (file.size == 0) return {};
  if (file.size > kEntryLimit)
    throw ContainerError("the file says it holds " + std::to_string(file.size) + " bytes, more than the " +
                         std::to_string(kEntryLimit >> 20) + " MB Sonafex reads from a disk");
  const std::uint64_t clusterSize = layout_.clusterSize();
  // Rounded up: 1025 bytes in clusters of 1024 need 2.
  const std::uint64_t needed = (file.size + clusterSize - 1) / clusterSize;
  const std::vector<std::uint16_t> clusters = chain(file.firstCluster, needed);
  if (clusters.size() < needed)
    throw ContainerError("the file says it holds " + std::to_string(file.size) + " bytes, but its cluster chain ends after " +
                         std::to_string(clusters.size() * clusterSize));
  // A chain need not run upwards, so the highest cluster, not the last, decides whether the image
  // reaches far enough. This is settled before any memory is reserved.
  const std::uint64_t lastEnd = layout_.clusterOffset(*std::max_element(clusters.begin(), clusters.end())) + clusterSize;
  if (lastEnd > image_.size())
    throw ContainerError("the image ends at byte " + std::to_string(image_.size()) + ", inside the file's clusters " +
                         "(a truncated image)");
  // The sum grows over the volume's whole life, by whole clusters, and reading the same file again
  // counts again.
  filesRead_ += needed * clusterSize;
  if (filesRead_ > 2 * image_.size() + kEntryLimit)
    throw ContainerError("the disk's files claim more than it holds: their clusters were read for other files already");
  std::string bytes;
  bytes.reserve(needed * clusterSize);
  // Clusters that follow each other on the disk are read at one go.
  std::size_t run = 0;
  // Clusters 5, 6, 7, 10 become two reads, one of three clusters and one of a single cluster.
  while (run < clusters.size()) {
    std::size_t end = run + 1;
    while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1) ++end;
    image_.appendTo(bytes, (end - run) * clusterSize, layout_.clusterOffset(clusters[run]));
    run = end;
  }
  // Cuts off what the last cluster holds past the file's end.
  bytes.resize(file.size);
  return bytes;
}

std::vector<Fat12Volume::Entry> Fat12Volume::readFolder(std::uint32_t firstCluster, bool root,
                                                        std::vector<bool>& used) const {
  std::string bytes;
  if (root) {
    image_.appendTo(bytes, std::size_t{layout_.rootEntries} * kEntrySize, layout_.rootOffset);
  } else {
    const std::uint64_t clusterSize = layout_.clusterSize();
    // One cluster more than the limit allows is asked for, so that a chain that is too long shows
    // itself: with 1024-byte clusters 4096 pass and the 4097th is refused.
    const std::vector<std::uint16_t> clusters = chain(firstCluster, kFolderLimit / clusterSize + 1);
    if (clusters.size() * clusterSize > kFolderLimit)
      throw ContainerError("the folder's cluster chain is longer than any folder on a disk");
    for (const std::uint16_t cluster : clusters)
      if (used[cluster])
        throw ContainerError("the folder shares its cluster " + std::to_string(cluster) +
                             " with a folder read already");
    // Marked only once the whole chain has passed, so a refused folder claims no clusters.
    for (const std::uint16_t cluster : clusters) used[cluster] = true;
    bytes.reserve(clusters.size() * clusterSize);
    for (const std::uint16_t cluster : clusters) image_.appendTo(bytes, clusterSize, layout_.clusterOffset(cluster));
  }
  std::vector<Entry> entries;
  for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
    const char* entry = bytes.data() + at;
    const unsigned first = byteAt(entry, 0);
    if (first == 0) break;  // no entry was ever written past this one
    const unsigned attributes = byteAt(entry, 11);
    if (first == 0xE5) continue;                   // deleted
    if ((attributes & 0x3F) == 0x0F) continue;     // a long name written by a PC
    if (attributes & 0x08) continue;               // the volume label
    if (first == '.') continue;                    // "." and "..", the folder and its parent
    std::string name = fat12EntryName(entry);
    if (name.empty()) continue;
    entries.push_back({std::move(name), little32(entry + 28), static_cast<std::uint16_t>(little16(entry + 26)),
                       (attributes & 0x10) != 0});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// Open folders are kept on a stack of levels instead of by recursion. A failure in the root folder
// leaves walk() as an exception, one in a subfolder goes to report, and what visit throws is not
// caught here.
void Fat12Volume::walk(const std::function<void(const Fat12File&)>& visit, const Report& report) const {
  struct Level {
    std::string path;  // with a trailing '/' below the root
    std::uint16_t cluster;
    std::vector<Entry> entries;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  std::vector<bool> used(layout_.clusters + 2);
  levels.push_back({"", 0, readFolder(0, true, used)});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    // Copied, as is the path, because pushing a new level may move the levels and leave the
    // reference dangling; level must not be used after that push.
    const Entry entry = level.entries[level.next++];
    const std::string path = level.path + entry.name;
    if (!entry.folder) {
      visit({path, entry.size, entry.firstCluster});
      continue;
    }
    // Tested before readFolder(), which would refuse such a folder too, but with the message about
    // shared clusters. The root's level carries cluster 0, which no subfolder can start at.
    const bool ancestor = std::any_of(levels.begin(), levels.end(),
                                      [&](const Level& open) { return open.cluster == entry.firstCluster; });
    if (ancestor || entry.firstCluster == 0) {
      report(path, "the folder contains itself (it starts at the cluster of a folder that holds it)");
      continue;
    }
    try {
      // Read in full before a level is pushed, so a folder that fails leaves the stack alone and
      // the walk goes on with the next entry beside it.
      std::vector<Entry> entries = readFolder(entry.firstCluster, false, used);
      levels.push_back({path + '/', entry.firstCluster, std::move(entries)});
    } catch (const ContainerError& error) {
      report(path, error.what());
    }
  }
}

}  // namespace sonafex
