// sonafex-list end to end: the bytes on standard output and standard error,
// the export files and the exit status, in a private working directory.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ExportFile.h"
#include "RunProgram.h"
#include "SystemTexts.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

// Ten bytes, the full width of a patch name, with a zero byte, CR, LF and 26 among them. They must
// come out unchanged in the listing and in the export. The semantic cases add "zzzzzz" to reach
// that format's 16 bytes.
const std::string kOdd = Bytes({0, 'A', 13, 10, 26, 0x7F, 0x81, 0xE9, 0xFF, ' '});

// Used to put the scratch folder into expected messages: "{dir}/gone.lib" becomes the full path of
// gone.lib. The text to replace must not be empty, or the loop would not end.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

// Builds a full table of 255 entries, 4590 bytes. The first holds number 7 and the second number 0
// with odd bytes in its name; from index 2 on the number equals the index, up to 254. semanticOut
// gives the matching listing, so the two must be changed together.
std::string semanticTable() {
  std::string bytes = semanticRecord("Strings", 7) + semanticRecord(kOdd + "zzzzzz", 0);
  for (int entry = 2; entry < 255; ++entry) bytes += semanticRecord("E", entry);
  return bytes;
}

// Builds the text expected for semanticTable. The display and the export differ in two ways: the
// line end, LF against CR LF, and number 0, which the export writes as "None". Names keep their
// padding to 16 characters.
std::string semanticOut(bool exported) {
  const std::string end = exported ? "\r\n" : "\n";
  std::string out = "7 - Strings         " + end;
  out += (exported ? "None - " : "0 - ") + kOdd + "zzzzzz" + end;
  for (int entry = 2; entry < 255; ++entry) out += std::to_string(entry) + " - E               " + end;
  return out;
}

// Writes "Name1" to "Name<count>" as a name list with CR LF. The number in a name equals its line,
// so a listing that slips by one shows at once.
std::string numberedNames(int count) {
  std::string names;
  for (int i = 1; i <= count; ++i) names += "Name" + std::to_string(i) + "\r\n";
  return names;
}

// The listing of numberedNames. `end` is LF for the display and CR LF for the export: with a count
// of 2 it gives "1 - Name1" and "2 - Name2", each followed by it.
std::string numberedLines(int count, const std::string& end) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += std::to_string(i) + " - Name" + std::to_string(i) + end;
  return lines;
}

// One run with what it must print and what it must leave in the export files. Fields are filled by
// position. The last has a default, so cases that keep their working directory leave it out.
struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // name -> bytes; "/" makes a folder, "->X" a symlink to X
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;  // "{dir}/" stands for the working directory and its separator
  // File name to the bytes expected after the run. An empty string asks for an export with nothing
  // in it. With no entry here, as for an export linked to /dev/full, no export is compared.
  std::map<std::string, std::string> exports;
  bool removeWorkingDirectory = false;
};

// Prints the case's name in place of the parameter's raw bytes. The tests of this suite are
// numbered, so a failure is traced to its case by this.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ListCommand : public ::testing::TestWithParam<Case> {};

// Lays out the files, runs the program among them and compares status, streams and exports byte
// for byte. The inputs are read again at the end, since a listing must leave them as they were.
TEST_P(ListCommand, PrintsListsAndExportsByteForByte) {
  const Case& c = GetParam();
  ScratchFolder folder;
  for (const auto& [name, bytes] : c.files) {
    if (bytes == "/")
      std::filesystem::create_directory(folder / name);
    else if (bytes.rfind("->", 0) == 0)
      std::filesystem::create_symlink(bytes.substr(2), folder / name);
    else
      writeFile(folder / name, bytes);
  }
  const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path(), c.removeWorkingDirectory);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  // Appending an empty name gives the path a closing separator of the system's own kind, so
  // "{dir}/" in a case also fits where that is not a slash.
  EXPECT_EQ(run.err, replaceAll(c.err, "{dir}/", (folder.path() / "").string()));
  // The folder is gone in this case, so there is neither an export nor an input left to read.
  if (c.removeWorkingDirectory) return;
  for (const auto& [name, bytes] : c.exports) EXPECT_EQ(readFile(folder / name), bytes) << name;
  for (const auto& [name, bytes] : c.files) {
    // Folders and links hold no bytes of their own to compare; a link here may lead to /dev/full.
    if (bytes != "/" && bytes.rfind("->", 0) != 0) {
      EXPECT_EQ(readFile(folder / name), bytes) << name << " changed";
    }
  }
}

const std::string kNames = "Bass\r\nWarm\r\n";
// Eight empty slots with the full stop that ends a line of the library export.
const std::string kNone8 = "None,None,None,None,None,None,None,None.";

// Cases that need /dev/full, symbolic links or a removed working directory
// are POSIX's; the rest run on every system.
std::vector<Case> listCases() {
  // The library cases show how a failure leaves its mark. Number 3 with two names is index 2
  // counted from 0, hence "out of bounds (2)"; patch Two is then neither shown nor exported, while
  // One stays in both. Without a name list the run reports it and goes on, as number 0 needs no
  // name, but the status is still 1. A library that cannot be opened leaves an empty export. A
  // list of 300 names is cut at 255, and one of 3 fails after its third line.
  std::vector<Case> cases{
      Case{"LibraryShowsNumbersAndExportsNames",
           {{"d20sem.hru", kNames},
            {"a.lib", libraryRecord("Fat Bass", {1, 0, 0, 0, 0, 0, 0, 2}) + libraryRecord(kOdd, {}) + "tail"}},
           {"library", "a.lib"},
           0,
           "Fat Bass  :1,0,0,0,0,0,0,2.\n" + kOdd + ":0,0,0,0,0,0,0,0.\n",
           "",
           {{"spisok.lbr", "Fat Bass  :Bass,None,None,None,None,None,None,Warm.\r\n" + kOdd + ":" + kNone8 + "\r\n"}}},
      Case{"LibraryWithoutNameListReportsItAndGoesOn",
           {{"a.lib", libraryRecord("Zero", {})}},
           {"library", "a.lib"},
           1,
           "Zero      :0,0,0,0,0,0,0,0.\n",
           "File not found.\n",
           {{"spisok.lbr", "Zero      :" + kNone8 + "\r\n"}}},
      Case{"LibraryNumberPastTheListStopsThere",
           {{"d20sem.hru", kNames}, {"a.lib", libraryRecord("One", {2}) + libraryRecord("Two", {3})}},
           {"library", "a.lib"},
           1,
           "One       :2,0,0,0,0,0,0,0.\n",
           "List index out of bounds (2)\n",
           {{"spisok.lbr", "One       :Warm,None,None,None,None,None,None,None.\r\n"}}},
      Case{"LibraryMissing",
           {{"d20sem.hru", kNames}},
           {"library", "gone.lib"},
           1,
           "",
           "Cannot open file \"{dir}/gone.lib\". " + kNoSuchFileText + ".\n",
           {{"spisok.lbr", ""}}},
      Case{"LibraryThatIsAFolder",
           {{"d20sem.hru", kNames}, {"x.lib", "/"}},
           {"library", "x.lib"},
           1,
           "",
           "Cannot open file \"{dir}/x.lib\". " + kFolderAsFileText + ".\n",
           {{"spisok.lbr", ""}}},
      Case{"SemanticListsAllEntries",
           {{"b.sem", semanticTable()}},
           {"semantic", "b.sem"},
           0,
           semanticOut(false),
           "",
           {{"semspi.hru", semanticOut(true)}}},
      Case{"NamesListsTheFirst255",
           {{"d20sem.hru", numberedNames(300)}},
           {"names"},
           0,
           numberedLines(255, "\n"),
           "",
           {{"spisem.hru", numberedLines(255, "\r\n")}}},
      Case{"NamesShortListFailsAtTheFirstMissingName",
           {{"d20sem.hru", numberedNames(3)}},
           {"names"},
           1,
           numberedLines(3, "\n"),
           "List index out of bounds (3)\n",
           {{"spisem.hru", numberedLines(3, "\r\n")}}}};
#ifndef _WIN32
  cases.insert(cases.end(),
               {Case{"LibraryExportOnAFullDiskFailsAtTheClose",
                     {{"d20sem.hru", kNames}, {"a.lib", libraryRecord("Pad", {1})}, {"spisok.lbr", "->/dev/full"}},
                     {"library", "a.lib"},
                     1,
                     "Pad       :1,0,0,0,0,0,0,0.\n",
                     "I/O error 28.\n",
                     {}},
                Case{"NamesOnAFullDiskStopAfterTheLineThatFillsTheBuffer",
                     {{"d20sem.hru", numberedNames(255)}, {"spisem.hru", "->/dev/full"}},
                     {"names"},
                     1,
                     numberedLines(12, "\n"),  // 9 lines of 11 bytes with CR LF, then 13 each: line 12 reaches 128
                     "I/O error 28.\n",
                     {}},
                Case{"NamesInARemovedWorkingDirectory",
                     {},
                     {"names"},
                     1,
                     "",
                     "Invalid filename.\nInvalid filename.\n",
                     {},
                     true}});
#endif
  return cases;
}

// ValuesIn takes a vector made at run time, which is needed because the number of cases depends on
// the system.
INSTANTIATE_TEST_SUITE_P(Cases, ListCommand, ::testing::ValuesIn(listCases()));

// A second program writing the export file meanwhile (here this test, through
// the core) turns the run away before it reads or writes anything.
TEST(ListCommandTwoWriters, ARunIsRefusedWhileAnotherWriterHoldsTheExport) {
#ifdef _WIN32
  const std::string refused = "I/O error 32.\n";  // the sharing violation
#else
  const std::string refused = "I/O error 11.\n";  // EWOULDBLOCK from the lock
#endif
  ScratchFolder folder;
  const std::string library = libraryRecord("Kept", {1});
  writeFile(folder / "a.lib", library);
  writeFile(folder / "d20sem.hru", kNames);
  // The bare name has to lead to the same file as folder / "spisok.lbr", which the run writes to
  // and which is read at the end. The object stays open during the run, and that is what makes the
  // run the second writer.
  ExportFile first("spisok.lbr");
  first.writeLine("first");
  const RunResult run = runProgram(SONAFEX_LIST_PATH, {"library", "a.lib"}, folder.path());
  // Writing goes on after the refused run, to show that the first writer's file was not closed,
  // replaced or cut short by it.
  first.writeLine("still first");
  first.close();
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, refused);
  // Both lines of the first writer and nothing else: the refused run has neither emptied the file
  // nor added to it.
  EXPECT_EQ(readFile(folder / "spisok.lbr"), "first\r\nstill first\r\n");
  EXPECT_EQ(readFile(folder / "a.lib"), library);
}

#ifndef _WIN32
// Two runs on two large libraries started together in one folder, as a user
// would start them: a run that comes second is turned away whole, and
// spisok.lbr is the complete listing of a run that succeeded, never a mix.
TEST(ListCommandTwoWriters, TwoRunsStartedTogetherNeverMixTheirExports) {
  constexpr int kRecords = 50000;  // long enough that the runs overlap
  ScratchFolder folder;
  writeFile(folder / "d20sem.hru", kNames);
  // The two writers differ in name and category, so a line from the wrong run shows up in a
  // comparison with the expected listing.
  const struct {
    const char* library;
    const char* name;
    int number;
    const char* category;
  } writers[] = {{"first.lib", "First", 1, "Bass"}, {"second.lib", "Second", 2, "Warm"}};
  std::string shown[2];
  std::string exported[2];
  StartedProgram runs[2];
  // Builds each library together with the two texts its run should produce, the display with
  // numbers and the export with names.
  for (int i = 0; i < 2; ++i) {
    std::string library;
    for (int k = 0; k < kRecords; ++k) {
      library += libraryRecord(writers[i].name, {writers[i].number});
      // Pads the name to the 10 characters of the field: ten spaces are added and the result is
      // cut, so "First" gets five and "Second" four.
      shown[i] += (writers[i].name + std::string(10, ' ')).substr(0, 10) + ":" + std::to_string(writers[i].number) +
                  ",0,0,0,0,0,0,0.\n";
      exported[i] += (writers[i].name + std::string(10, ' ')).substr(0, 10) + ":" + writers[i].category +
                     ",None,None,None,None,None,None,None.\r\n";
    }
    writeFile(folder / writers[i].library, library);
  }
  // Both runs are started before either is waited for; waiting inside this loop would run them one
  // after the other. Each has its own files for output and errors, so neither can mix with the
  // other's.
  for (int i = 0; i < 2; ++i) {
    runs[i] = startProgram(SONAFEX_LIST_PATH, {"library", writers[i].library}, folder.path(),
                           folder / ("out" + std::to_string(i)), folder / ("err" + std::to_string(i)));
  }
  bool succeeded[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    const RunResult run = finishProgram(runs[i]);
    succeeded[i] = run.status == 0;
    // How the runs overlap is up to the system, so either may win, and both may succeed if one
    // ends before the other opens the export. What is ruled out is a run in between: it shows its
    // whole listing or nothing at all.
    if (succeeded[i]) {
      EXPECT_TRUE(run.out == shown[i]) << writers[i].library << ": " << run.out.size() << " bytes shown";
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.status, 1) << writers[i].library;
      EXPECT_EQ(run.out, "") << writers[i].library;
      EXPECT_EQ(run.err, "I/O error 11.\n") << writers[i].library;
    }
  }
  // Two runs that turn each other away would both pass the checks above, so at least one must have
  // got through.
  EXPECT_TRUE(succeeded[0] || succeeded[1]);
  const std::string written = readFile(folder / "spisok.lbr");
  // If both succeeded, the file may hold either listing, as the order is not known. The listing of
  // a refused run is not accepted.
  EXPECT_TRUE((succeeded[0] && written == exported[0]) || (succeeded[1] && written == exported[1]))
      << "spisok.lbr is no run's listing: " << written.size() << " bytes";
}
#endif

// Compares just the start of each stream, so the help text can grow without changes here. An empty
// expected start puts no demand on that stream.
TEST(ListCommandUsage, HelpVersionAndUsageErrors) {
  ScratchFolder folder;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* outStart;
    const char* errStart;
  } cases[] = {
      {{"--version"}, 0, "sonafex-list 1.1\n", ""},
      {{"--help"}, 0, "Usage: sonafex-list", ""},
      {{}, 2, "", "sonafex-list: no action given\nUsage:"},
      {{"library"}, 2, "", "sonafex-list: expected exactly one FILE"},
      {{"names", "extra"}, 2, "", "sonafex-list: 'names' takes no FILE"},
      {{"shuffle"}, 2, "", "sonafex-list: unknown action 'shuffle'"},
  };
  for (const auto& c : cases) {
    const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
    EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << run.out;
    EXPECT_EQ(run.err.rfind(c.errStart, 0), 0u) << run.err;
  }
  // Checked once after all the cases, as they share the folder: neither the help nor a refused
  // command line may create an export.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "a usage error writes no file";
}

// ---- help, and the usage after a usage error

const std::string kEveryUsage =
    "Usage: sonafex-list library FILE\n"
    "  or:  sonafex-list semantic FILE\n"
    "  or:  sonafex-list names\n"
    "  or:  sonafex-list catalog|usage|find|check|twins [OPTION]... PATH...\n"
    "  or:  sonafex-list build -o NEW.lib [OPTION]... PATH...\n"
    "  or:  sonafex-list rename [--charset CHARSET] LIBRARY PATCH NAME\n"
    "  or:  sonafex-list rename --hex HEX LIBRARY PATCH\n"
    "  or:  sonafex-list set-category [OPTION]... LIBRARY PATCH SLOT CATEGORY\n"
    "  or:  sonafex-list copy SOURCE PATCHES TARGET [--at N | --over N]\n"
    "  or:  sonafex-list move SOURCE PATCHES TARGET [--at N]\n"
    "  or:  sonafex-list delete LIBRARY PATCHES\n"
    "  or:  sonafex-list restore LIBRARY\n"
    "  or:  sonafex-list format FILE.st|FILE.msa [--size KB] [--label NAME]\n"
    "  or:  sonafex-list help [ACTION]\n"
    "  or:  sonafex-list --help | --version\n";

// The line that closes the usage after an error. When no known action was given, the cases pass
// the literal word "ACTION".
std::string readMore(const std::string& action) {
  return "Run 'sonafex-list help " + action + "' for more.\n";
}

// Like Case, but for the help texts: standard output is compared by its start and standard error
// in full. In the cases with status 2 the whole message is therefore in `err`.
struct HelpCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out;            // standard output starts with it
  std::string err;            // standard error, whole
  // Text that would show that too much was printed, such as the section heading of another group
  // of actions. It is left empty where there is nothing to rule out.
  std::string notShown = {};  // in another action's help only
};

void PrintTo(const HelpCase& c, std::ostream* out) {
  *out << c.name;
}

class ActionHelp : public ::testing::TestWithParam<HelpCase> {};

// Runs in an empty folder, so files named in the arguments, such as a.lib, do not exist. The
// answer has to come from the command line alone, before a file is opened.
TEST_P(ActionHelp, ShowsTheUsageOfTheActionAsked) {
  const HelpCase& c = GetParam();
  ScratchFolder folder;
  const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
  EXPECT_EQ(run.err, c.err);
  // An empty string is found at position 0 of every text, so without this guard the cases that
  // leave notShown out would fail.
  if (!c.notShown.empty()) {
    EXPECT_EQ(run.out.find(c.notShown), std::string::npos) << run.out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A mistake in a known action is status 2 and shows just that action's usage lines: "find" is
// picked out of the line it shares with others, and "rename" keeps both of its forms. With no
// action or an unknown one the whole list follows. Asked-for help is status 0 on standard output,
// also when -h comes after an incomplete command. The function at the end makes the case names
// part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cli, ActionHelp,
    ::testing::Values(
        HelpCase{"AListingsMistake",
                 {"library"},
                 2,
                 "",
                 "sonafex-list: expected exactly one FILE\nUsage: sonafex-list library FILE\n" + readMore("library")},
        HelpCase{"ACollectionActionNamedAloneOnItsSharedLine",
                 {"find", "a.lib"},
                 2,
                 "",
                 "sonafex-list: 'find' needs --category or --name\nUsage: sonafex-list find [OPTION]... PATH...\n" +
                     readMore("find")},
        HelpCase{"BothLinesOfAnEdit",
                 {"rename", "a.lib"},
                 2,
                 "",
                 "sonafex-list: 'rename' takes LIBRARY, PATCH and NAME\n"
                 "Usage: sonafex-list rename [--charset CHARSET] LIBRARY PATCH NAME\n"
                 "  or:  sonafex-list rename --hex HEX LIBRARY PATCH\n" +
                     readMore("rename")},
        HelpCase{"AnArrangingMistake",
                 {"delete", "a.lib"},
                 2,
                 "",
                 "sonafex-list: 'delete' takes LIBRARY and PATCHES\nUsage: sonafex-list delete LIBRARY PATCHES\n" +
                     readMore("delete")},
        HelpCase{"ADiskMistake",
                 {"format"},
                 2,
                 "",
                 "sonafex-list: 'format' takes one FILE.st or FILE.msa\n"
                 "Usage: sonafex-list format FILE.st|FILE.msa [--size KB] [--label NAME]\n" +
                     readMore("format")},
        HelpCase{"NoActionListsEveryAction",
                 {},
                 2,
                 "",
                 "sonafex-list: no action given\n" + kEveryUsage + readMore("ACTION")},
        HelpCase{"AnUnknownActionListsEveryAction",
                 {"shuffle"},
                 2,
                 "",
                 "sonafex-list: unknown action 'shuffle'\n" + kEveryUsage + readMore("ACTION")},
        HelpCase{"HelpOfAnUnknownAction",
                 {"help", "shuffle"},
                 2,
                 "",
                 "sonafex-list: unknown action 'shuffle'\n" + kEveryUsage + readMore("ACTION")},
        HelpCase{"HelpOptionOfFormat",
                 {"format", "--help"},
                 0,
                 "Usage: sonafex-list format FILE.st|FILE.msa [--size KB] [--label NAME]\n\nDisk images:\n",
                 "",
                 "Arranging changes"},
        HelpCase{"HelpOptionAfterAnEditsWords",
                 {"rename", "a.lib", "1", "-h"},
                 0,
                 "Usage: sonafex-list rename [--charset CHARSET] LIBRARY PATCH NAME\n"
                 "  or:  sonafex-list rename --hex HEX LIBRARY PATCH\n\nEdits change one library",
                 "",
                 "Disk images:"},
        HelpCase{"HelpOfAnArrangingAction",
                 {"help", "move"},
                 0,
                 "Usage: sonafex-list move SOURCE PATCHES TARGET [--at N]\n\nArranging changes libraries in place",
                 "",
                 "Edits change"},
        HelpCase{"HelpOfACollectionAction",
                 {"help", "build"},
                 0,
                 "Usage: sonafex-list build -o NEW.lib [OPTION]... PATH...\n\nCollection actions read",
                 "",
                 "Arranging changes"},
        HelpCase{"HelpOfAListing",
                 {"help", "names"},
                 0,
                 "Usage: sonafex-list names\n\n  library FILE",
                 "",
                 "Collection actions read"}),
    [](const auto& info) { return std::string(info.param.name); });

// Ties the two ways to ask for the whole help together by comparing their full output, so a change
// to one that misses the other fails here.
TEST(WholeHelp, IsWhatHelpAloneShows) {
  ScratchFolder folder;
  const RunResult help = runProgram(SONAFEX_LIST_PATH, {"help"}, folder.path());
  const RunResult option = runProgram(SONAFEX_LIST_PATH, {"--help"}, folder.path());
  EXPECT_EQ(help.status, 0);
  // The start is checked as well, since two equally wrong texts would pass the comparison below.
  EXPECT_EQ(help.out.rfind(kEveryUsage, 0), 0u) << help.out;
  EXPECT_EQ(help.out, option.out);
  EXPECT_EQ(help.err, "");
}

}  // namespace
}  // namespace sonafex::testing
