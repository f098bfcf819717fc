#include "ArrangeCommand.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "ActionOutcome.h"
#include "CommandWords.h"
#include "ContainerWalk.h"
#include "ImageSave.h"
#include "LibraryEdit.h"
#include "LibraryWrite.h"
#include "Listings.h"
#include "NativeFile.h"
#include "RecordFile.h"
#include "UsageError.h"
#include "WholeNumber.h"

namespace sonafex {

const char kArrangeHelp[] =
    "\n"
    "Arranging changes libraries in place, through the same safe save:\n"
    "\n"
    "  copy SOURCE PATCHES TARGET [--at N | --over N]\n"
    "                   the patches of SOURCE go into TARGET in front of its\n"
    "                   patch N (--at; N may be one past its last patch), or\n"
    "                   take the places of its patches N, N+1, ... (--over; they\n"
    "                   must exist); at its end without either. SOURCE and TARGET\n"
    "                   may be the same library\n"
    "  move SOURCE PATCHES TARGET [--at N]\n"
    "                   as copy, and the patches leave SOURCE; TARGET is written\n"
    "                   first, so a crash leaves them in both, never in neither.\n"
    "                   Within one library N is numbered as before the move; when\n"
    "                   N is moved too they land in front of the next patch that\n"
    "                   stays\n"
    "  delete LIBRARY PATCHES\n"
    "                   the patches leave LIBRARY; the rest close up in order\n"
    "  restore LIBRARY  LIBRARY becomes the bytes of LIBRARY.bak again (the .bak\n"
    "                   stays); a library on a disk image gets back its bytes\n"
    "                   from the same file in the image's .bak, and a disk image\n"
    "                   named alone becomes its .bak whole\n"
    "\n"
    "PATCHES is a list of patch numbers and ranges, such as 3, 3-7 or 1,4,9-12,\n"
    "taken in the order written, no patch twice. A part-record at the end of a\n"
    "library stays at its end. Bytes that another program put in a library since\n"
    "Sonafex saved it are kept as LIBRARY.N.bak (1, 2, ...) beside the .bak. Exit\n"
    "status 1 when the files make the action impossible (then every library, .bak\n"
    "and folder is as it was, unless the message says where the patches are), 2\n"
    "for bad arguments.\n"
    "\n"
    "Libraries on a disk image (disk.st/SOUNDS/PADS.LIB, .st or .msa) are arranged\n"
    "as loose ones; the image is written once, however many of its libraries\n"
    "change, with its original kept in disk.st.bak.\n"
    "\n"
    "Examples:\n"
    "  sonafex-list move bank.lib 7 bank.lib --at 1\n"
    "      patch 7 of bank.lib becomes its first patch\n"
    "  sonafex-list copy pads.lib 2-4 live.lib --at 3\n"
    "      patches 2 to 4 of pads.lib go in front of patch 3 of live.lib\n"
    "  sonafex-list delete live.lib 9\n"
    "  sonafex-list restore live.lib\n"
    "  sonafex-list copy best.lib 1-32 gig.st/GIG.LIB\n"
    "      the round trip: patches arranged on the computer go back onto the disk\n";

namespace {

using PatchRuns = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// A patch number as written, read as the other edits read theirs: one whose
// record would lie past the largest offset a file can have is a usage error.
std::uint64_t patchNumber(const std::string& word, const std::string& context) {
  constexpr std::uint64_t kLargestPatch = UINT64_MAX / kLibraryRecordSize;
  std::uint64_t number = 0;
  switch (readWholeNumber(word, kLargestPatch, number)) {
    case NumberRead::NotANumber:
      throw UsageError(context + " '" + word + "' is not a patch number");
    case NumberRead::TooLarge:
      throw UsageError("patch " + word + " is past the largest patch number, " + std::to_string(kLargestPatch));
    case NumberRead::Read:
      break;
  }
  if (number == 0) throw UsageError("patch numbers start at 1");
  return number;
}

struct ArrangeArguments {
  std::optional<std::uint64_t> at;
  std::optional<std::uint64_t> over;
  std::vector<std::string> positional;
};

ArrangeArguments parseArrangeArguments(std::string_view action, const std::vector<std::string>& words) {
  ArrangeArguments arguments;
  const auto isOption = [](const std::string& word) {
    return word.size() >= 2 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
  };
  readCommandWords(
      words, isOption, [&](const std::string& word) { arguments.positional.push_back(word); },
      [&](const OptionWord& met) {
        const bool placed = action == "copy" || action == "move";
        if (met.name == "--at" && placed) {
          arguments.at = patchNumber(met.value(), "--at");
        } else if (met.name == "--over" && action == "copy") {
          arguments.over = patchNumber(met.value(), "--over");
        } else {
          throw UsageError("unknown option '" + met.word + "' for " + std::string(action));
        }
      });
  if (arguments.at && arguments.over) throw UsageError("--at and --over cannot be given together");
  return arguments;
}

std::uint64_t countOf(const PatchRuns& runs) {
  std::uint64_t count = 0;
  for (const auto& [first, last] : runs) count += last - first + 1;
  return count;
}

std::string patchesWord(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " patch." : " patches.");
}

// Refuses a list that reaches past a library's end, naming the first patch
// missing.
void checkWithin(const PatchRuns& runs, std::uint64_t records, const std::string& prefix) {
  std::uint64_t highest = 0;
  for (const auto& [first, last] : runs) highest = std::max(highest, last);
  if (highest <= records) return;
  std::uint64_t missing = UINT64_MAX;
  for (const auto& [first, last] : runs)
    if (last > records) missing = std::min(missing, std::max(first, records + 1));
  throw SaveError(prefix + "It has no patch " + std::to_string(missing) + "; it holds " + patchesWord(records));
}

// The records a list names, as runs of the library's own records (0-based).
std::vector<RecordRun> ownRuns(const PatchRuns& runs) {
  std::vector<RecordRun> own;
  for (const auto& [first, last] : runs) own.push_back({first - 1, last - first + 1, {}, {}});
  return own;
}

// Appends a run of own records, joining it to the run before when they meet.
void appendOwn(std::vector<RecordRun>& runs, std::uint64_t first, std::uint64_t count) {
  if (count == 0) return;
  if (!runs.empty() && runs.back().count > 0 && runs.back().first + runs.back().count == first) {
    runs.back().count += count;
    return;
  }
  runs.push_back({first, count, {}, {}});
}

// The records of a list read from another library, in the order written.
// A library inside a disk image or an archive is read whole from it: copying
// its patches out is how a library leaves a container.
std::string readContainedRecords(const std::string& path, const PatchRuns& runs) {
  const std::string whole = readContainedFile(path);
  checkWithin(runs, whole.size() / kLibraryRecordSize, "Cannot copy from \"" + path + "\". ");
  std::string bytes;
  bytes.reserve(countOf(runs) * kLibraryRecordSize);
  for (const auto& [first, last] : runs)
    bytes.append(whole, (first - 1) * kLibraryRecordSize, (last - first + 1) * kLibraryRecordSize);
  return bytes;
}

std::string readRecords(const std::string& path, const PatchRuns& runs, FileStamp& stamp) {
  if (!containerOnDisk(path).empty()) return readContainedRecords(path, runs);
  RecordFile file(path);
  if (!file.stamp(stamp)) stampOf(path, stamp);
  const std::uint64_t records = stamp.size / kLibraryRecordSize;
  checkWithin(runs, records, "Cannot copy from \"" + NativeFile::absolutePath(path) + "\". ");
  std::string bytes(countOf(runs) * kLibraryRecordSize, '\0');
  std::size_t at = 0;
  for (const auto& [first, last] : runs) {
    const std::size_t size = (last - first + 1) * kLibraryRecordSize;
    if (file.readAt(bytes.data() + at, size, (first - 1) * kLibraryRecordSize) != size)
      throw SaveError(changedOnDiskMessage(path));
    at += size;
  }
  return bytes;
}

// The place the patches go in TARGET: 0-based record they go in front of, or
// the first they replace.
std::uint64_t placeIn(const ArrangeArguments& arguments, std::uint64_t records, std::uint64_t count,
                      const std::string& path) {
  const std::string prefix = "Cannot save \"" + NativeFile::absolutePath(path) + "\". ";
  if (arguments.over) {
    const std::uint64_t first = *arguments.over;
    if (first > records || count > records - first + 1)
      throw SaveError(prefix + "It has no patch " + std::to_string(std::max(first, records + 1)) + "; it holds " +
                      patchesWord(records));
    return first - 1;
  }
  if (!arguments.at) return records;
  if (*arguments.at > records + 1)
    throw SaveError(prefix + "It has no patch " + std::to_string(*arguments.at) + "; it holds " +
                    patchesWord(records));
  return *arguments.at - 1;
}

// TARGET's new content: its own records around the incoming ones.
std::vector<RecordRun> around(std::uint64_t records, std::uint64_t place, bool over, std::uint64_t count,
                              std::vector<RecordRun> incoming) {
  std::vector<RecordRun> runs;
  appendOwn(runs, 0, place);
  for (RecordRun& run : incoming) {
    if (run.count > 0)
      appendOwn(runs, run.first, run.count);
    else
      runs.push_back(std::move(run));
  }
  const std::uint64_t rest = over ? place + count : place;
  appendOwn(runs, rest, records - rest);
  return runs;
}

void copyPatches(const std::string& source, const PatchRuns& patches, const std::string& target,
                 const ArrangeArguments& arguments) {
  const std::uint64_t count = countOf(patches);
  if (sameLibrary(source, target)) {
    LibraryHandle library(target);
    const std::uint64_t records = library.stamp().size / kLibraryRecordSize;
    checkWithin(patches, records, "Cannot copy from \"" + NativeFile::absolutePath(source) + "\". ");
    const std::uint64_t place = placeIn(arguments, records, count, target);
    rewriteLibrary(library, around(records, place, arguments.over.has_value(), count, ownRuns(patches)));
    return;
  }
  FileStamp stamp;
  RecordRun incoming;
  incoming.bytes = readRecords(source, patches, stamp);
  LibraryHandle library(target);
  const std::uint64_t records = library.stamp().size / kLibraryRecordSize;
  const std::uint64_t place = placeIn(arguments, records, count, target);
  std::vector<RecordRun> runs;
  runs.push_back(std::move(incoming));
  rewriteLibrary(library, around(records, place, arguments.over.has_value(), count, std::move(runs)));
}

// The records of a library that a list does not name, in order.
std::vector<RecordRun> staying(const PatchRuns& patches, std::uint64_t records) {
  PatchRuns sorted = patches;
  std::sort(sorted.begin(), sorted.end());
  std::vector<RecordRun> runs;
  std::uint64_t next = 0;
  for (const auto& [first, last] : sorted) {
    appendOwn(runs, next, first - 1 - next);
    next = last;
  }
  appendOwn(runs, next, records - next);
  return runs;
}

void movePatches(const std::string& source, const PatchRuns& patches, const std::string& target,
                 const ArrangeArguments& arguments) {
  const std::uint64_t count = countOf(patches);
  const std::string from = "Cannot save \"" + NativeFile::absolutePath(source) + "\". ";
  if (sameLibrary(source, target)) {
    LibraryHandle library(target);
    const std::uint64_t records = library.stamp().size / kLibraryRecordSize;
    checkWithin(patches, records, from);
    placeIn(arguments, records, count, target);
    // They land in front of the first patch from N on that stays.
    std::vector<bool> moved(records, false);
    for (const auto& [first, last] : patches) std::fill(moved.begin() + (first - 1), moved.begin() + last, true);
    std::uint64_t anchor = arguments.at ? *arguments.at - 1 : records;
    while (anchor < records && moved[anchor]) ++anchor;
    std::vector<RecordRun> runs;
    for (std::uint64_t record = 0; record <= records; ++record) {
      if (record == anchor)
        for (const auto& [first, last] : patches) appendOwn(runs, first - 1, last - first + 1);
      if (record < records && !moved[record]) appendOwn(runs, record, 1);
    }
    rewriteLibrary(library, runs);
    return;
  }
  // Both libraries are held from the start, so one that cannot be written
  // refuses before anything is; always in the order of the files themselves
  // (device and inode, whatever name or link leads to them), so two moves
  // the opposite way wait for each other rather than each holding one.
  // For a library on a disk image the file held is the image; one image under
  // two names is opened first by the receiving side's name, which the
  // image is saved under, as a library under two names is.
  const auto fileHeld = [](const std::string& library) {
    const auto place = imagePlaceOf(library);
    return place ? place->image : library;
  };
  FileStamp sourceFile;
  FileStamp targetFile;
  const bool known = stampOf(fileHeld(source), sourceFile) && stampOf(fileHeld(target), targetFile);
  const bool sourceFirst =
      known ? std::pair(sourceFile.volume, sourceFile.index) < std::pair(targetFile.volume, targetFile.index)
            : NativeFile::absolutePath(source) < NativeFile::absolutePath(target);
  // Two libraries of one disk share its read, so the move is one write of it.
  OpenImages images;
  std::unique_ptr<LibraryHandle> held[2];
  held[0] = std::make_unique<LibraryHandle>(sourceFirst ? source : target, images);
  held[1] = std::make_unique<LibraryHandle>(sourceFirst ? target : source, images);
  LibraryHandle& giver = *held[sourceFirst ? 0 : 1];
  LibraryHandle& receiver = *held[sourceFirst ? 1 : 0];
  const std::uint64_t records = giver.stamp().size / kLibraryRecordSize;
  checkWithin(patches, records, from);
  RecordRun incoming;
  incoming.bytes.resize(count * kLibraryRecordSize);
  std::size_t at = 0;
  for (const auto& [first, last] : patches) {
    const std::size_t size = (last - first + 1) * kLibraryRecordSize;
    if (giver.readAt(incoming.bytes.data() + at, size, (first - 1) * kLibraryRecordSize) != size)
      throw SaveError(changedOnDiskMessage(source));
    at += size;
  }
  // Every check, new file, backup and flush of both sides comes before
  // either takes its place, so a full disk, a backup that is not one or a
  // failing disk refuses with both libraries as they were; then the
  // receiving library goes first, so a crash between the two swaps leaves
  // the patches in both.
  const std::uint64_t receiving = receiver.stamp().size / kLibraryRecordSize;
  const std::uint64_t place = placeIn(arguments, receiving, count, target);
  std::vector<RecordRun> runs;
  runs.push_back(std::move(incoming));
  const auto received = prepareRewrite(receiver, around(receiving, place, false, count, std::move(runs)));
  const auto given = prepareRewrite(giver, staying(patches, records));
  received->prepare(receiver);
  given->prepare(giver);
  if (!receiver.unchanged()) throw SaveError(changedOnDiskMessage(target));
  if (!giver.unchanged()) throw SaveError(changedOnDiskMessage(source));
  if (receiver.sharesImageWith(giver)) {
    // One write of the disk carries both changes: before its swap nothing
    // has changed, after it the move is made whole, confirmed or not.
    try {
      received->swapIn(receiver);
    } catch (const UnconfirmedSave& failure) {
      throw UnconfirmedSave(failure.what() + std::string(" The patches moved from \"") +
                            NativeFile::absolutePath(source) + "\" into \"" + NativeFile::absolutePath(target) +
                            "\" in that one write of the disk image.");
    }
    given->swapIn(giver);
    return;
  }
  const std::string inBoth = " The patches were copied into \"" + NativeFile::absolutePath(target) +
                             "\" and are still in \"" + NativeFile::absolutePath(source) + "\".";
  try {
    received->swapIn(receiver);
  } catch (const UnconfirmedSave& failure) {
    throw SaveError(failure.what() + inBoth);
  }
  try {
    given->swapIn(giver);
  } catch (const UnconfirmedSave&) {
    throw;  // both swaps were made
  } catch (const SaveError& failure) {
    throw SaveError(failure.what() + inBoth);
  }
}

void deletePatches(const std::string& path, const PatchRuns& patches) {
  LibraryHandle library(path);
  const std::uint64_t records = library.stamp().size / kLibraryRecordSize;
  checkWithin(patches, records, "Cannot save \"" + NativeFile::absolutePath(path) + "\". ");
  rewriteLibrary(library, staying(patches, records));
}

}  // namespace

PatchRuns parsePatchList(const std::string& text) {
  PatchRuns runs;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (item.empty()) throw UsageError("'" + text + "' is not a list of patches");
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) {
      const std::uint64_t number = patchNumber(item, "patch");
      runs.emplace_back(number, number);
    } else {
      const std::uint64_t first = patchNumber(item.substr(0, dash), "range '" + item + "': patch");
      const std::uint64_t last = patchNumber(item.substr(dash + 1), "range '" + item + "': patch");
      if (last < first) throw UsageError("range '" + item + "' runs backwards");
      runs.emplace_back(first, last);
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  PatchRuns sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 1; k < sorted.size(); ++k)
    if (sorted[k].first <= sorted[k - 1].second)
      throw UsageError("patch " + std::to_string(sorted[k].first) + " is given twice");
  return runs;
}

bool isArrangeAction(std::string_view word) {
  return word == "copy" || word == "move" || word == "delete" || word == "restore";
}

int runArrangeAction(std::string_view action, const std::vector<std::string>& words, const char* usage) {
  ArrangeArguments arguments;
  PatchRuns patches;
  try {
    arguments = parseArrangeArguments(action, words);
    const std::vector<std::string>& given = arguments.positional;
    if (action == "copy" || action == "move") {
      if (given.size() != 3) throw UsageError("'" + std::string(action) + "' takes SOURCE, PATCHES and TARGET");
      patches = parsePatchList(given[1]);
    } else if (action == "delete") {
      if (given.size() != 2) throw UsageError("'delete' takes LIBRARY and PATCHES");
      patches = parsePatchList(given[1]);
    } else if (given.size() != 1) {
      throw UsageError("'restore' takes LIBRARY");
    }
  } catch (const UsageError& error) {
    return usageFailure(error, usage);
  }
  const std::vector<std::string>& given = arguments.positional;
  // Nothing is ever written into an archive, nor taken out of one by a move;
  // a copy out of one is how its patches leave it. A disk image is restored.
  std::vector<std::string> written{action == "copy" ? given[2] : given[0]};
  if (action == "move") written.push_back(given[2]);
  for (const std::string& path : written) {
    if (const auto refusal = arrangeWriteRefusal(path, action == "restore")) {
      std::fprintf(stderr, "%s\n", refusal->c_str());
      return 1;
    }
  }
  return writeOutcome([&] {
    if (action == "copy")
      copyPatches(given[0], patches, given[2], arguments);
    else if (action == "move")
      movePatches(given[0], patches, given[2], arguments);
    else if (action == "delete")
      deletePatches(given[0], patches);
    else
      restoreLibrary(given[0]);
  });
}

}  // namespace sonafex
