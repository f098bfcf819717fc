/*
 * Turns a rename or set-category command into one RecordEdit: a record number, an offset within
 * the record and the bytes to put there. runEditAction parses the words, works out all three and
 * only then calls editLibrary, so a bad argument or an unknown category name stops the run before
 * the library is touched. Usage errors go to usageFailure, while a name list or category name that
 * fails ends with status 1.
 */
#include "EditCommand.h"

#include <cstdio>
#include <optional>

#include "ActionOutcome.h"
#include "Charset.h"
#include "CommandWords.h"
#include "LibraryEdit.h"
#include "Listings.h"
#include "NameTable.h"
#include "SemanticNameList.h"
#include "UsageError.h"
#include "WholeNumber.h"

namespace sonafex {

const char kEditHelp[] =
    "\n"
    "Edits change one library in place and print nothing when they succeed:\n"
    "\n"
    "  rename [--charset CHARSET] LIBRARY PATCH NAME\n"
    "  rename --hex HEX LIBRARY PATCH\n"
    "                   the ten name bytes of patch PATCH (1-based) become NAME,\n"
    "                   written in the charset (every character the windows show\n"
    "                   for a byte, the stand-ins of control bytes included) and\n"
    "                   padded with blanks; --hex gives 1 to 10 bytes as hex digits\n"
    "  set-category [--names FILE] [--charset CHARSET] LIBRARY PATCH SLOT CATEGORY\n"
    "                   slot SLOT (1 to 8) of patch PATCH takes CATEGORY: a number\n"
    "                   0 to 255, None, or a whole name of the name list\n"
    "\n"
    "Only the bytes named change. A save writes a new file beside the library and\n"
    "swaps it in at once, so a crash leaves the old library or the new one, whole.\n"
    "The first save keeps the original bytes in LIBRARY.bak beside it; an existing\n"
    ".bak is never overwritten. A library that another program changes meanwhile\n"
    "is not overwritten. A library on a disk image (disk.st/SOUNDS/PADS.LIB) is\n"
    "changed on the disk, and the image is saved the same way, its original kept\n"
    "in disk.st.bak; a damaged or full disk is refused with nothing written. A\n"
    "library inside an archive is never changed: copy the disk image out first.\n"
    "Exit status 1 when the edit could not be saved or was refused (the\n"
    "library, its .bak and the folder are then as they were), 2 for bad arguments.\n"
    "\n"
    "Examples:\n"
    "  sonafex-list rename bank.lib 3 \"Warm Pad\"\n"
    "      patch 3 of bank.lib is now called \"Warm Pad  \"\n"
    "  sonafex-list set-category bank.lib 3 1 Bass\n"
    "      the first category slot of patch 3 holds Bass\n";

namespace {

// The options and positional words of both actions, before their number or meaning is checked;
// runEditAction does that, since it depends on the action.
struct EditArguments {
  Charset charset = Charset::Windows1252;
  std::optional<std::string> hex;
  std::string namesPath = kSemanticNamesFile;
  bool namesGiven = false;
  std::vector<std::string> positional;
};

EditArguments parseEditArguments(std::string_view action, const std::vector<std::string>& words) {
  EditArguments arguments;
  // A word like -3 is a number, not an option.
  const auto isOption = [](const std::string& word) {
    // With this test "-3" reaches the number check as a positional word. A new patch name such as
    // "-Pad" still looks like an option and has to come after "--".
    return word.size() >= 2 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
  };
  readCommandWords(
      words, isOption, [&](const std::string& word) { arguments.positional.push_back(word); },
      [&](const OptionWord& met) {
        const std::string& option = met.name;
        const std::string& word = met.word;
        // Call this at most once for each option: when no value was attached with "=", every call
        // takes another word from the command line.
        const auto value = met.value;
        if (option == "--charset") {
          const std::string name = value();
          const auto charset = charsetNamed(name);
          if (!charset) throw UsageError("unknown charset '" + name + "' (windows-1252 or atari-st)");
          arguments.charset = *charset;
        } else if (option == "--hex" && action == "rename") {
          arguments.hex = value();
        } else if (option == "--names" && action == "set-category") {
          arguments.namesPath = value();
          arguments.namesGiven = true;
          if (arguments.namesPath.empty()) throw UsageError("'--names' needs a file name");
        } else {
          throw UsageError("unknown option '" + word + "' for " + std::string(action));
        }
      });
  return arguments;
}

// 1-based on the command line, 0-based in the file. A number whose record
// would lie past the largest offset a file can have is no patch of any library.
std::uint64_t patchRecord(const std::string& word) {
  // With this bound, record number times record size cannot overflow 64 bits. Whether the library
  // really has that many patches is not checked here.
  constexpr std::uint64_t kLargestPatch = UINT64_MAX / kLibraryRecordSize;
  std::uint64_t number = 0;
  switch (readWholeNumber(word, kLargestPatch, number)) {
    case NumberRead::NotANumber:
      throw UsageError("patch '" + word + "' is not a number");
    case NumberRead::TooLarge:
      throw UsageError("patch " + word + " is past the largest patch number, " + std::to_string(kLargestPatch));
    case NumberRead::Read:
      break;
  }
  // Zero has to be refused before the subtraction, which would wrap it to the largest 64-bit
  // number. Patch 3 gives record 2.
  if (number == 0) throw UsageError("patch numbers start at 1");
  return number - 1;
}

std::string hexBytes(const std::string& hex) {
  // These checks come first so that the loop below always finds whole pairs and std::stoi never
  // meets a character it would throw on.
  if (hex.empty() || hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError("--hex '" + hex + "' is not an even number of hex digits");
  if (hex.size() > 2 * kLibraryNameSize) throw UsageError("--hex gives at most 10 bytes");
  std::string bytes;
  for (std::size_t at = 0; at < hex.size(); at += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  // The size check above means this can only lengthen the name: "4142" becomes "AB" followed by
  // eight blanks.
  bytes.resize(kLibraryNameSize, ' ');
  return bytes;
}

NameTable loadNames(const EditArguments& arguments) {
  SemanticNameList names;
  bool read = false;
  // A failure is passed over only when the default list was to be used and no name came out of it.
  // A list the user named, or one that broke off partway, is an error, since a lookup in half a
  // list could miss a name.
  try {
    LoadSemanticNamesFrom(names, arguments.namesPath);
    read = true;
  } catch (const Failure& failure) {
    // Numbers still work without a list; a name is then unknown, which the
    // lookup says.
    if (arguments.namesGiven || names.count() > 0)
      throw SaveError("Cannot read the name list \"" + arguments.namesPath + "\". " + errorBoxText(failure.what()));
  }
  // The read flag tells the table whether the list was read through, so an empty table from a
  // missing list can be told from an empty list.
  return NameTable(std::move(names), read, arguments.namesPath);
}

}  // namespace

bool isEditAction(std::string_view word) {
  return word == "rename" || word == "set-category";
}

int runEditAction(std::string_view action, const std::vector<std::string>& words, const char* usage) {
  RecordEdit edit;
  std::string library;
  try {
    const EditArguments arguments = parseEditArguments(action, words);
    const std::vector<std::string>& given = arguments.positional;
    if (action == "rename") {
      // With --hex the new name is the option's value, so only LIBRARY and PATCH are left as
      // positional words.
      const std::size_t wanted = arguments.hex ? 2 : 3;
      if (given.size() != wanted)
        throw UsageError(arguments.hex ? "'rename --hex HEX' takes LIBRARY and PATCH"
                                       : "'rename' takes LIBRARY, PATCH and NAME");
      library = given[0];
      edit.record = patchRecord(given[1]);
      // The name bytes are at the start of the record, so a rename replaces them from offset 0.
      edit.offset = 0;
      edit.bytes = arguments.hex ? hexBytes(*arguments.hex) : patchNameBytes(given[2], arguments.charset);
    } else {
      if (given.size() != 4) throw UsageError("'set-category' takes LIBRARY, PATCH, SLOT and CATEGORY");
      library = given[0];
      edit.record = patchRecord(given[1]);
      const std::string& slot = given[2];
      std::uint64_t slotNumber = 0;
      if (readWholeNumber(slot, 8, slotNumber) != NumberRead::Read || slotNumber < 1)
        throw UsageError("slot '" + slot + "' is not between 1 and 8");
      // Each slot is one byte and the slots lie side by side: slot 1 is at kLibrarySemanticsOffset
      // itself, slot 8 seven bytes further on.
      edit.offset = static_cast<std::uint32_t>(kLibrarySemanticsOffset + (slotNumber - 1));
      const std::string& category = given[3];
      unsigned number = 0;
      std::uint64_t read = 0;
      // Numbers are tried before names, so the name list is read only when the word is not a
      // number. "300" is refused as too large and is not looked up as a name.
      if (const NumberRead result = readWholeNumber(category, 255, read); result != NumberRead::NotANumber) {
        if (result == NumberRead::TooLarge)
          throw UsageError("category number " + category + " is not between 0 and 255");
        number = static_cast<unsigned>(read);
      } else {
        // A name depends on the list: an unknown one is a failure, not bad usage.
        const TextConverter converter(arguments.charset);
        // Without this inner catch the outer handler would take the unknown name for a usage error
        // and print the usage text.
        try {
          number = loadNames(arguments).numberFor(category, converter);
        } catch (const UsageError& unknown) {
          throw SaveError(unknown.what());
        }
      }
      // A one-byte string makes the edit replace this slot alone and leave its neighbours as they
      // are.
      edit.bytes = std::string(1, static_cast<char>(number));
    }
  } catch (const UsageError& error) {
    return usageFailure(error, usage);
  } catch (const SaveError& failure) {
    std::fprintf(stderr, "sonafex-list: %s\n", failure.what());
    return 1;
  }
  // The library is opened for change only here, outside the try block above, and writeOutcome
  // turns the result into the exit status.
  return writeOutcome([&] { editLibrary(library, {edit}, nullptr); });
}

}  // namespace sonafex
