// Edits arbitrary bytes as a library. The first input byte picks the record
// (past the end too), the second whether the name or which category slot
// changes, the next ten are the new bytes; the rest is the library. Checks:
// only the named bytes change, every other byte of the file (a trailing
// part-record included) stays; the backup holds the original; an edit past
// the end is refused with the file and its folder as they were.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "LibraryEdit.h"
#include "Listings.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

constexpr char kLibraryFile[] = "fuzzed.lib";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterPrivateFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return -1;
  const std::size_t record = data[0];
  const unsigned which = data[1] % 9;  // 0 the name, 1 to 8 a slot
  const std::string fresh(reinterpret_cast<const char*>(data + 2), 10);
  const std::string original(reinterpret_cast<const char*>(data + 12), size - 12);
  writeBytes(kLibraryFile, original);
  std::filesystem::remove(std::string(kLibraryFile) + ".bak");

  RecordEdit edit{record, 0, fresh};
  if (which > 0) {
    edit.offset = static_cast<std::uint32_t>(kLibrarySemanticsOffset + which - 1);
    edit.bytes = fresh.substr(0, 1);
  }
  const bool inside = record < original.size() / kLibraryRecordSize;
  bool saved = true;
  try {
    editLibrary(kLibraryFile, {edit}, nullptr);
  } catch (const SaveError&) {
    saved = false;
  }
  check(saved == inside, "an edit is saved exactly when its record is whole in the file");
  std::string expected = original;
  if (inside) expected.replace(record * kLibraryRecordSize + edit.offset, edit.bytes.size(), edit.bytes);
  check(readBytes(kLibraryFile) == expected, "only the named bytes change");
  const bool backup = std::filesystem::exists(std::string(kLibraryFile) + ".bak");
  check(backup == inside, "a backup is made by a save and only by one");
  if (backup) check(readBytes("fuzzed.lib.bak") == original, "the backup holds the original");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  check(entries == (backup ? 2u : 1u), "no other file is left in the folder");
  return 0;
}
