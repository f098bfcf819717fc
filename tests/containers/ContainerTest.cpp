// Disk images and archives read like folders, through sonafex-list and the
// collection model. The images and archives are made by the real tools
// (hmsa, mtools, zip, 7z, tar, jlha); a test whose tool is missing skips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CollectionModel.h"
#include "ContainerWalk.h"
#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

bool haveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOLS(...)                                                                  \
  for (const char* tool : {__VA_ARGS__})                                                    \
    if (!haveTool(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup-debian.sh installs it)";

// Runs a shell command in folder; the tools' chatter is kept out of the log.
void shell(const fs::path& folder, const std::string& command) {
  const std::string line = "cd '" + folder.string() + "' && (" + command + ") >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

const std::string kBass = libraryRecord("Deep Bass ", {1}, 'b') + libraryRecord("Sub Bass  ", {1, 2}, 'c') +
                          libraryRecord("Pluck     ", {3}, 'd') + std::string(2000, 'q');  // a part-record after
const std::string kPads = libraryRecord("Warm Pad  ", {2}, 'p') + libraryRecord("Glass     ", {2, 3}, 'g');
const std::string kKeys = libraryRecord("E.Piano   ", {3}, 'e');
const std::string kNames = crlfLines({"Bass", "Pad", "Keys"});

// A blank double-sided Atari disk with BASS.LIB (three clusters), a folder
// SOUNDS with PADS.LIB and KEYS.LIB, and a text file no walk takes.
void makeDisk(const fs::path& folder, const std::string& name) {
  writeFile(folder / "bass.lib", kBass);
  writeFile(folder / "pads.lib", kPads);
  writeFile(folder / "keys.lib", kKeys);
  writeFile(folder / "readme.txt", "not a library\n");
  shell(folder, "hmsa '" + name + "' DS && mmd -i '" + name + "' ::/SOUNDS && mcopy -i '" + name +
                    "' bass.lib ::/BASS.LIB && mcopy -i '" + name + "' pads.lib ::/SOUNDS/PADS.LIB && mcopy -i '" +
                    name + "' keys.lib ::/SOUNDS/KEYS.LIB && mcopy -i '" + name + "' readme.txt ::/README.TXT");
  for (const char* file : {"bass.lib", "pads.lib", "keys.lib", "readme.txt"}) fs::remove(folder / file);
}

// The csv catalogue's rows without the library column.
std::vector<std::string> rowsButLibrary(const std::string& csv) {
  std::vector<std::string> rows;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line.substr(line.find(',') + 1));
  return rows;
}

std::vector<std::string> libraryColumn(const std::string& csv) {
  std::vector<std::string> libraries;
  std::istringstream lines(csv);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const std::string library = line.substr(0, line.find(','));
    if (libraries.empty() || libraries.back() != library) libraries.push_back(library);
  }
  return libraries;
}

RunResult list(const fs::path& folder, std::vector<std::string> args) {
  args.insert(args.begin() + 1, {"--names", (folder / "d20sem.hru").string()});
  return runProgram(SONAFEX_LIST_PATH, args, folder);
}

// ---- the catalogue of a container equals that of its libraries copied out

struct Packing {
  const char* name;
  std::vector<const char*> tools;
  std::string container;  // made in the folder from disk.st
  std::string pack;       // shell: makes container from the folder src/
  std::string unpack;     // shell: copies the libraries out into out/
  std::vector<std::string> libraries;  // as the catalogue names them
};

std::ostream& operator<<(std::ostream& out, const Packing& packing) {
  return out << packing.name;
}

class CopiedOut : public ::testing::TestWithParam<Packing> {};

TEST_P(CopiedOut, CatalogueEqualsTheLibrariesCopiedOutByTheTools) {
  const Packing& packing = GetParam();
  for (const char* tool : packing.tools)
    if (!haveTool(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/setup-debian.sh installs it)";
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  fs::create_directories(folder / "src/more");
  fs::create_directories(folder / "out");
  makeDisk(folder / "src", "disk.st");
  writeFile(folder / "src/more/EXTRA.LIB", kKeys + kPads);
  shell(folder.path(), packing.pack);
  shell(folder.path(), packing.unpack);
  const RunResult inside = list(folder.path(), {"catalog", "--format", "csv", packing.container});
  const RunResult outside = list(folder.path(), {"catalog", "--format", "csv", "out"});
  ASSERT_EQ(inside.status, 0) << inside.err;
  ASSERT_EQ(outside.status, 0) << outside.err;
  EXPECT_EQ(rowsButLibrary(inside.out), rowsButLibrary(outside.out));
  std::vector<std::string> expected;
  for (const std::string& library : packing.libraries) expected.push_back(library);
  EXPECT_EQ(libraryColumn(inside.out), expected);
}

const std::string kSt = "mcopy -s -n -i src/disk.st ::/BASS.LIB ::/SOUNDS out/";
const std::string kSep(1, kInsideSeparator);

INSTANTIATE_TEST_SUITE_P(
    Containers, CopiedOut,
    ::testing::Values(
        Packing{"st", {"hmsa", "mcopy"}, "src/disk.st", "true", kSt,
                {"src/disk.st/BASS.LIB", "src/disk.st/SOUNDS/KEYS.LIB", "src/disk.st/SOUNDS/PADS.LIB"}},
        Packing{"msa",
                {"hmsa", "mcopy"},
                "disk.msa",
                "cp src/disk.st . && hmsa disk.st; test -s disk.msa && rm disk.st && cp disk.msa src/again.msa && "
                "cd src && hmsa again.msa; test -s again.st",
                "mcopy -s -n -i src/again.st ::/BASS.LIB ::/SOUNDS out/",
                {"disk.msa/BASS.LIB", "disk.msa/SOUNDS/KEYS.LIB", "disk.msa/SOUNDS/PADS.LIB"}},
        Packing{"zip of a disk and a folder",
                {"hmsa", "mcopy", "zip", "unzip"},
                "set.zip",
                "cd src && zip -qr ../set.zip more disk.st",
                "unzip -q set.zip -d x && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && "
                "cp -r x/more out/more",
                {"set.zip/disk.st/BASS.LIB", "set.zip/disk.st/SOUNDS/KEYS.LIB", "set.zip/disk.st/SOUNDS/PADS.LIB",
                 "set.zip/more/EXTRA.LIB"}},
        Packing{"7z", {"hmsa", "mcopy", "7z"}, "set.7z", "cd src && 7z a -bd ../set.7z more disk.st",
                "7z x -bd -ox set.7z && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && cp -r x/more out/more",
                {"set.7z/disk.st/BASS.LIB", "set.7z/disk.st/SOUNDS/KEYS.LIB", "set.7z/disk.st/SOUNDS/PADS.LIB",
                 "set.7z/more/EXTRA.LIB"}},
        Packing{"tar", {"hmsa", "mcopy", "tar"}, "set.tar", "tar cf set.tar -C src disk.st more",
                "mkdir x && tar xf set.tar -C x && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && "
                "cp -r x/more out/more",
                {"set.tar/disk.st/BASS.LIB", "set.tar/disk.st/SOUNDS/KEYS.LIB", "set.tar/disk.st/SOUNDS/PADS.LIB",
                 "set.tar/more/EXTRA.LIB"}},
        Packing{"tar.gz", {"hmsa", "mcopy", "tar"}, "set.tar.gz", "tar czf set.tar.gz -C src more disk.st",
                "mkdir x && tar xzf set.tar.gz -C x && mkdir -p out/d && mcopy -s -n -i x/disk.st ::/BASS.LIB ::/SOUNDS out/d/ && "
                "cp -r x/more out/more",
                {"set.tar.gz/disk.st/BASS.LIB", "set.tar.gz/disk.st/SOUNDS/KEYS.LIB",
                 "set.tar.gz/disk.st/SOUNDS/PADS.LIB", "set.tar.gz/more/EXTRA.LIB"}},
        Packing{"lzh", {"hmsa", "mcopy", "jlha"}, "SET.LZH", "cd src && jlha a ../SET.LZH disk.st more/EXTRA.LIB",
                "mkdir x && cd x && jlha x ../SET.LZH && mkdir -p ../out/d && mcopy -s -n -i disk.st ::/BASS.LIB ::/SOUNDS ../out/d/ && "
                "cp -r more ../out/more",
                {"SET.LZH/disk.st/BASS.LIB", "SET.LZH/disk.st/SOUNDS/KEYS.LIB", "SET.LZH/disk.st/SOUNDS/PADS.LIB",
                 "SET.LZH/more/EXTRA.LIB"}}),
    [](const ::testing::TestParamInfo<Packing>& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace sonafex::testing
