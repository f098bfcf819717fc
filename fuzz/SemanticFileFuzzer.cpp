// Lists arbitrary bytes as a semantic file. Checks: always 255 lines, each
// "number - name" from its 18-byte entry (zero bytes past the end of a short
// file), the export holding the same lines with "None" for 0 and CR LF, and
// the same result for the same bytes read twice.
#include <string>
#include <vector>

#include "Failures.h"
#include "FuzzSupport.h"
#include "Listings.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

constexpr char kSemanticFile[] = "fuzzed.sem";

Outcome list() {
  return collect([](DisplayLines& display) { ListSemanticFile(kSemanticFile, display); }, kSemanticFileExportFile);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterPrivateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  writeBytes(kSemanticFile, file);

  std::string table = file.substr(0, kSemanticRecordSize * kSemanticEntries);
  table.resize(kSemanticRecordSize * kSemanticEntries, '\0');
  std::vector<std::string> shown;
  std::vector<std::string> written;
  for (int entry = 0; entry < kSemanticEntries; ++entry) {
    const std::size_t at = static_cast<std::size_t>(entry) * kSemanticRecordSize;
    const unsigned number = static_cast<unsigned char>(table[at + kSemanticNumberOffset]);
    const std::string rest = " - " + table.substr(at, kSemanticNameSize);
    shown.push_back(std::to_string(number) + rest);
    written.push_back((number == 0 ? std::string("None") : std::to_string(number)) + rest);
  }

  const Outcome first = list();
  check(first.failure.empty(), "a readable semantic file never fails");
  check(first.shown.size() == kSemanticEntries, "a semantic listing always has 255 lines");
  check(first.shown == shown, "each display line is the entry's number and name");
  check(first.exported == crlfJoined(written), "the export holds the same entries, None for 0, each with CR LF");
  check(list() == first, "the same bytes read twice give the same result");
  return 0;
}
