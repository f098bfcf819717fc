// Edits arbitrary bytes as libraries, in one of three ways, told by the top
// two bits of the second input byte.
//
// A record edit (bits 00): the first byte picks the record (past the end
// too), the second whether the name or which category slot changes, the next
// ten are the new bytes; the rest is the library. Checks: only the named
// bytes change, every other byte of the file (a trailing part-record
// included) stays; the backup holds the original; an edit past the end is
// refused with the file and its folder as they were.
//
// Arranging (top bit set): the first byte is the number of steps, then five bytes
// a step (what, where from, how many, where to, which way), then a byte that
// splits the rest into two libraries. The steps (copies, moves, deletes,
// replacements and undos) go through the collection model and are saved.
// Checks: each library is what the sequence says, every record and the
// trailing part-record byte for byte; a backup holds the original; undoing
// every step and saving again gives the original files back.
//
// On a disk image (bits 01): a blank disk, .st or .msa as the third byte's
// lowest bit says, holding the library (A.LIB, the bytes before a split the
// fourteenth byte gives) and another file (OTHER.LIB, the rest). A record
// edit as above (the first byte and the second's low bits pick it, bytes 4 to
// 13 are the new ones), then the library written anew from some of its
// records and some of the other file's bytes, as arranging does (the
// fifteenth byte says which). Checks: our reader reads back what each save
// says, the other file keeps its bytes, the FAT12 writer finds the disk
// whole, the backup holds the image's original, and an edit past the end
// leaves the image as it was.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BlankDisk.h"
#include "CollectionModel.h"
#include "ContainerWalk.h"
#include "FuzzSupport.h"
#include "LibraryEdit.h"
#include "LibraryWrite.h"
#include "Listings.h"
#include "MsaImage.h"
#include "MsaWriter.h"

namespace {

using namespace sonafex;
using namespace sonafex::fuzz;

constexpr char kLibraryFile[] = "fuzzed.lib";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterPrivateFolder();
  return 0;
}

namespace {

// A record as the sequence knows it: its bytes, and which patch it is (a copy
// is a patch of its own, a move keeps it), as the model tells its steps.
struct Record {
  std::string bytes;
  int patch;
  bool operator==(const Record& other) const { return patch == other.patch; }
};
using Bank = std::vector<Record>;

struct Step {
  std::uint8_t what, from, count, to, way;
};

// The index in the collection of a library's record.
std::uint32_t indexOf(const std::vector<Bank>& banks, std::size_t library, std::size_t record) {
  std::size_t index = record;
  for (std::size_t k = 0; k < library; ++k) index += banks[k].size();
  return static_cast<std::uint32_t>(index);
}

int arrange(const std::uint8_t* data, std::size_t size) {
  const std::size_t steps = data[0] % 12 + 1;
  if (size < 1 + steps * 5 + 1) return -1;
  std::vector<Step> sequence;
  for (std::size_t k = 0; k < steps; ++k) {
    const std::uint8_t* at = data + 1 + k * 5;
    sequence.push_back({at[0], at[1], at[2], at[3], at[4]});
  }
  const std::size_t rest = 1 + steps * 5;
  const std::string bytes(reinterpret_cast<const char*>(data + rest + 1), size - rest - 1);
  const std::size_t split = std::min<std::size_t>(bytes.size(), std::size_t{data[rest]} * 64);
  const std::string originals[2] = {bytes.substr(0, split), bytes.substr(split)};
  const char* names[2] = {"one.lib", "two.lib"};
  // The record edits count the folder's entries: these go, whatever happens.
  struct Cleanup {
    ~Cleanup() {
      for (const char* name : {"one.lib", "two.lib", "one.lib.bak", "two.lib.bak"}) std::filesystem::remove(name);
    }
  } cleanup;
  std::vector<Bank> banks(2);
  std::string tails[2];
  int patches = 0;
  for (int k = 0; k < 2; ++k) {
    std::filesystem::remove(std::string(names[k]) + ".bak");
    writeBytes(names[k], originals[k]);
    const std::size_t whole = originals[k].size() / kLibraryRecordSize;
    for (std::size_t r = 0; r < whole; ++r)
      banks[k].push_back({originals[k].substr(r * kLibraryRecordSize, kLibraryRecordSize), patches++});
    tails[k] = originals[k].substr(whole * kLibraryRecordSize);
  }
  CollectionModel model;
  model.scan({names[0], names[1]});
  // A library with no whole record is not held: the steps work on the one held.
  if (model.libraryCount() != 2 || banks[0].empty() || banks[1].empty()) return -1;

  std::vector<std::vector<Bank>> history{banks};
  std::size_t done = 0;
  for (const Step& step : sequence) {
    const std::size_t from = step.from & 1;
    const std::size_t to = step.to & 1;
    Bank& source = banks[from];
    Bank& target = banks[to];
    const int what = step.what % 5;
    if (what == 4) {  // undo
      if (done == 0) continue;
      model.undo();
      banks = history[--done];
      continue;
    }
    if (source.empty()) continue;
    const std::size_t first = (step.from >> 1) % source.size();
    const std::size_t count = std::min<std::size_t>(step.count % 4 + 1, source.size() - first);
    std::vector<std::size_t> chosen;  // records of source, in the order given
    for (std::size_t k = 0; k < count; ++k) chosen.push_back(first + k);
    if (step.way & 1) std::reverse(chosen.begin(), chosen.end());
    std::vector<std::uint32_t> indices;
    for (const std::size_t record : chosen) indices.push_back(indexOf(banks, from, record));
    Bank records;
    for (const std::size_t record : chosen) records.push_back(source[record]);
    Bank copies = records;
    for (Record& copy : copies) copy.patch = patches++;
    std::vector<Bank> after = banks;
    if (what == 0) {  // copy in front of a patch, or at the end
      const std::size_t before = (step.to >> 1) % (target.size() + 1);
      model.insertPatches(static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(before + 1),
                          model.copyPatches(indices));
      after[to].insert(after[to].begin() + static_cast<std::ptrdiff_t>(before), copies.begin(), copies.end());
    } else if (what == 1) {  // replace a run that fits
      if (records.size() > target.size()) continue;
      const std::size_t over = (step.to >> 1) % (target.size() - records.size() + 1);
      model.replacePatches(static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(over + 1),
                           model.copyPatches(indices));
      std::copy(copies.begin(), copies.end(), after[to].begin() + static_cast<std::ptrdiff_t>(over));
    } else if (what == 2) {  // delete
      model.removePatches(indices);
      std::vector<std::size_t> sorted = chosen;
      std::sort(sorted.rbegin(), sorted.rend());
      for (const std::size_t record : sorted) after[from].erase(after[from].begin() + static_cast<std::ptrdiff_t>(record));
    } else {  // move in front of a patch numbered as before the move
      const std::size_t before = (step.to >> 1) % (target.size() + 1);
      model.movePatches(indices, static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(before + 1));
      // They land in front of the first patch from there on that stays.
      std::vector<bool> moving(target.size(), false);
      if (from == to)
        for (const std::size_t record : chosen) moving[record] = true;
      std::size_t anchor = before;
      while (anchor < target.size() && moving[anchor]) ++anchor;
      Bank landed;
      for (std::size_t r = 0; r <= target.size(); ++r) {
        if (r == anchor) landed.insert(landed.end(), records.begin(), records.end());
        if (r < target.size() && !moving[r]) landed.push_back(target[r]);
      }
      if (from != to) {
        std::vector<std::size_t> sorted = chosen;
        std::sort(sorted.rbegin(), sorted.rend());
        for (const std::size_t record : sorted)
          after[from].erase(after[from].begin() + static_cast<std::ptrdiff_t>(record));
      }
      after[to] = landed;
    }
    // An edit that changes nothing is no step of undo.
    if (after == banks) continue;
    banks = after;
    history.resize(done + 1);
    history.push_back(banks);
    ++done;
  }
  for (std::size_t library = 0; library < 2; ++library) {
    std::string shown;
    for (std::size_t index = 0; index < model.patchCount(); ++index)
      if (model.patch(index).library == library) shown += std::string(model.patch(index).name.data(), kLibraryNameSize);
    std::string expected;
    for (const Record& record : banks[library]) expected += record.bytes.substr(0, kLibraryNameSize);
    check(shown == expected, "the model holds what the sequence says");
  }
  check(model.save().refused.empty(), "every library is saved");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  std::size_t expectedEntries = std::filesystem::exists("fuzzed.lib") + std::filesystem::exists("fuzzed.lib.bak") + 2;
  for (int k = 0; k < 2; ++k) {
    std::string expected;
    for (const Record& record : banks[static_cast<std::size_t>(k)]) expected += record.bytes;
    expected += tails[k];
    check(readBytes(names[k]) == expected, "each library is what the sequence says, byte for byte");
    const std::string backup = std::string(names[k]) + ".bak";
    if (expected != originals[k]) check(std::filesystem::exists(backup), "a changed library has a backup");
    if (std::filesystem::exists(backup)) {
      check(readBytes(backup.c_str()) == originals[k], "the backup holds the original");
      ++expectedEntries;
    }
  }
  check(entries == expectedEntries, "no other file is left in the folder");
  while (model.canUndo()) model.undo();
  check(model.save().refused.empty(), "every library is saved again");
  for (int k = 0; k < 2; ++k)
    check(readBytes(names[k]) == originals[k], "undoing every step gives the original back, byte for byte");
  return 0;
}

// Every file in the working folder goes: the saves on an image leave a
// backup, and numbered ones where the backup cannot record the last save.
// One record's edit from the input: its name (which 0) or one category slot,
// saved exactly when the record is whole in the library. Returns the bytes the
// library must hold afterwards.
std::string editOneRecord(const std::string& path, const std::string& original, std::size_t record, unsigned which,
                          const std::string& fresh, bool& inside) {
  RecordEdit edit{record, 0, fresh};
  if (which > 0) {
    edit.offset = static_cast<std::uint32_t>(kLibrarySemanticsOffset + which - 1);
    edit.bytes = fresh.substr(0, 1);
  }
  inside = record < original.size() / kLibraryRecordSize;
  bool saved = true;
  try {
    editLibrary(path, {edit}, nullptr);
  } catch (const SaveError&) {
    saved = false;
  }
  check(saved == inside, "an edit is saved exactly when its record is whole in the library");
  std::string expected = original;
  if (inside) expected.replace(record * kLibraryRecordSize + edit.offset, edit.bytes.size(), edit.bytes);
  return expected;
}

void emptyFolder() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
}

std::string diskOf(const std::string& image) {
  const std::string stored = readBytes(image.c_str());
  return image.ends_with(".msa") ? decodeMsa(stored) : stored;
}

int editOnImage(const std::uint8_t* data, std::size_t size) {
  if (size < 15) return -1;
  const std::size_t record = data[0];
  const unsigned which = (data[1] & 0x3F) % 9;
  const bool msa = data[2] & 1;
  const std::string fresh(reinterpret_cast<const char*>(data + 3), 10);
  const std::string rest(reinterpret_cast<const char*>(data + 15), size - 15);
  const std::size_t split = std::min<std::size_t>(rest.size(), std::size_t{data[13]} * 64);
  const std::string original = rest.substr(0, split);
  const std::string other = rest.substr(split);
  struct Cleanup {
    ~Cleanup() { emptyFolder(); }
  } cleanup;
  emptyFolder();

  // Fixed serial and stamps: an input gives the same disk every run.
  Fat12Writer blank(blankDisk(msa ? 360 : 720, "", 0x5f1234, DosStamp{0x5000, 0x5A21}));
  blank.create("A.LIB", original, DosStamp{0x5001, 0x5A21});
  blank.create("OTHER.LIB", other, DosStamp{0x5002, 0x5A21});
  const std::string image = msa ? "fuzzed.msa" : "fuzzed.st";
  const std::string stored = msa ? encodeMsa(blank.disk(), {9, 1, 0, 79}) : blank.disk();
  writeBytes(image.c_str(), stored);
  const std::string library = image + kInsideSeparator + "A.LIB";
  const std::string otherFile = image + kInsideSeparator + "OTHER.LIB";
  check(readContainedFile(library) == original, "our reader reads the library put on the disk");

  bool inside = false;
  std::string expected = editOneRecord(library, original, record, which, fresh, inside);
  if (!inside) check(readBytes(image.c_str()) == stored, "a refused edit leaves the image as it was");
  check(readContainedFile(library) == expected, "only the named bytes change on the disk");
  check(readContainedFile(otherFile) == other, "the other file on the disk keeps its bytes");

  // Written anew: a run of its own records, then bytes of the other file, so
  // that the library grows onto free clusters or frees its tail.
  const std::uint64_t records = expected.size() / kLibraryRecordSize;
  const std::uint64_t first = std::min<std::uint64_t>(data[14] & 0x0F, records);
  const std::uint64_t count = std::min<std::uint64_t>(data[14] >> 4, records - first);
  RecordRun own{first, count, {}, {}};
  RecordRun incoming{0, 0, other.substr(0, static_cast<std::size_t>(data[2] >> 1) * 37), {}};
  {
    LibraryHandle handle(library);
    rewriteLibrary(handle, {own, incoming});
  }
  const std::string arranged = expected.substr(first * kLibraryRecordSize, count * kLibraryRecordSize) +
                               incoming.bytes + expected.substr(records * kLibraryRecordSize);
  check(readContainedFile(library) == arranged, "the library written anew reads back as written");
  check(readContainedFile(otherFile) == other, "the other file keeps its bytes after the library is written anew");
  const std::string disk = diskOf(image);
  try {
    const Fat12Writer whole(disk);
    check(whole.read("A.LIB") == arranged, "the FAT12 writer reads the library back");
  } catch (const ContainerError&) {
    check(false, "a disk Sonafex wrote is whole");
  }
  check(readBytes((image + ".bak").c_str()) == stored, "the image's backup holds its original");
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && (data[1] & 0xC0) == 0x40) return editOnImage(data, size);
  if (size >= 2 && (data[1] & 0x80) != 0) return arrange(data, size);
  if (size < 12) return -1;
  const std::size_t record = data[0];
  const unsigned which = data[1] % 9;  // 0 the name, 1 to 8 a slot
  const std::string fresh(reinterpret_cast<const char*>(data + 2), 10);
  const std::string original(reinterpret_cast<const char*>(data + 12), size - 12);
  writeBytes(kLibraryFile, original);
  std::filesystem::remove(std::string(kLibraryFile) + ".bak");

  bool inside = false;
  std::string expected = editOneRecord(kLibraryFile, original, record, which, fresh, inside);
  check(readBytes(kLibraryFile) == expected, "only the named bytes change");
  const bool backup = std::filesystem::exists(std::string(kLibraryFile) + ".bak");
  check(backup == inside, "a backup is made by a save and only by one");
  if (backup) check(readBytes("fuzzed.lib.bak") == original, "the backup holds the original");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++entries;
  check(entries == (backup ? 2u : 1u), "no other file is left in the folder");
  return 0;
}
