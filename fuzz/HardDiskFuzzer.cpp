// Reads arbitrary bytes as a hard-disk image: its partition table (Atari root
// sector, ICD entries, XGM chains, DOS table with extended chains, or none),
// then each partition's FAT12 or FAT16 file system. Checks: a bad image is a
// ContainerError, never a crash, a hang or a huge allocation; every partition
// lies within the image and the drive letters run C, D, ... in order; every
// file read has the size its entry gives; reading again gives the same result.
//
// Then writes into the first partition where it lies, as a change to a card
// does: the first file read gets new bytes and a new file is made. Checks: no
// changed block lies outside the partition; the partition with the changes
// laid in reads the files as written, the others as before.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ContainerFormat.h"
#include "Fat12Volume.h"
#include "Fat12Writer.h"
#include "FuzzSupport.h"
#include "PartitionTable.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

// The files of a partition that read whole, by path, and every message.
std::map<std::string, std::string> filesOf(const ImageBytes& partition, std::vector<std::string>& seen) {
  std::map<std::string, std::string> files;
  try {
    const Fat12Volume volume(partition);
    volume.walk(
        [&](const Fat12File& file) {
          try {
            const std::string read = volume.read(file);
            check(read.size() == file.size, "a file read holds the size its entry gives");
            seen.push_back(file.path + '=' + read);
            files[file.path] = read;
          } catch (const ContainerError& error) {
            seen.push_back(file.path + '!' + error.what());
          }
        },
        [&](const std::string& inside, const std::string& message) { seen.push_back(inside + '?' + message); });
  } catch (const ContainerError& error) {
    seen.push_back(std::string("!") + error.what());
  }
  return files;
}

std::vector<std::string> readAll(const std::string& bytes, PartitionMap& map) {
  std::vector<std::string> seen;
  const MemoryImage disk(bytes);
  try {
    map = readPartitions(disk);
  } catch (const ContainerError& error) {
    seen.push_back(std::string("no table: ") + error.what());
    return seen;
  }
  char letter = 'C';
  for (const Partition& partition : map.partitions) {
    check(partition.offset <= bytes.size() && partition.size <= bytes.size() - partition.offset,
          "a partition lies within the image");
    if (!partition.letter.empty()) {
      check(partition.letter.size() == 1 && partition.letter[0] >= letter && partition.letter[0] <= 'Z',
            "drive letters run from C in order");
      letter = static_cast<char>(partition.letter[0] + 1);
    } else {
      check(map.partitions.size() == 1, "a disk with no table is one drive");
    }
    seen.push_back(partition.letter + ':' + std::to_string(partition.offset) + '+' + std::to_string(partition.size));
    filesOf(ImageSlice(disk, partition.offset, partition.size), seen);
  }
  for (const PassedOver& passed : map.passedOver) seen.push_back(passed.letter + '~' + passed.message);
  return seen;
}

void writeInto(const std::string& bytes, const PartitionMap& map) {
  if (map.partitions.empty()) return;
  const Partition& partition = map.partitions.front();
  const MemoryImage disk(bytes);
  const ImageSlice slice(disk, partition.offset, partition.size);
  std::vector<std::string> ignored;
  const std::map<std::string, std::string> before = filesOf(slice, ignored);
  std::map<std::string, int> paths;
  bool twice = false;
  try {
    Fat12Volume(slice).walk([&](const Fat12File& file) { twice = twice || ++paths[file.path] > 1; },
                            [](const std::string&, const std::string&) {});
  } catch (const ContainerError&) {
    return;
  }
  if (twice) return;
  std::unique_ptr<Fat12Writer> writer;
  try {
    writer = std::make_unique<Fat12Writer>(slice);
  } catch (const ContainerError&) {
    return;  // damaged or nonsense: never written
  }
  std::map<std::string, std::string> expected = before;
  if (!before.empty()) {
    const auto& [path, old] = *before.begin();
    const std::string now = old + old + "tail";
    try {
      writer->replace(path, now, DosStamp{});
      expected[path] = now;
    } catch (const ContainerError&) {
    }
  }
  try {
    writer->create("FUZZ.LIB", "made by the fuzzer", DosStamp{});
    expected["FUZZ.LIB"] = "made by the fuzzer";
  } catch (const ContainerError&) {
  }
  std::string changed = bytes;
  for (const DiskPatch& patch : writer->changes()) {
    check(patch.offset <= partition.size && patch.bytes.size() <= partition.size - patch.offset,
          "a change lies within its partition");
    changed.replace(partition.offset + patch.offset, patch.bytes.size(), patch.bytes);
  }
  const MemoryImage after(changed);
  const std::map<std::string, std::string> files =
      filesOf(ImageSlice(after, partition.offset, partition.size), ignored);
  for (const auto& [path, content] : expected) {
    const auto found = files.find(path);
    check(found != files.end() && found->second == content, "every file reads as it was or as it was written");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PartitionMap map;
  const std::vector<std::string> first = readAll(bytes, map);
  PartitionMap again;
  check(readAll(bytes, again) == first, "the same image read twice gives the same result");
  writeInto(bytes, map);
  return 0;
}
