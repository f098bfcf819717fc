// Walks arbitrary bytes as an archive (its name chosen by the first byte:
// .zip, .lzh, .7z, .tar.gz, .tar, .tar.bz2, .tar.xz), with the images and
// archives inside it.
// Checks: damage is a message naming the archive, never a crash, a hang or an
// allocation past the limits; every file found lies inside the archive's
// path; walking again gives the same result.
#include <iterator>
#include <string>
#include <vector>

#include "ContainerFormat.h"
#include "ContainerWalk.h"
#include "FuzzSupport.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

std::vector<std::string> walkAll(const std::string& name) {
  std::vector<std::string> seen;
  ContainerWalk walk(
      true,
      [&](const InputFile& file) {
        check(file.path.starts_with(name + kInsideSeparator), "a file found lies inside the archive");
        check(file.bytes != nullptr && file.bytes->size() <= kEntryLimit, "a file found is within the limit");
        seen.push_back(file.path + '=' + *file.bytes);
      },
      [&](const std::string& sentence) {
        check(sentence.starts_with(name), "a problem names the archive first");
        seen.push_back(sentence);
      });
  walk.walk(name);
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterPrivateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  static const char* const kNames[] = {"fuzzed.zip", "fuzzed.lzh",     "fuzzed.7z",    "fuzzed.tar.gz",
                                       "fuzzed.tar", "fuzzed.tar.bz2", "fuzzed.tar.xz"};
  const std::string name = kNames[data[0] % std::size(kNames)];
  writeBytes(name.c_str(), std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  const std::vector<std::string> first = walkAll(name);
  check(walkAll(name) == first, "the same archive walked twice gives the same result");
  return 0;
}
