/*
 * Runs one collection action from its command words to its exit status. runCatalogAction parses
 * the words into a CollectionRun, refuses unfit output places, loads the category names, opens the
 * output and calls the function for the action. Catalog, find and usage walk the inputs as they
 * report, and check leaves that to a CollectionCheck, while twins and build first scan the paths
 * into a CollectionModel and work with patch indices in it. Most rows are appended to the one text
 * buffer the run's output holds, which is handed over when full, so finish has to come after the
 * last row.
 */
#include "CatalogCommand.h"

#include <bitset>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "CollectionCheck.h"
#include "CollectionModel.h"
#include "CollectionRun.h"
#include "ContainerFormat.h"
#include "Listings.h"
#include "NativeFile.h"
#include "ImageSave.h"
#include "OutputPlace.h"
#include "PatchRows.h"
#include "PatchSelection.h"
#include "RowPipeline.h"
#include "SafeSave.h"

namespace sonafex {

// Plain text that no code reads back: the option names, defaults and limits told here are set by
// parseCatalogArguments and the functions below, so a change there needs the same change here.
const char kCatalogHelp[] =
    "\n"
    "Collection actions read any number of PATHs: a library, or a folder searched\n"
    "recursively for *.lib (any letter case) in sorted order, links to folders not\n"
    "followed. They write to standard output or -o FILE and create no other file.\n"
    "Atari floppy images (.st, .msa) and archives (.zip, .lzh, .lha, .7z, .tar,\n"
    ".tar.gz, .tgz, .tar.bz2, .tbz2, .tar.xz, .txz), given or met in a folder, are\n"
    "read like folders, and so are images and archives inside archives, three\n"
    "deep; a library inside one is named by the container's path, then its path\n"
    "inside: disks/BANK1.MSA/PADS.LIB.\n"
    "A damaged one is reported as CONTAINER: MESSAGE or CONTAINER/INSIDE: MESSAGE\n"
    "and the run goes on. Libraries on a disk image are written as loose ones are\n"
    "(build -o disk.st/FOLDER/NEW.LIB puts a new one on it, under an 8.3 name);\n"
    "nothing is ever written into an archive: copy the disk image out first.\n"
    "Category names come from --names FILE, d20sem.hru in the current directory by\n"
    "default; without it, numbers are shown and names left empty, with one warning.\n"
    "\n"
    "  catalog PATH...  one row per patch: library, patch number (1-based), name, the\n"
    "                   eight numbers and their category names. csv columns: library,\n"
    "                   patch, name, name_hex, semantic_1..8, category_1..8,\n"
    "                   category_hex_1..8, past_list; json: the same with arrays\n"
    "                   semantics, categories, categories_hex, past_list. A number\n"
    "                   past the name list has no name: text shows ?N, csv leaves it\n"
    "                   empty and lists its slot in past_list, json gives null and\n"
    "                   lists the slot in past_list\n"
    "  usage PATH...    each category number in use, with how many patches and\n"
    "                   libraries use it; number 0 (None) counts the patches that\n"
    "                   have no category at all\n"
    "  find PATH...     the catalog rows of the patches that match every --category\n"
    "                   and --name given\n"
    "  check PATH...    what is wrong or odd, one finding a line as FILE:RECORD: MESSAGE\n"
    "                   (RECORD 1-based; the line number in the name list); a finding\n"
    "                   about a whole file is FILE: MESSAGE. A name met again is a\n"
    "                   finding when its sound differs from the first one's; the same\n"
    "                   name with the same sound is a copy, which twins lists. Also\n"
    "                   checks semantic files (*.sem, given or found in folders)\n"
    "                   and the name list. Exit status 0 when nothing was found, 1\n"
    "                   when something was or a file could not be read, 2 for a\n"
    "                   usage error\n"
    "  twins PATH...    every group of two or more patches with the same sound\n"
    "                   (bytes 10 to 247 equal), whatever their names: groups in\n"
    "                   the order their first patch is met, patches in walk order.\n"
    "                   csv columns: group, library, patch, name, name_hex\n"
    "  build -o NEW.lib PATH...\n"
    "                   a new library of the patches find would list with the same\n"
    "                   --category and --name (every patch without them), in that\n"
    "                   order, each record copied byte for byte. NEW.lib must not\n"
    "                   exist yet; it is written whole or not at all, and not at\n"
    "                   all when a PATH named cannot be read (a file inside a\n"
    "                   folder, disk image or archive that cannot be read is\n"
    "                   reported and left out). On a disk image its name ends in\n"
    "                   .LIB, the only name the Atari shows as a library\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  write to FILE instead of standard output (never an input,\n"
    "                     nor a name read as a library, disk image or archive)\n"
    "  --format FORMAT    text (default): an aligned table, names as their raw bytes;\n"
    "                     csv: RFC 4180, header row, CR LF, UTF-8; json: JSON Lines,\n"
    "                     one UTF-8 object a line. check writes one finding a row\n"
    "  --charset CHARSET  how names become Unicode in csv, json and check messages:\n"
    "                     windows-1252 (default, as the windows show them) or\n"
    "                     atari-st; control bytes show as their visible stand-ins,\n"
    "                     and the raw bytes are kept beside the text as hex\n"
    "  --names FILE       the category names, one a line (default d20sem.hru)\n"
    "  --category NAME-OR-NUMBER\n"
    "                     find, build: patches with this category in a slot: a whole name\n"
    "                     of the list (any case, blanks around it ignored) or a\n"
    "                     number 1 to 255; repeat it and all must match\n"
    "  --name TEXT        find: patches whose name holds TEXT, in any letter case\n"
    "  --unique           build: only the first patch of each sound\n"
    "\n"
    "A file that cannot be opened or read is reported on standard error and the run\n"
    "goes on; the exit status is then 1.\n"
    "\n"
    "Examples:\n"
    "  sonafex-list catalog --format csv -o all.csv ~/music\n"
    "      every patch of every library below ~/music, as a spreadsheet\n"
    "  sonafex-list usage --names ~/music/d20sem.hru ~/music\n"
    "      which categories the libraries use, and how often\n"
    "  sonafex-list find --category Bass --name fat ~/music\n"
    "      the patches in category Bass whose name holds \"fat\", any case\n"
    "  sonafex-list check ~/music\n"
    "      damaged libraries, unknown numbers, one name for two sounds\n"
    "  sonafex-list catalog --format csv -o disks.csv ~/atari-disks\n"
    "      every patch on every .st and .msa image (and in every zip of them)\n"
    "  sonafex-list twins ~/music\n"
    "      the same sound kept under different names, on any disk\n"
    "  sonafex-list build -o best.lib --category Bass --unique ~/music\n"
    "      a library of every bass sound, once\n";

namespace {

// The cast keeps the result within 0 to 255 where char is signed. Without it a byte of 200 would
// turn into -56 and then into a huge unsigned number, far outside the 256-entry tables it indexes.
unsigned slotNumber(const char* record, std::size_t slot) {
  return static_cast<unsigned char>(record[kLibrarySemanticsOffset + slot]);
}

// filter is null for catalog, which lists every patch, and set for find. The header goes out
// directly, before the pipeline exists, so it stands ahead of any row. Files, failure sentences
// and images all enter the same pipeline in the order the walk meets them.
void listPatches(CollectionRun& run, const PatchSelection* filter) {
  const std::string header = PatchRows(run.options().format, run.categories(), run.converter()).header();
  run.out().write(header.data(), header.size());
  RowPipeline rows(run, filter);
  run.walkInputs(
      false, [&](const InputFile& file) { rows.add(file); },
      [&](const std::string& sentence) { rows.addReport(sentence); },
      [&](const std::string& image) { rows.addImage(image); });
  // Called once the walk is over, when nothing more can be added.
  rows.finish();
}

// Right-aligns value in width columns: 42 in width 5 becomes three blanks and 42. A longer number
// is written whole and pushes the rest of its row to the right. The size test also guards the
// subtraction, which is unsigned and would wrap round.
void appendPadded(std::string& out, std::uint64_t value, std::size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), ' ');
  out += digits;
}

// usage: counts per number, plus the patches with no category at all, which
// take the place of number 0 (None) in the report.
void reportUsage(CollectionRun& run) {
  // Both tables are indexed by the category number itself, one entry for each value a slot byte
  // can have, and start at zero.
  std::array<std::uint64_t, 256> patches{};
  std::array<std::uint64_t, 256> libraries{};
  run.walkInputs(false, [&](const InputFile& file) {
    CategorySet inLibrary;
    run.readReporting(file.path, [&] {
      scanLibrary(file, [&](std::uint64_t, const char* record) {
        CategorySet inPatch;
        // A set holds each number once, so a patch that has a category in two slots still counts
        // as one patch for it. Slots 5, 5, 9 and the rest 0 give the set 0, 5, 9.
        for (std::size_t slot = 0; slot < kSemanticsPerPatch; ++slot) inPatch.set(slotNumber(record, slot));
        // Only a patch whose slots are all 0 leaves exactly this set. Its bit 0 stays, so the
        // library counts for None as well.
        if (inPatch == CategorySet().set(0)) {
          ++patches[0];
        } else {
          // Beside real categories a 0 is just an empty slot, so it is dropped before the set is
          // merged into the library's. In the example above, 5 and 9 each gain one patch and None
          // gains nothing.
          inPatch.reset(0);
          for (unsigned number = 1; number < 256; ++number)
            if (inPatch.test(number)) ++patches[number];
        }
        // Merging sets rather than adding counts makes a library count once for a number, however
        // many of its patches use it.
        inLibrary |= inPatch;
      });
    });
    // A library counts for what the patches read from it used, even when a
    // read failure cut it short.
    for (unsigned number = 0; number < 256; ++number)
      if (inLibrary.test(number)) ++libraries[number];
  });

  const CategoryTable& categories = run.categories();
  std::string& text = run.out().text();
  const OutputFormat format = run.options().format;
  if (format == OutputFormat::Text) text += " No    Patches  Libraries  Name\n";
  if (format == OutputFormat::Csv) text += "number,name,name_hex,past_list,patches,libraries\r\n";
  for (unsigned number = 0; number < 256; ++number) {
    // Number 0 gets a row even when its count is zero, so the report has at least that row; other
    // numbers appear only when some patch uses them.
    if (number > 0 && patches[number] == 0) continue;
    const CategoryTable::State state = categories.state(number);
    // None and Named are the two states with a name to show. In any other state json gives null
    // for name and name_hex, and past_list tells whether the number lies beyond the end of the
    // list.
    const bool named = state == CategoryTable::State::None || state == CategoryTable::State::Named;
    const bool pastList = state == CategoryTable::State::PastList;
    if (format == OutputFormat::Text) {
      // The widths 3, 11 and 11 match the header line, where the two count titles end at columns
      // 14 and 25; change both together.
      appendPadded(text, number, 3);
      appendPadded(text, patches[number], 11);
      appendPadded(text, libraries[number], 11);
      text += "  ";
      // The text format shows the name's raw bytes, without the charset conversion. A number past
      // the list shows as a question mark and the number, such as ?200.
      text += pastList ? "?" + std::to_string(number) : categories.raw(number);
      text += '\n';
    } else if (format == OutputFormat::Csv) {
      // csvCell is appended as it stands, without appendCsvField, unlike the file names and
      // messages in the other csv reports.
      text += std::to_string(number) + ',' + categories.converted(number).csvCell + ',' +
              categories.converted(number).hex + ',' + (pastList ? "yes" : "") + ',' + std::to_string(patches[number]) +
              ',' + std::to_string(libraries[number]) + "\r\n";
    } else {
      // The ordered type keeps the keys in the order written here; the plain json type would sort
      // them by name.
      const nlohmann::ordered_json row = {
          {"number", number},
          {"name", named ? nlohmann::ordered_json(categories.converted(number).utf8) : nlohmann::ordered_json(nullptr)},
          {"name_hex",
           named ? nlohmann::ordered_json(categories.converted(number).hex) : nlohmann::ordered_json(nullptr)},
          {"past_list", pastList},
          {"patches", patches[number]},
          {"libraries", libraries[number]}};
      // An indent of -1 keeps the object on one line, as JSON Lines needs. With the replace
      // handler, bytes that are not valid UTF-8 become the replacement character; the default
      // handler would throw and end the report.
      text += row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
    }
    run.out().handOverWhenFull();
  }
}

// A file name may hold any byte but '/' and NUL: in the text format a line
// end or other control byte in it would break the one-finding-a-line rule,
// so those (and the backslash that escapes them) are written as escapes.
std::string escapedLine(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    // Compared as a signed char, a byte of 0x80 or more would be negative and so below 0x20, and
    // every accented letter of a UTF-8 name would be escaped. As unsigned such bytes pass through
    // unchanged.
    const auto byte = static_cast<unsigned char>(c);
    // Doubling the backslash keeps the result unambiguous: a name with a real line end shows one
    // backslash and n, a name holding those two characters shows two backslashes and n.
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      // The upper four bits give the first digit and the lower four the second, so byte 0x1B is
      // written as \x1B and 0x7F as \x7F.
      const char digits[] = "0123456789ABCDEF";
      escaped += "\\x";
      escaped += digits[byte >> 4];
      escaped += digits[byte & 0xF];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// check: the findings, one a row in the run's format.
bool checkCollection(CollectionRun& run) {
  const OutputFormat format = run.options().format;
  std::string& text = run.out().text();
  if (format == OutputFormat::Csv) text += "file,record,message\r\n";
  // The callback writes one finding as one row. A record without a value means the finding is
  // about the whole file. The callback holds references to this function's locals, so the check
  // must not outlive this call.
  CollectionCheck check(
      run, [&](const std::string& file, std::optional<std::uint64_t> record, const std::string& message) {
        switch (format) {
          case OutputFormat::Text:
            // Only the text format needs escapedLine. The csv fields and the json strings go
            // through writers with their own quoting, and escaping here too would alter the names
            // in them.
            text += escapedLine(file);
            if (record) text += ':' + std::to_string(*record);
            text += ": " + escapedLine(message) + '\n';
            break;
          case OutputFormat::Csv:
            appendCsvField(text, file);
            // Without a record the cell stays empty but both commas are written, so every row
            // keeps its three columns.
            text += ',' + (record ? std::to_string(*record) : std::string()) + ',';
            appendCsvField(text, message);
            text += "\r\n";
            break;
          case OutputFormat::Json: {
            const nlohmann::ordered_json row = {
                {"file", file},
                {"record", record ? nlohmann::ordered_json(*record) : nlohmann::ordered_json(nullptr)},
                {"message", message}};
            text += row.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
            break;
          }
        }
        run.out().handOverWhenFull();
      });
  // True makes runCatalogAction return 1 even when the run itself finishes without a failure.
  return check.checkAll();
}

// twins: the groups of patches with one sound, in walk order.
void listTwins(CollectionRun& run, CollectionModel& model) {
  // Writes one row per patch, and the group number, counted from 1, is what ties the rows of a
  // group together. Groups and their patches are written in the order twinGroups gives them;
  // nothing is sorted here.
  const OutputFormat format = run.options().format;
  std::string& text = run.out().text();
  if (format == OutputFormat::Text) text += "Group  Patch  Name        Library\n";
  if (format == OutputFormat::Csv) text += "group,library,patch,name,name_hex\r\n";
  std::size_t group = 0;
  for (const std::vector<std::uint32_t>& twins : model.twinGroups()) {
    ++group;
    for (const std::uint32_t index : twins) {
      const Patch& patch = model.patch(index);
      const std::string& library = model.library(patch.library).path;
      // The view takes the whole fixed-size name with its exact length, so neither a terminating
      // NUL nor trailing blanks are looked for.
      const std::string_view name(patch.name.data(), patch.name.size());
      if (format == OutputFormat::Text) {
        // The widths 5 and 7 match the Group and Patch titles, and the header leaves ten columns
        // for the name before the two blanks ahead of the library.
        appendPadded(text, group, 5);
        appendPadded(text, patch.number, 7);
        text += "  ";
        text += name;
        text += "  " + library + '\n';
      } else if (format == OutputFormat::Csv) {
        text += std::to_string(group) + ',';
        appendCsvField(text, library);
        text += ',' + std::to_string(patch.number) + ',';
        // The readable name depends on the charset chosen for the run, while name_hex is made from
        // the raw bytes and stays the same under either charset.
        appendCsvField(text, run.converter().utf8Text(name));
        text += ',';
        appendHex(text, name);
        text += "\r\n";
      } else {
        std::string hex;
        appendHex(hex, name);
        // The object is put together by hand, so every free text in it has to pass through
        // jsonString. The numbers and the hex digits need no escaping.
        text += "{\"group\":" + std::to_string(group) + ",\"library\":" + jsonString(library) +
                ",\"patch\":" + std::to_string(patch.number) +
                ",\"name\":" + jsonString(run.converter().utf8Text(name)) + ",\"name_hex\":\"" + hex + "\"}\n";
      }
      run.out().handOverWhenFull();
    }
  }
}

// build: the patches find would list, copied byte for byte into a new library.
void buildLibrary(CollectionRun& run, CollectionModel& model, const PatchSelection& selection) {
  // Can be read without a test, because parseCatalogArguments throws for a build that has no
  // output path.
  const std::string& target = *run.options().outputPath;
  std::vector<std::uint32_t> chosen;
  std::unordered_set<std::uint32_t> soundsTaken;
  char record[kLibraryRecordSize] = {};
  for (std::uint32_t index = 0; index < model.patchCount(); ++index) {
    const Patch& patch = model.patch(index);
    std::copy(patch.name.begin(), patch.name.end(), record);
    std::copy(patch.categories.begin(), patch.categories.end(), record + kLibrarySemanticsOffset);
    if (!selection.keeps(record)) continue;
    // This has to come after the filter. If patches 1 and 4 share a sound and only patch 4
    // matches, testing the sound first would let patch 1 claim it and patch 4 would be lost.
    // insert gives false for a sound already taken.
    if (run.options().unique && !soundsTaken.insert(patch.sound).second) continue;
    chosen.push_back(index);
  }
  // With nothing chosen no library is written at all, rather than an empty one, and the run
  // records it as a failure.
  if (chosen.empty()) {
    run.reportFailure("sonafex-list: no patch matched; \"" + target + "\" was not written");
    return;
  }
  try {
    // The indices in chosen are rising, so the new library keeps the walk order. A refused save is
    // reported as a failure instead of leaving this function as an exception, so the caller still
    // reaches finish.
    model.writeLibrary(target, chosen, false);
  } catch (const SaveError& refusal) {
    run.reportFailure(refusal.what());
    return;
  }
  // Set only once the save has succeeded. From here on a failure can only concern the message
  // line, and its report then also says that the library exists.
  run.noteOnOutputFailure("\"" + target + "\" was written all the same");
  std::string& text = run.out().text();
  text +=
      "Wrote " + std::to_string(chosen.size()) + (chosen.size() == 1 ? " patch" : " patches") + " to " +
      storedNameOnImage(target) + "\n";
}

// For each path named for build, whether it could not be read: a library that
// is missing or fails to read, a folder that cannot be opened, a disk image or
// archive of which nothing could be read. A library built without one of them
// would quietly lack what the user asked for by name. A folder, disk image or
// archive stands for whatever is in it, so a file inside that cannot be read
// is reported and the rest is built, as the listing actions list the rest.
std::vector<bool> unreadPaths(const CatalogOptions& options, const CollectionModel& model) {
  // Failures and libraries are matched to the given words by comparing strings, so this relies on
  // the model keeping a path as it was given. The result has one entry per given path, in the same
  // order, and unreadPathsRefusal uses it by index.
  std::unordered_set<std::string> failed;
  for (const ScanFailure& failure : model.failures()) failed.insert(failure.path);
  std::unordered_set<std::string> readFrom;
  for (std::uint32_t library = 0; library < model.libraryCount(); ++library)
    if (!model.library(library).path.empty()) readFrom.insert(model.library(library).opened);
  std::vector<bool> unread;
  for (const std::string& given : options.paths) {
    const std::filesystem::path path = pathFromUtf8(given);
    std::error_code notFolder;
    // The folder test comes before the name test, so a folder whose name ends like a disk image is
    // still treated as a folder.
    if (std::filesystem::is_directory(path, notFolder)) {
      std::error_code unopened;
      // Opening the iterator is the whole test; its entries are not used. The error_code form
      // reports a failure instead of throwing, and an empty folder opens normally and so counts as
      // read.
      const std::filesystem::directory_iterator entries(path, unopened);
      unread.push_back(static_cast<bool>(unopened));
    } else if (containerKindOfName(given) != ContainerKind::None) {
      // Two conditions are needed. An image with a failure that still yielded a library is not
      // unread, and neither is one that simply holds no library and caused no failure.
      unread.push_back(failed.count(given) > 0 && readFrom.count(given) == 0);
    } else {
      unread.push_back(failed.count(given) > 0);
    }
  }
  return unread;
}

// The sentence refusing build when a path it was given could not be read
// (after each one's own failure was reported); nothing when all were.
std::optional<std::string> unreadPathsRefusal(const CatalogOptions& options, const CollectionModel& model) {
  const std::vector<bool> unread = unreadPaths(options, model);
  std::vector<std::string> named;
  for (std::size_t k = 0; k < unread.size(); ++k)
    if (unread[k]) named.push_back("\"" + options.paths[k] + "\"");
  if (named.empty()) return std::nullopt;
  std::string list = named[0];
  // Joins the quoted names as a sentence would: two become "A" and "B", three become "A", "B" and
  // "C".
  for (std::size_t k = 1; k < named.size(); ++k) list += (k + 1 == named.size() ? " and " : ", ") + named[k];
  const std::string sentence =
      "sonafex-list: " + list + " could not be read; \"" + *options.outputPath + "\" was not written";
  // Unread words side by side that name one file when joined by blanks: a
  // name with a blank, split in two by a shell because it was not quoted.
  for (std::size_t first = 0; first < unread.size(); ++first) {
    if (!unread[first]) continue;
    std::string joined = options.paths[first];
    // Tries ever longer joins from each unread word. For the words My, Fat and Pads, all unread,
    // it tests My Fat, then My Fat Pads, then Fat Pads, and the first that exists gives the hint.
    // A word that could be read ends the stretch.
    for (std::size_t last = first + 1; last < unread.size() && unread[last]; ++last) {
      joined += ' ' + options.paths[last];
      std::error_code failed;
      if (std::filesystem::exists(pathFromUtf8(joined), failed))
        return sentence + " (to name \"" + joined + "\", put it in quotes)";
    }
  }
  return sentence;
}

// A semantic file named on the command line of an action that lists patches
// would be read as a library of garbage.
void refuseSemanticFiles(const CatalogOptions& options) {
  // Looks only at the paths named by the user, not at files met inside folders. A folder whose
  // name ends like a semantic file passes, and a missing file with such a name is refused all the
  // same.
  for (const std::string& path : options.paths) {
    std::error_code failed;
    if (kindOfName(path) == InputKind::Semantic && !std::filesystem::is_directory(pathFromUtf8(path), failed))
      throw UsageError("\"" + path + "\" is a semantic file; only check reads those");
  }
}

}  // namespace

// The parsing stands inside the try, so its errors get the usage text and status 2. Refused places
// and failures give 1. Exceptions other than UsageError and OutputFailure go on to the caller.
int runCatalogAction(CatalogAction action, const std::vector<std::string>& words, const char* usage) {
  try {
    CollectionRun run(parseCatalogArguments(action, words));
    if (action != CatalogAction::Check) refuseSemanticFiles(run.options());
    if (const std::optional<std::string>& output = run.options().outputPath) {
      // build puts a new library on a disk image; nothing goes into an archive,
      // and no other output into a container.
      const bool onImage = action == CatalogAction::Build && imagePlaceOf(*output).has_value();
      // The tests run in order and the first refusal wins. A build to disk.st/NEW.LIB passes the
      // archive test, skips the container test and has its name checked. A build to a loose file
      // takes the container test, then the missing image test. Other actions take the container
      // test alone.
      std::optional<std::string> refusal =
          action == CatalogAction::Build ? archiveWriteRefusal(*output) : std::optional<std::string>();
      if (!refusal && !onImage) refusal = insideContainerRefusal(*output);
      if (!refusal && action == CatalogAction::Build)
        refusal = onImage ? libraryNameRefusal(*output) : missingImageRefusal(*output);
      if (refusal) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 1;
      }
    }
    // The names come before the filter is made, because --category may give a name of that list
    // instead of a number.
    run.loadNames();
    std::optional<PatchSelection> filter;
    if (action == CatalogAction::Find || action == CatalogAction::Build) filter.emplace(run);
    if (action == CatalogAction::Build) {
      // The new library is written whole at the end, never opened as output.
      FileStamp there;
      // Tested ahead of the scan, so a target that already exists ends the run before any library
      // is read.
      if (stampOf(*run.options().outputPath, there)) {
        std::fprintf(stderr, "Cannot save \"%s\". The file exists already; nothing was written.\n",
                     NativeFile::absolutePath(*run.options().outputPath).c_str());
        return 1;
      }
      // For build the -o path names the library, so its closing message goes to standard output.
      run.openStandardOutput();
    } else {
      run.openOutput();
    }
    std::optional<CollectionModel> model;
    if (action == CatalogAction::Twins || action == CatalogAction::Build) {
      model.emplace(run.options().charset);
      model->setNameTable(run.nameTable());
      model->scan(run.options().paths);
      // Each failure is reported before build decides to refuse. Twins has no such refusal and
      // goes on with the patches that could be read.
      for (const ScanFailure& failure : model->failures()) run.reportFailure(failure.message);
      if (action == CatalogAction::Build) {
        if (const auto refusal = unreadPathsRefusal(run.options(), *model)) {
          std::fprintf(stderr, "%s\n", refusal->c_str());
          return 1;
        }
      }
      // Which libraries lie inside the given folders is known only after the scan, so the output
      // is compared with them here, before the first row is written.
      for (std::uint32_t library = 0; library < model->libraryCount(); ++library)
        run.refuseOutputAmong(model->library(library).path);
    }
    bool found = false;
    // filter has a value only for find and build, and model only for twins and build. A new case
    // that uses either must be added to the matching condition above.
    switch (action) {
      case CatalogAction::Catalog:
        listPatches(run, nullptr);
        break;
      case CatalogAction::Find:
        listPatches(run, &*filter);
        break;
      case CatalogAction::Usage:
        reportUsage(run);
        break;
      case CatalogAction::Check:
        found = checkCollection(run);
        break;
      case CatalogAction::Twins:
        listTwins(run, *model);
        break;
      case CatalogAction::Build:
        buildLibrary(run, *model, *filter);
        break;
    }
    // Called on its own line so that it runs even when check has found something; within the
    // condition below it could be skipped.
    const bool clean = run.finish();
    return clean && !found ? 0 : 1;
  } catch (const UsageError& error) {
    std::fprintf(stderr, "sonafex-list: %s\n%s", error.what(), usage);
    return 2;
  } catch (const OutputFailure& failure) {
    // Sends rows still buffered for standard output on their way before the message goes to
    // standard error.
    std::fflush(stdout);
    std::fprintf(stderr, "sonafex-list: %s\n", failure.what());
    return 1;
  }
}

}  // namespace sonafex
