// Reads arbitrary bytes as "d20sem.hru" and lists the names into "spisem.hru".
// Checks: the names match a plain byte-by-byte reading of the line rules, the
// listing has min(255, names) lines "k - name" with the export holding the
// same lines with CR LF, a short list fails at its length, and reading the
// same bytes twice gives the same result.
#include <string>
#include <vector>

#include "Failures.h"
#include "FuzzSupport.h"
#include "Listings.h"
#include "SemanticNameList.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

constexpr char kLf = 10;
constexpr char kCr = 13;
constexpr char kEof = 26;

// The line rules over the whole input at once, with none of the reader's
// buffering, so a fault at a buffer's edge shows as a difference.
std::vector<std::string> expectedNames(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  const std::size_t size = bytes.size();
  while (at < size && bytes[at] != kEof) {
    std::string line;
    while (at < size) {
      const char byte = bytes[at++];
      if (byte == kLf) break;
      if (byte == kCr) {
        if (at < size && bytes[at] == kLf) {
          ++at;
          break;
        }
        continue;
      }
      if (byte == kEof) {
        while (at < size && bytes[at] != kLf && bytes[at] != kEof) ++at;
        if (at < size && bytes[at] == kLf) ++at;
        break;
      }
      line += byte;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

struct Run {
  std::vector<std::string> names;
  Outcome listing;
  bool operator==(const Run&) const = default;
};

Run loadAndList() {
  Run run;
  SemanticNameList list;
  try {
    LoadSemanticNames(list);
  } catch (const Failure& failure) {
    check(false, "a readable name list loads without a failure");
  }
  for (std::size_t i = 0; i < list.count(); ++i) run.names.push_back(list.at(i));
  run.listing = collect([&](DisplayLines& display) { ExportSemanticList(list, display); }, kNameListExportFile);
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterPrivateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // A first byte with its top bit set pushes the rest of the input across the
  // reader's 64 KiB block edge behind a long first line, at one of 32 offsets.
  if (!bytes.empty() && (data[0] & 0x80) != 0) {
    const std::size_t shift = data[0] & 0x1f;
    bytes = std::string(64 * 1024 - 16 + shift, 'a') + bytes.substr(1);
  }
  writeBytes(kSemanticNamesFile, bytes);

  const Run first = loadAndList();
  check(first.names == expectedNames(bytes), "the names are the lines of the file");

  const std::size_t listed = std::min<std::size_t>(first.names.size(), kSemanticEntries);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < listed; ++i) lines.push_back(std::to_string(i + 1) + " - " + first.names[i]);
  check(first.listing.shown == lines, "the listing shows 'k - name' for the first 255 names");
  check(first.listing.exported == crlfJoined(lines), "the export holds the shown lines, each with CR LF");
  const std::string failure = first.names.size() < kSemanticEntries
                                  ? "List index out of bounds (" + std::to_string(first.names.size()) + ")"
                                  : "";
  check(first.listing.failure == failure, "a short list fails at its length, a full one not at all");

  check(loadAndList() == first, "the same bytes read twice give the same result");
  return 0;
}
