// sonafex-list end to end: the bytes on standard output and standard error,
// the export files and the exit status, in a private working directory.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "SystemTexts.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

const std::string kOdd = Bytes({0, 'A', 13, 10, 26, 0x7F, 0x81, 0xE9, 0xFF, ' '});

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += with.size())
    text.replace(at, what.size(), with);
  return text;
}

std::string semanticTable() {
  std::string bytes = semanticRecord("Strings", 7) + semanticRecord(kOdd + "zzzzzz", 0);
  for (int entry = 2; entry < 255; ++entry) bytes += semanticRecord("E", entry);
  return bytes;
}

std::string semanticOut(bool exported) {
  const std::string end = exported ? "\r\n" : "\n";
  std::string out = "7 - Strings         " + end;
  out += (exported ? "None - " : "0 - ") + kOdd + "zzzzzz" + end;
  for (int entry = 2; entry < 255; ++entry) out += std::to_string(entry) + " - E               " + end;
  return out;
}

std::string numberedNames(int count) {
  std::string names;
  for (int i = 1; i <= count; ++i) names += "Name" + std::to_string(i) + "\r\n";
  return names;
}

std::string numberedLines(int count, const std::string& end) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += std::to_string(i) + " - Name" + std::to_string(i) + end;
  return lines;
}

struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // name -> bytes; "/" makes a folder, "->X" a symlink to X
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;  // "{dir}/" stands for the working directory and its separator
  std::map<std::string, std::string> exports;
  bool removeWorkingDirectory = false;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class ListCommand : public ::testing::TestWithParam<Case> {};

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
  EXPECT_EQ(run.err, replaceAll(c.err, "{dir}/", (folder.path() / "").string()));
  if (c.removeWorkingDirectory) return;
  for (const auto& [name, bytes] : c.exports) EXPECT_EQ(readFile(folder / name), bytes) << name;
  for (const auto& [name, bytes] : c.files) {
    if (bytes != "/" && bytes.rfind("->", 0) != 0) {
      EXPECT_EQ(readFile(folder / name), bytes) << name << " changed";
    }
  }
}

const std::string kNames = "Bass\r\nWarm\r\n";
const std::string kNone8 = "None,None,None,None,None,None,None,None.";

// Cases that need /dev/full, symbolic links or a removed working directory
// are POSIX's; the rest run on every system.
std::vector<Case> listCases() {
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

INSTANTIATE_TEST_SUITE_P(Cases, ListCommand, ::testing::ValuesIn(listCases()));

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
  EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "a usage error writes no file";
}

}  // namespace
}  // namespace sonafex::testing
