// Lists arbitrary bytes as a library. The first input byte sets how many names
// the list holds; the rest is the library file. Checks: a library of n bytes
// gives floor(n/256) lines unless a semantic number past the list stops it at
// that record; every display line and export line holds the record's name and
// its numbers or their names; the export holds exactly the lines shown, each
// with CR LF; reading the same bytes twice gives the same result.
#include <string>
#include <vector>

#include "Failures.h"
#include "FuzzSupport.h"
#include "Listings.h"
#include "SemanticNameList.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

constexpr char kLibraryFile[] = "fuzzed.lib";

// Names of every length from 0 to 6 and made of every byte value, zero and the
// line-end bytes among them, so they can never be told apart by their text.
std::string nameAt(std::size_t index) {
  return std::string(index % 7, static_cast<char>(index));
}

Outcome list(const SemanticNameList& names) {
  return collect([&](DisplayLines& display) { ListLibrary(kLibraryFile, names, display); }, kLibraryExportFile);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterPrivateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return -1;
  const std::size_t nameCount = data[0];
  const std::string library(reinterpret_cast<const char*>(data) + 1, size - 1);
  SemanticNameList names;
  for (std::size_t i = 0; i < nameCount; ++i) names.append(nameAt(i));
  writeBytes(kLibraryFile, library);

  std::vector<std::string> shown;
  std::vector<std::string> written;
  std::string failure;
  for (std::size_t at = 0; at + kLibraryRecordSize <= library.size() && failure.empty(); at += kLibraryRecordSize) {
    const std::string name = library.substr(at, kLibraryNameSize) + ":";
    std::string numbers = name;
    std::string categories = name;
    for (std::size_t i = 0; i < kSemanticsPerPatch; ++i) {
      const unsigned number = static_cast<unsigned char>(library[at + kLibrarySemanticsOffset + i]);
      if (number > nameCount) {
        failure = "List index out of bounds (" + std::to_string(number - 1) + ")";
        break;
      }
      const char separator = i + 1 < kSemanticsPerPatch ? ',' : '.';
      numbers += std::to_string(number) + separator;
      categories += (number == 0 ? std::string("None") : nameAt(number - 1)) + separator;
    }
    if (!failure.empty()) break;
    shown.push_back(numbers);
    written.push_back(categories);
  }

  const Outcome first = list(names);
  check(first.failure == failure, "only a number past the list stops the listing, with its index");
  if (failure.empty()) check(first.shown.size() == library.size() / kLibraryRecordSize, "n bytes give n/256 lines");
  check(first.shown == shown, "each display line is the record's name and numbers");
  check(first.exported == crlfJoined(written), "the export holds one CR LF line per shown line, with the names");
  check(list(names) == first, "the same bytes read twice give the same result");
  return 0;
}
