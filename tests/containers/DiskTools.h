// The real tools' verdict on a disk image that Sonafex wrote: fsck.fat,
// mtype, mdir and hmsa, run on files in a scratch folder. A test whose tool
// is missing skips.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TestFiles.h"

namespace sonafex::testing {

inline bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_DISK_TOOLS(...)                                                             \
  for (const char* tool : {__VA_ARGS__})                                                    \
    if (!haveTool(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup-debian.sh installs it)";

struct ToolRun {
  int status = -1;
  std::string out;  ///< standard output and standard error together
};

/// Runs a shell command in folder and keeps what it prints.
inline ToolRun tool(const std::filesystem::path& folder, const std::string& command) {
  const std::string line = "cd '" + folder.string() + "' && (" + command + ") 2>&1";
  ToolRun run;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> block;
  for (std::size_t got; (got = std::fread(block.data(), 1, block.size(), pipe)) > 0;) run.out.append(block.data(), got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

/// Runs a shell command in folder; the tools' chatter is kept out of the log.
inline void shellIn(const std::filesystem::path& folder, const std::string& command) {
  const ToolRun run = tool(folder, command);
  if (run.status != 0) throw std::runtime_error("failed: " + command + "\n" + run.out);
}

inline unsigned diskLittle16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

/// Where the parts of a disk lie, read from its parameter block.
struct DiskLayout {
  std::size_t sector, fat, fatSize, fats, root, rootEntries, data, cluster, clusters;
  explicit DiskLayout(const std::string& disk) {
    sector = diskLittle16(disk, 11);
    fat = diskLittle16(disk, 14) * sector;
    fats = static_cast<unsigned char>(disk[16]);
    fatSize = diskLittle16(disk, 22) * sector;
    root = fat + fats * fatSize;
    rootEntries = diskLittle16(disk, 17);
    data = root + (rootEntries * 32 + sector - 1) / sector * sector;
    cluster = static_cast<unsigned char>(disk[13]) * sector;
    clusters = (diskLittle16(disk, 19) * sector - data) / cluster;
  }
  std::size_t clusterAt(unsigned number) const { return data + (number - 2) * cluster; }
  unsigned next(const std::string& disk, unsigned number, std::size_t copy = 0) const {
    const unsigned pair = diskLittle16(disk, fat + copy * fatSize + number * 3 / 2);
    return number % 2 == 0 ? pair & 0xFFF : pair >> 4;
  }
  void setNext(std::string& disk, unsigned number, unsigned value, std::size_t copy = 0) const {
    const std::size_t at = fat + copy * fatSize + number * 3 / 2;
    unsigned pair = diskLittle16(disk, at);
    pair = number % 2 == 0 ? (pair & 0xF000) | value : (pair & 0x000F) | value << 4;
    disk[at] = static_cast<char>(pair & 0xFF);
    disk[at + 1] = static_cast<char>(pair >> 8);
  }
  std::vector<unsigned> chain(const std::string& disk, unsigned first) const {
    std::vector<unsigned> clusters;
    for (unsigned number = first; number >= 2 && number < 0xFF8 && clusters.size() < 5000;
         number = next(disk, number))
      clusters.push_back(number);
    return clusters;
  }
};

/// The offset of the live entry with this 11-byte name in the folder at offset.
inline std::size_t entryAt(const std::string& disk, std::size_t folder, const std::string& name) {
  for (std::size_t at = folder; at < disk.size() && disk[at] != 0; at += 32)
    if (disk.compare(at, 11, name) == 0) return at;
  throw std::runtime_error("no entry " + name);
}

/// fsck.fat's verdict on disk: it is run with -n on a copy whose boot sector
/// holds at 0x25 to 0x3D what a PC's would (no dirty bit, the 0x29 mark, the
/// volume label or NO NAME, "FAT12   "), which an Atari boot sector lacks and
/// without which fsck.fat gives up on every Atari disk.
inline ToolRun fsckVerdict(const std::filesystem::path& folder, const std::string& disk) {
  std::string copy = disk;
  std::string label = "NO NAME    ";
  const DiskLayout layout(disk);
  for (std::size_t at = layout.root; at < layout.root + layout.rootEntries * 32 && disk[at] != 0; at += 32)
    if (static_cast<unsigned char>(disk[at]) != 0xE5 && (disk[at + 11] & 0x3F) == 0x08) label = disk.substr(at, 11);
  const std::string block = std::string{'\0', '\x29', 'S', 'f', 'x', '1'} + label + "FAT12   ";
  copy.replace(0x25, block.size(), block);
  writeFile(folder / "fsck-copy.st", copy);
  ToolRun run = tool(folder, "fsck.fat -n fsck-copy.st");
  std::filesystem::remove(folder / "fsck-copy.st");
  return run;
}

#define EXPECT_FSCK_CLEAN(folder, disk)                                                     \
  do {                                                                                      \
    const ::sonafex::testing::ToolRun verdict = ::sonafex::testing::fsckVerdict(folder, disk); \
    EXPECT_EQ(verdict.status, 0) << verdict.out;                                            \
    EXPECT_EQ(verdict.out.find("lost"), std::string::npos) << verdict.out;                  \
  } while (false)

/// What mtype gives for the file at inner (such as "SOUNDS/PADS.LIB") on disk.
inline std::string mtypeOf(const std::filesystem::path& folder, const std::string& disk, const std::string& inner) {
  writeFile(folder / "mtype-copy.st", disk);
  const ToolRun run = tool(folder, "mtype -i mtype-copy.st '::/" + inner + "' 2>/dev/null");
  std::filesystem::remove(folder / "mtype-copy.st");
  if (run.status != 0) throw std::runtime_error("mtype cannot read " + inner);
  return run.out;
}

/// mdir's bare listing of a folder on disk, with sizes: "NAME EXT SIZE" lines.
inline std::string mdirOf(const std::filesystem::path& folder, const std::string& disk, const std::string& inner) {
  writeFile(folder / "mdir-copy.st", disk);
  const ToolRun run = tool(folder, "mdir -i mdir-copy.st '::/" + inner + "' 2>/dev/null");
  std::filesystem::remove(folder / "mdir-copy.st");
  return run.out;
}

}  // namespace sonafex::testing
