// The collection actions of sonafex-list end to end: catalog, usage, find and
// check over small libraries, folders and name lists, through the real
// executable. CSV is read back by Python's csv module, JSON by nlohmann's parser.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

using Files = std::map<std::string, std::string>;  // name -> bytes; "/" makes a folder, "->X" a link to X

// Takes the entries in the map's order, sorted by name, and makes the parent folders before each
// one, so "lib/sub/c.lib" needs no entry for "lib/sub". A folder that is already there is no
// failure. The two special forms are told apart by their bytes alone, so an ordinary file whose
// content is "/" or starts with "->" cannot be made with this.
void makeFiles(const ScratchFolder& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    // Runs for all three kinds of entry, since neither writing a file nor making a link creates
    // the folders above it.
    std::filesystem::create_directories((folder / name).parent_path());
    // The link text after "->" is stored as it stands and its target need not exist. Cases use
    // this to make a file that a folder walk finds but that cannot be opened.
    if (bytes == "/")
      std::filesystem::create_directories(folder / name);
    else if (bytes.rfind("->", 0) == 0)
      std::filesystem::create_symlink(bytes.substr(2), folder / name);
    else
      writeFile(folder / name, bytes);
  }
}

// Works on its own copy of the text and returns it. `what` must not be empty: an empty string is
// found at every position, so the loop would not end.
std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  // The search goes on after the inserted text, not inside it, so a replacement that contains
  // `what` is not replaced again.
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

// Number 1 is Bass and number 2 is Warm. Number 0 needs no entry and shows as None, and 3 is the
// first number past the list, shown as "?3" in text output.
const std::string kNames = "Bass\r\nWarm\r\n";
// The heading when a name list was read. Without one the expected heading ends after S8, so those
// cases spell it out instead of using this.
const std::string kHeader = "Patch  Name         S1  S2  S3  S4  S5  S6  S7  S8  Categories\n";
// Seven slots rather than eight, so a case can put its own first category before it: "Bass," +
// kNone7 is a patch with 1 in slot 1 and 0 elsewhere.
const std::string kNone7 = "None,None,None,None,None,None,None";

// One run of the program: the files to lay out, the arguments, and the exit status and both
// streams, which must match in full. The fields are filled by position, so their order must stay
// in step with the cases below.
struct Case {
  const char* name;
  Files files;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;  // "{dir}" stands for the working directory
};

// GoogleTest finds this by the argument's type and uses it to print the parameter. The suites
// below give no name generator, so their tests are numbered and this name tells which case a
// number stands for.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Carries no state. Four suites (Catalog, Usage, Find and Check) instantiate it, so one test body
// serves all four actions.
class CollectionAction : public ::testing::TestWithParam<Case> {};

// Runs the program inside a fresh folder holding the case's files, compares status and streams,
// and then looks at the folder itself: the reading actions must leave no export behind and must
// not change an input.
TEST_P(CollectionAction, WritesItsReportAndTouchesNoFile) {
  const Case& c = GetParam();
  ScratchFolder folder;
  makeFiles(folder, c.files);
  // The scratch folder is the working directory of the run, so relative arguments such as "lib"
  // and the default name list "d20sem.hru" are looked up there.
  const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  // The scratch folder's path differs from run to run, so the expected text carries "{dir}" and
  // gets the real path here.
  EXPECT_EQ(run.err, replaceAll(c.err, "{dir}", folder.path().string()));
  // These are the fixed names that the library, names and semantic actions export to. A collection
  // action must not create one of them as a side effect.
  for (const char* exportFile : {"spisok.lbr", "spisem.hru", "semspi.hru"})
    EXPECT_FALSE(std::filesystem::exists(folder / exportFile)) << exportFile;
  // Folders and links are skipped because their map value is an instruction to makeFiles, not
  // content that could be read back.
  for (const auto& [name, bytes] : c.files)
    if (bytes != "/" && bytes.rfind("->", 0) != 0) {
      EXPECT_EQ(readFile(folder / name), bytes) << name << " changed";
    }
}

// A folder of libraries in every letter case, a file that is no library, a
// subfolder, and a link back to the folder itself, which is not followed.
const Files kCollection = {
    {"d20sem.hru", kNames},
    {"lib/b.LIB", libraryRecord("Beta", {2, 2})},
    {"lib/a.lib", libraryRecord("Alpha", {1, 0, 0, 0, 0, 0, 0, 3}) + libraryRecord("Bare", {}) + "tail"},
    {"lib/notes.txt", "not a library"},
    {"lib/sub/c.lib", libraryRecord("Gamma", {2, 1})},
    {"lib/loop", "->.."},
};

// The first case fixes the layout: libraries in sorted order with a blank line between them, patch
// numbers starting at 1 in each, and no row or message for the 4 bytes "tail". Alpha holds 1 in
// slot 1 and 3 in slot 8, so it ends in "?3" with a list of two names. A missing default name list
// costs a warning and exit 0, while a missing one given with --names is exit 1; both still print
// the rows. An unreadable library gives exit 1 and the others are still listed.
INSTANTIATE_TEST_SUITE_P(
    Catalog, CollectionAction,
    ::testing::Values(
        Case{"FolderInSortedOrderWithNamesAndUnknownNumbers",
             kCollection,
             {"catalog", "lib"},
             0,
             kHeader + "lib/a.lib\n" +
                 "    1  Alpha         1   0   0   0   0   0   0   3  Bass,None,None,None,None,None,None,?3\n" +
                 "    2  Bare          0   0   0   0   0   0   0   0  None," + kNone7 + "\n" +  //
                 "\nlib/b.LIB\n" +
                 "    1  Beta          2   2   0   0   0   0   0   0  Warm,Warm,None,None,None,None,None,None\n" +
                 "\nlib/sub/c.lib\n" +
                 "    1  Gamma         2   1   0   0   0   0   0   0  Warm,Bass,None,None,None,None,None,None\n",
             ""},
        Case{"RawNameBytesAsTheOtherActionsShowThem",
             {{"d20sem.hru", kNames}, {"x.lib", libraryRecord(Bytes({'A', 0, 0x84, 9}), {})}},
             {"catalog", "x.lib"},
             0,
             kHeader + "x.lib\n    1  " + Bytes({'A', 0, 0x84, 9}) + "          0   0   0   0   0   0   0   0  None," +
                 kNone7 + "\n",
             ""},
        Case{"WithoutANameListNumbersOnlyAndOneWarning",
             {{"x.lib", libraryRecord("Solo", {7}) + libraryRecord("Duo", {8})}},
             {"catalog", "x.lib"},
             0,
             "Patch  Name         S1  S2  S3  S4  S5  S6  S7  S8\nx.lib\n"
             "    1  Solo          7   0   0   0   0   0   0   0\n"
             "    2  Duo           8   0   0   0   0   0   0   0\n",
             "sonafex-list: no name list \"d20sem.hru\" (File not found): category names are left empty\n"},
        Case{"AFileThatCannotBeOpenedIsReportedAndTheRunGoesOn",
             {{"d20sem.hru", kNames}, {"x.lib", libraryRecord("Kept", {1})}},
             {"catalog", "gone.lib", "x.lib"},
             1,
             kHeader + "x.lib\n    1  Kept          1   0   0   0   0   0   0   0  Bass," + kNone7 + "\n",
             "Cannot open file \"{dir}/gone.lib\". No such file or directory.\n"},
        Case{"AFileGoneBetweenListingAndReadingIsReportedAndSkipped",
             {{"d20sem.hru", kNames}, {"lib/a.lib", "->gone.lib"}, {"lib/b.lib", libraryRecord("Kept", {})}},
             {"catalog", "lib"},
             1,
             kHeader + "lib/b.lib\n    1  Kept          0   0   0   0   0   0   0   0  None," + kNone7 + "\n",
             "Cannot open file \"{dir}/lib/a.lib\". No such file or directory.\n"},
        Case{"AnExplicitNameListThatIsMissingIsAFailure",
             {{"x.lib", libraryRecord("Kept", {})}},
             {"catalog", "--names", "other.txt", "x.lib"},
             1,
             "Patch  Name         S1  S2  S3  S4  S5  S6  S7  S8\nx.lib\n"
             "    1  Kept          0   0   0   0   0   0   0   0\n",
             "Cannot read the name list \"other.txt\". File not found.\n"}));

// Counts patches, not slots: Beta holds 2 twice but adds one patch, so 2 has two patches, Beta and
// Gamma. Row 0 counts patches with no category at all, here just Bare, although the others have
// empty slots too. In the second case B fills row 0 and A row 1, and both count double because
// x.lib is given twice. Number 2 is in the list but unused there, so it has no row.
INSTANTIATE_TEST_SUITE_P(Usage, CollectionAction,
                         ::testing::Values(Case{"CountsPatchesAndLibrariesPerNumber",
                                                kCollection,
                                                {"usage", "lib"},
                                                0,
                                                " No    Patches  Libraries  Name\n"
                                                "  0          1          1  None\n"
                                                "  1          2          2  Bass\n"
                                                "  2          2          2  Warm\n"
                                                "  3          1          1  ?3\n",
                                                ""},
                                           Case{"AFileGivenTwiceCountsTwice",
                                                {{"d20sem.hru", kNames},
                                                 {"x.lib", libraryRecord("A", {1, 1}) + libraryRecord("B", {})}},
                                                {"usage", "x.lib", "x.lib"},
                                                0,
                                                " No    Patches  Libraries  Name\n"
                                                "  0          2          2  None\n"
                                                "  1          2          2  Bass\n",
                                                ""}));

// Conditions are joined with "and": Warm together with 1 leaves just Gamma {2, 1}, as Beta lacks 1
// and Alpha lacks 2. A category may be given by name or number, and a number past the list, such
// as 3, is still searched for. "AM" matches inside "Gamma". The charset governs the comparison,
// not the text output: byte 0x84 matches a capital A umlaut but is printed as the same raw byte.
// No match prints the heading alone and is exit 0.
INSTANTIATE_TEST_SUITE_P(
    Find, CollectionAction,
    ::testing::Values(
        Case{"ByCategoryNameInAnyCase",
             kCollection,
             {"find", "--category", "bass", "lib"},
             0,
             kHeader + "lib/a.lib\n" +
                 "    1  Alpha         1   0   0   0   0   0   0   3  Bass,None,None,None,None,None,None,?3\n" +
                 "\nlib/sub/c.lib\n" +
                 "    1  Gamma         2   1   0   0   0   0   0   0  Warm,Bass,None,None,None,None,None,None\n",
             ""},
        Case{"EveryCategoryMustMatch",
             kCollection,
             {"find", "--category", "Warm", "--category=1", "lib"},
             0,
             kHeader + "lib/sub/c.lib\n" +
                 "    1  Gamma         2   1   0   0   0   0   0   0  Warm,Bass,None,None,None,None,None,None\n",
             ""},
        Case{"ByPartOfTheNameInAnyCase",
             kCollection,
             {"find", "--name", "AM", "lib"},
             0,
             kHeader + "lib/sub/c.lib\n" +
                 "    1  Gamma         2   1   0   0   0   0   0   0  Warm,Bass,None,None,None,None,None,None\n",
             ""},
        Case{"ANumberPastTheListCanBeFound",
             kCollection,
             {"find", "--category", "3", "--name", "alp", "lib"},
             0,
             kHeader + "lib/a.lib\n" +
                 "    1  Alpha         1   0   0   0   0   0   0   3  Bass,None,None,None,None,None,None,?3\n",
             ""},
        Case{"UmlautsMatchInAnyCaseByTheAtariCharset",
             {{"d20sem.hru", kNames}, {"x.lib", libraryRecord(Bytes({'K', 0x84, 's', 'e'}), {})}},
             {"find", "--charset", "atari-st", "--name", "K\u00C4SE", "x.lib"},
             0,
             kHeader + "x.lib\n    1  " + Bytes({'K', 0x84, 's', 'e'}) +
                 "          0   0   0   0   0   0   0   0  None," + kNone7 + "\n",
             ""},
        Case{"NothingFoundIsNoFailure", kCollection, {"find", "--name", "zzz", "lib"}, 0, kHeader, ""}));

// Names as check shows them: converted, so a finding stays on one line.
const std::string kCheckNames =
    "Bass\r\n\r\nBass\r\nA\rB\r\nC\x1a"
    "D\r\n\x1axyz";

INSTANTIATE_TEST_SUITE_P(
    Check, CollectionAction,
    ::testing::Values(
        Case{"NothingOddIsExitZeroAndNoOutput",
             {{"d20sem.hru", kNames}, {"x.lib", libraryRecord("Fine", {1, 2})}},
             {"check", "x.lib"},
             0,
             "",
             ""},
        Case{"LibraryFindings",
             {{"d20sem.hru", kNames},
              {"lib/a.lib", libraryRecord(Bytes({'Z', 0, 0, 10}), {}) + libraryRecord("Dup", {1, 0, 9}, 'p') +
                                libraryRecord("Dup", {}, 'q') + std::string(44, 'x')},
              {"lib/b.lib", libraryRecord("Dup", {}, 'r')}},
             {"check", "lib"},
             1,
             "lib/a.lib:1: name \"Z\u2400\u2400\u240A      \" holds 2 zero bytes and 1 control byte "
             "(hex 5A00000A202020202020)\n"
             "lib/a.lib:2: slot 3 holds number 9, past the 2 names of the list\n"
             "lib/a.lib:3: name \"Dup       \" repeats record 2\n"
             "lib/a.lib: the 44 bytes after the last whole record are ignored (812 bytes is not a multiple of 256)\n"
             "lib/b.lib:1: name \"Dup       \" is also record 2 of lib/a.lib\n",
             ""},
        // The sound is bytes 10 to 247: a copy filed under other categories is
        // still a copy, and one byte of the sound makes another patch.
        Case{"ANameAgainIsAFindingOnlyWithAnotherSound",
             {{"d20sem.hru", kNames},
              {"lib/a.lib", libraryRecord("Copy", {1}, 'c') + libraryRecord("Copy", {2}, 'c')},
              {"lib/b.lib", libraryRecord("Copy", {}, 'c') + [] {
                 // Starts out with the same fill 'c' as the records in lib/a.lib and differs from
                 // them in its categories, like the record before it, which must give no finding.
                 std::string record = libraryRecord("Copy", {}, 'c');
                 // Changes just the last byte of the sound, so a comparison that stopped one byte
                 // early would take this record for a copy and miss the expected finding.
                 record[247] = 'd';
                 return record;
               }()}},
             {"check", "lib"},
             1,
             "lib/b.lib:2: name \"Copy      \" is also record 1 of lib/a.lib\n",
             ""},
        Case{"SemanticFilesGivenOrFoundThatAreNot4590Bytes",
             {{"d20sem.hru", kNames},
              {"s/exact.sem", std::string(4590, 'e')},
              {"s/long.SEM", std::string(4600, 'l')},
              {"s/short.sem", std::string(100, 's')},
              {"empty.sem", ""}},
             {"check", "s", "empty.sem"},
             1,
             "s/long.SEM: 4600 bytes, not 4590: the 10 bytes after entry 255 are ignored\n"
             "s/short.sem: 100 bytes, not 4590: entry 6 is cut short and entries 7 to 255 lie past its end\n"
             "empty.sem: 0 bytes, not 4590: entries 1 to 255 lie past its end\n",
             ""},
        Case{"NameListFindings",
             {{"d20sem.hru", kCheckNames}, {"x.lib", libraryRecord("Fine", {})}},
             {"check", "x.lib"},
             1,
             "d20sem.hru:4: 1 lone CR is dropped from name 4\n"
             "d20sem.hru:5: the 1 byte after a Ctrl-Z are dropped from name 5\n"
             "d20sem.hru:6: a Ctrl-Z ends the list here; the 3 bytes after it are ignored\n"
             "d20sem.hru:2: name 2 is empty\n"
             "d20sem.hru:3: name 3 \"Bass\" repeats name 1\n",
             ""},
        Case{"NamesNoNumberCanReach",
             {{"names.txt",
               [] {
                 // Two names more than a number can reach, so the message has to give a range, 256
                 // to 257. The library uses 255, the last name that can be reached, which must not
                 // be a finding.
                 std::string names;
                 for (int i = 1; i <= 257; ++i) names += "N" + std::to_string(i) + "\n";
                 return names;
               }()},
              {"x.lib", libraryRecord("Fine", {255})}},
             {"check", "--names", "names.txt", "x.lib"},
             1,
             "names.txt:256: names 256 to 257 cannot be reached by any number (only 1 to 255 can)\n",
             ""},
        Case{"AFileThatCannotBeReadIsExitOneEvenWithNoFinding",
             {{"d20sem.hru", kNames}},
             {"check", "gone.lib"},
             1,
             "",
             "Cannot open file \"{dir}/gone.lib\". No such file or directory.\n"}));

// Writes one patch whose name and categories hold commas and quotes, then lets Python read the
// file, so the quoting is judged by a parser that shares no code with the program.
TEST(CollectionOutput, CsvIsRfc4180AndReadsBackCellForCell) {
  ScratchFolder folder;
  // Both category names need quoting in CSV, one for its comma and one for its quotes. Number 40
  // in slot 8 lies past the two names and tests the cells that stay empty.
  makeFiles(folder, {{"d20sem.hru", "Lo,w\r\n\"Hi\"\r\n"},
                     {"a.lib", libraryRecord(Bytes({'a', ',', '"', 'b', '"', 0x84, 1}), {1, 2, 0, 0, 0, 0, 0, 40})}});
  // With -o the rows go to the file, so standard output must stay empty.
  const RunResult run =
      runProgram(SONAFEX_LIST_PATH, {"catalog", "--format", "csv", "-o", "all.csv", "a.lib"}, folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  const std::string csv = readFile(folder / "all.csv");
  // Stops the test here if the file is too short: size() - 2 would wrap around and substr would
  // throw.
  ASSERT_GE(csv.size(), 2u);
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  // Checks that the first LF has a CR right before it. With the check of the last two bytes this
  // covers both lines of the file, the heading and the single row.
  EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1) << "every line ends with CR LF";

  // newline='' hands the line ends to the csv module untouched, and strict=True makes it raise an
  // error on bad quoting. The script then ends with a status other than 0, which the assertion
  // below reports. The rows come back as JSON, so cells with commas or quotes survive the trip.
  const RunResult parsed = runProgram(PYTHON3_PATH,
                                      {"-c",
                                       "import csv, json, sys\n"
                                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                       "    print(json.dumps(list(csv.reader(f, strict=True))))\n",
                                       (folder / "all.csv").string()},
                                      folder.path());
  ASSERT_EQ(parsed.status, 0) << parsed.err;
  const auto rows = nlohmann::json::parse(parsed.out);
  ASSERT_EQ(rows.size(), 2u);
  // Library, patch, name and name_hex make 4, three groups of 8 slots (semantic, category and
  // category_hex) make 24, and past_list makes 29.
  ASSERT_EQ(rows[0].size(), 29u);
  // The loop below indexes this row by the heading's length, so both must be equally long before
  // it starts.
  ASSERT_EQ(rows[1].size(), 29u);
  // Keyed by heading, so the checks below do not depend on the order of the columns.
  std::map<std::string, std::string> cell;
  for (std::size_t column = 0; column < rows[0].size(); ++column)
    cell[rows[0][column].get<std::string>()] = rows[1][column].get<std::string>();
  EXPECT_EQ(cell["library"], "a.lib");
  EXPECT_EQ(cell["patch"], "1");
  // The field is 10 bytes wide: 7 given bytes and 3 spaces of padding, which are kept.
  EXPECT_EQ(cell["name"], "a,\"b\"\u201E\u2401   ");  // windows-1252 0x84 and the stand-in for byte 1
  // The bytes as stored, padding included. 0x84 and 0x01 stay readable here whatever the charset
  // turned them into in the name column.
  EXPECT_EQ(cell["name_hex"], "612C2262228401202020");
  EXPECT_EQ(cell["semantic_1"], "1");
  EXPECT_EQ(cell["semantic_8"], "40");
  // A name from the list, "None" for number 0 and an empty cell for a number past the list are
  // three different results, checked on slots 1, 3 and 8.
  EXPECT_EQ(cell["category_1"], "Lo,w");
  EXPECT_EQ(cell["category_2"], "\"Hi\"");
  EXPECT_EQ(cell["category_3"], "None");
  EXPECT_EQ(cell["category_8"], "");
  EXPECT_EQ(cell["category_hex_1"], "4C6F2C77");
  EXPECT_EQ(cell["category_hex_8"], "");
  // Gives the slot, counted from 1, and not the number in it: slot 8 holds 40.
  EXPECT_EQ(cell["past_list"], "8");
}

// Each output line must be a JSON value of its own, one per patch. The name carries a quote, a
// backslash and a zero byte, which would break the line if they were not escaped or converted.
TEST(CollectionOutput, JsonLinesParseWithNullForNumbersWithoutName) {
  ScratchFolder folder;
  makeFiles(folder, {{"d20sem.hru", kNames},
                     {"a.lib", libraryRecord(Bytes({0x9A, 'b', '"', '\\', 0}), {1, 9}) + libraryRecord("Two", {})}});
  const RunResult run =
      runProgram(SONAFEX_LIST_PATH, {"catalog", "--format", "json", "--charset", "atari-st", "a.lib"}, folder.path());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<nlohmann::json> rows;
  std::istringstream lines(run.out);
  // parse throws on a malformed line, so a line that is not JSON fails the test at this point.
  for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["library"], "a.lib");
  EXPECT_EQ(rows[0]["patch"], 1);
  EXPECT_EQ(rows[0]["name"], "\u00DCb\"\\\u2400     ");
  EXPECT_EQ(rows[0]["name_hex"], "9A62225C002020202020");
  EXPECT_EQ(rows[0]["semantics"], nlohmann::json({1, 9, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(rows[0]["categories"][0], "Bass");
  // Number 9 has no name in a list of two. Null keeps that apart from number 0, whose category is
  // the text "None".
  EXPECT_TRUE(rows[0]["categories"][1].is_null());
  EXPECT_TRUE(rows[0]["categories_hex"][1].is_null());
  EXPECT_EQ(rows[0]["categories"][2], "None");
  // Slots count from 1 here, although the array index of the same slot above is 1 because arrays
  // count from 0.
  EXPECT_EQ(rows[0]["past_list"], nlohmann::json({2}));
  EXPECT_EQ(rows[1]["patch"], 2);
  // With nothing past the list the value is an empty array, not null or a missing key, so a reader
  // can treat each row alike.
  EXPECT_EQ(rows[1]["past_list"], nlohmann::json::array());
}

// One library serves both actions: its patch holds 2 and 5 against a list of two names, and the
// "x" after it makes the file 257 bytes, one more than a whole record.
TEST(CollectionOutput, UsageAndCheckInCsvAndJson) {
  ScratchFolder folder;
  makeFiles(folder, {{"d20sem.hru", kNames}, {"a.lib", libraryRecord("A", {2, 5}) + "x"}});
  const RunResult usage = runProgram(SONAFEX_LIST_PATH, {"usage", "--format", "json", "a.lib"}, folder.path());
  EXPECT_EQ(usage.status, 0);
  std::istringstream lines(usage.out);
  std::vector<nlohmann::json> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(nlohmann::json::parse(line));
  // Rows for 0, 2 and 5. Number 1 is in the list but unused, so it gets none.
  ASSERT_EQ(rows.size(), 3u);
  // Row 0 is there even when it counts nothing: the single patch has categories, so both counts
  // are 0.
  EXPECT_EQ(rows[0], nlohmann::json::parse(R"({"number":0,"name":"None","name_hex":"4E6F6E65","past_list":false,)"
                                           R"("patches":0,"libraries":0})"));
  EXPECT_EQ(rows[1]["name"], "Warm");
  EXPECT_EQ(rows[2]["number"], 5);
  EXPECT_TRUE(rows[2]["name"].is_null());
  EXPECT_EQ(rows[2]["past_list"], true);

  const RunResult check = runProgram(SONAFEX_LIST_PATH, {"check", "--format", "csv", "a.lib"}, folder.path());
  // The run itself works, but it has findings, and those alone make the status 1.
  EXPECT_EQ(check.status, 1);
  // The first message contains a comma and is therefore quoted, the second is not. A finding about
  // the whole file has no record number, so its cell is empty.
  EXPECT_EQ(check.out,
            "file,record,message\r\n"
            "a.lib,1,\"slot 2 holds number 5, past the 2 names of the list\"\r\n"
            "a.lib,,the 1 byte after the last whole record are ignored (257 bytes is not a multiple of 256)\r\n");
}

// The rows of a folder are read and written by several threads at once, in
// batches of libraries; however the batches fall, with a library large enough
// to be handed on in pieces, empty ones and ones that cannot be opened among
// them, the output is each library's own catalogue joined in walk order, and
// each failure stands right after the rows of the libraries before it.
TEST(CollectionOutput, ManyLibrariesComeOutInWalkOrderWithFailuresInPlace) {
  ScratchFolder folder;
  Files files = {{"d20sem.hru", kNames}};
  std::vector<std::string> walkOrder;
  // The numbers run from 100 to 139, all with three digits, so sorting the paths as text gives the
  // order in which they are made. walkOrder relies on that.
  for (int i = 0; i < 40; ++i) {
    const std::string path = "lib/l" + std::to_string(100 + i) + ".lib";
    walkOrder.push_back(path);
    // Libraries 5, 22 and 39 are links to a missing file: one early, one right after the large
    // library and one at the very end of the walk.
    if (i % 17 == 5) {
      files[path] = "->gone.lib";
      continue;
    }
    // Library 21 gets 6000 records, 1,536,000 bytes. The multiples of 9 get none, and the rest
    // hold 1 to 5, so batches differ in size and some libraries have no rows.
    const int records = i == 21 ? 6000 : i % 9 == 0 ? 0 : i % 5 + 1;
    std::string bytes;
    for (int r = 0; r < records; ++r) {
      // Mixes in names that need quoting in CSV and JSON and names with bytes outside ASCII, so
      // the formats differ in more than their separators.
      const std::string name = r % 7 == 3   ? "Q,\"" + std::to_string(r)
                               : r % 7 == 4 ? Bytes({'U', 0x84, 1})
                                            : "P" + std::to_string(r);
      // Slot 1 runs over 0 to 2, slot 2 over 0 to 3 and slot 8 is 0 or 9, so some numbers are past
      // the two names of the list and some are not.
      bytes += libraryRecord(name, {r % 3, (i + r) % 4, 0, 0, 0, 0, 0, r % 2 ? 9 : 0});
    }
    // Libraries 3, 14, 25 and 36 end in 16 bytes that are no whole record. Library 36 is also a
    // multiple of 9, so it holds nothing but that tail.
    if (i % 11 == 3) bytes += "part of a record";
    files[path] = bytes;
  }
  makeFiles(folder, files);

  for (const std::string format : {"text", "csv", "json"}) {
    // Standard output and standard error in one stream, as on a terminal.
    const auto catalogue = [&](const std::string& path) {
      // The shell sets $0, $1 and $2 from the arguments after its script, so no path or format has
      // to be quoted into it. exec puts the program in the shell's place, so the status is the
      // program's own.
      return runProgram("/bin/sh",
                        {"-c", "exec \"$0\" catalog --format \"$1\" \"$2\" 2>&1", SONAFEX_LIST_PATH, format, path},
                        folder.path());
    };
    const RunResult whole = catalogue("lib");
    // Three links lead nowhere, which makes the whole run exit 1 although the other libraries are
    // listed.
    EXPECT_EQ(whole.status, 1);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on a mismatch, and the
    // large library makes them very long.
    EXPECT_TRUE(whole.out == joinedCatalogues(walkOrder, format, catalogue))
        << format << ": the folder's catalogue is not its libraries' joined";
  }
}

// Each case must end with status 2, an empty standard output and a message that names the wrong
// argument, followed by the usage. The files are compared afterwards because three cases aim -o at
// a file the run would read.
TEST(CollectionUsage, BadArgumentsAreExitTwoAndNameWhatWasWrong) {
  ScratchFolder folder;
  const std::string library = libraryRecord("Keep", {1});
  makeFiles(folder, {{"d20sem.hru", kNames}, {"a.lib", library}, {"lib/in.lib", library}, {"b.sem", "x"}});
  // The message is given without the program's name in front and the usage behind, which the loop
  // adds. The case with "." shows that an input found by walking a folder is protected like one
  // named directly.
  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"catalog"}, "'catalog' needs at least one PATH"},
      {{"find", "a.lib"}, "'find' needs --category or --name"},
      {{"catalog", "--format", "xml", "a.lib"}, "unknown format 'xml' (text, csv or json)"},
      {{"catalog", "--charset", "latin9", "a.lib"}, "unknown charset 'latin9' (windows-1252 or atari-st)"},
      {{"usage", "--category", "Bass", "a.lib"}, "'--category' is only for find"},
      {{"find", "--category", "Nope", "a.lib"}, "no category named 'Nope' in \"d20sem.hru\""},
      {{"find", "--category", "256", "a.lib"}, "category number 256 is not between 1 and 255"},
      {{"catalog", "a.lib", "-o"}, "'-o' needs a value"},
      {{"catalog", "--bogus", "a.lib"}, "unknown option '--bogus' for catalog"},
      {{"catalog", "b.sem"}, "\"b.sem\" is a semantic file; only check reads those"},
      {{"catalog", "-o", "a.lib", "a.lib"}, "the output file \"a.lib\" is one of the inputs and would be emptied"},
      {{"catalog", "-o", "lib/in.lib", "."},
       "the output file \"lib/in.lib\" is one of the inputs and would be emptied"},
      {{"catalog", "-o", "d20sem.hru", "a.lib"},
       "the output file \"d20sem.hru\" is the name list and would be emptied"},
  };
  for (const auto& c : cases) {
    const RunResult run = runProgram(SONAFEX_LIST_PATH, c.args, folder.path());
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "");
    // rfind with position 0 tests just the start of the text, so the usage lines after "Usage:"
    // are left to other tests.
    EXPECT_EQ(run.err.rfind("sonafex-list: " + std::string(c.err) + "\nUsage:", 0), 0u) << run.err;
  }
  // Opening an output file empties it, so these hold only if the refusal comes before the output
  // is opened.
  EXPECT_EQ(readFile(folder / "a.lib"), library);
  EXPECT_EQ(readFile(folder / "lib/in.lib"), library);
  EXPECT_EQ(readFile(folder / "d20sem.hru"), kNames);
}

}  // namespace
}  // namespace sonafex::testing
