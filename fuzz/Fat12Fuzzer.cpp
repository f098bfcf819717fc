// Walks arbitrary bytes as an Atari floppy's FAT12 file system. Checks: a bad
// image is a ContainerError, never a crash, a hang or a huge allocation; every
// file read has the size its entry gives; no path holds an empty part; walking
// and reading again gives the same result.
//
// Then writes into the same bytes as into a disk image: the first file read
// gets new bytes (its own, cut or doubled, told by the last input byte) and a
// new file is made. Checks: a disk the writer takes is one the reader walks;
// the changed file reads back as written, the new one too; every other file
// reads as before; a refused change leaves the disk byte for byte.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ContainerFormat.h"
#include "Fat12Volume.h"
#include "Fat12Writer.h"
#include "FuzzSupport.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

std::vector<std::string> walkAll(const std::string& bytes) {
  std::vector<std::string> seen;
  const MemoryImage image(bytes);
  try {
    const Fat12Volume volume(image);
    volume.walk(
        [&](const Fat12File& file) {
          check(!file.path.empty() && file.path.find("//") == std::string::npos && file.path.back() != '/',
                "a path inside has no empty part");
          try {
            const std::string read = volume.read(file);
            check(read.size() == file.size, "a file read holds the size its entry gives");
            seen.push_back(file.path + '=' + read);
          } catch (const ContainerError& error) {
            seen.push_back(file.path + '!' + error.what());
          }
        },
        [&](const std::string& inside, const std::string& message) { seen.push_back(inside + '?' + message); });
  } catch (const ContainerError& error) {
    seen.push_back(std::string("!") + error.what());
  }
  return seen;
}

// The files that read whole, by path; nothing when the disk cannot be walked.
// twice: set when two files show the same path, which no map can follow.
std::map<std::string, std::string> filesOf(const std::string& bytes, bool& twice) {
  std::map<std::string, std::string> files;
  const MemoryImage image(bytes);
  const Fat12Volume volume(image);
  volume.walk(
      [&](const Fat12File& file) {
        try {
          files[file.path] = volume.read(file);
        } catch (const ContainerError&) {
        }
      },
      [](const std::string&, const std::string&) {});
  std::map<std::string, int> paths;
  twice = false;
  volume.walk([&](const Fat12File& file) { twice = twice || ++paths[file.path] > 1; },
              [](const std::string&, const std::string&) {});
  return files;
}

void writeInto(const std::string& bytes) {
  std::map<std::string, std::string> before;
  bool twice = false;
  try {
    before = filesOf(bytes, twice);
  } catch (const ContainerError&) {
    return;
  }
  if (twice) return;
  std::unique_ptr<Fat12Writer> writer;
  try {
    writer = std::make_unique<Fat12Writer>(bytes);
  } catch (const ContainerError&) {
    return;  // damaged or nonsense: never written
  }
  std::map<std::string, std::string> expected = before;
  const unsigned how = bytes.empty() ? 0 : static_cast<unsigned char>(bytes.back()) % 3;
  if (!before.empty()) {
    const auto& [path, old] = *before.begin();
    const std::string now = how == 0 ? old.substr(0, old.size() / 2) : how == 1 ? old + old + "tail" : std::string(old.rbegin(), old.rend());
    const std::string kept = writer->disk();
    try {
      writer->replace(path, now, DosStamp{});
      expected[path] = now;
    } catch (const ContainerError&) {
      check(writer->disk() == kept, "a refused change leaves the disk as it was");
    }
  }
  const std::string kept = writer->disk();
  try {
    writer->create("FUZZ.LIB", "made by the fuzzer", DosStamp{});
    expected["FUZZ.LIB"] = "made by the fuzzer";
  } catch (const ContainerError&) {
    check(writer->disk() == kept, "a refused new file leaves the disk as it was");
  }
  std::map<std::string, std::string> after;
  try {
    after = filesOf(writer->disk(), twice);
  } catch (const ContainerError&) {
    check(false, "a disk the writer took and wrote is one the reader walks");
  }
  for (const auto& [path, content] : expected) {
    const auto found = after.find(path);
    check(found != after.end() && found->second == content, "every file reads as it was or as it was written");
  }
  Fat12Writer again(writer->disk());  // what was written is no damaged disk
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> first = walkAll(bytes);
  check(walkAll(bytes) == first, "the same image walked twice gives the same result");
  writeInto(bytes);
  return 0;
}
