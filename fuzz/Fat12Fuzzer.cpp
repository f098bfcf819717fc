// Walks arbitrary bytes as an Atari floppy's FAT12 file system. Checks: a bad
// image is a ContainerError, never a crash, a hang or a huge allocation; every
// file read has the size its entry gives; no path holds an empty part; walking
// and reading again gives the same result.
#include <string>
#include <vector>

#include "ContainerFormat.h"
#include "Fat12Volume.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> first = walkAll(bytes);
  check(walkAll(bytes) == first, "the same image walked twice gives the same result");
  return 0;
}
