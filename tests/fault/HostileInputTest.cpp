// Inputs no editor would write: huge name lists, names of every byte value,
// numbers that all point past the list. sonafex-list must finish with the
// failure that is due, or none, and never crash.
#include <gtest/gtest.h>

#include <string>

#include "ChildRun.h"
#include "SemanticNameList.h"

namespace sonafex::fault {
namespace {

std::string oneHundredMegabyteLine() {
  std::string line;
  line.reserve(100u << 20);
  while (line.size() < (100u << 20)) line += "0123456789abcdef";
  return line;
}

TEST(HugeNameList, OneLineOfOneHundredMegabytesIsOneName) {
  const Scratch folder;
  const std::string line = oneHundredMegabyteLine();
  writeFile(folder / "d20sem.hru", line);
  const std::string before = fingerprint(folder / "d20sem.hru");

  const ChildResult run = runSonafexList(ChildSetup({"names"}, folder.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "List index out of bounds (1)\n");
  EXPECT_TRUE(run.out == "1 - " + line + "\n") << "shown: " << run.out.size() << " bytes";
  EXPECT_TRUE(readFile(folder / "spisem.hru") == "1 - " + line + "\r\n");
  EXPECT_EQ(fingerprint(folder / "d20sem.hru"), before);
}

// The list has no limit of its own: memory is what runs out, and that is the
// list's failure, not a crash. A sanitized program keeps too much address
// space in reserve for a limit on it to mean anything.
TEST(HugeNameList, LargerThanMemoryIsUnableToInsertALine) {
  if (SONAFEX_SANITIZED) GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
  const Scratch folder;
  writeFile(folder / "d20sem.hru", oneHundredMegabyteLine() + "\r\nSecond\r\n");
  ChildSetup setup({"names"}, folder.path());
  setup.addressSpaceLimit = rlim_t{64} << 20;
  const ChildResult run = runSonafexList(setup);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "Unable to insert a line.\nList index out of bounds (0)\n");
  EXPECT_EQ(run.out, "");
}

TEST(HugeNameList, AMillionShortLinesAreAllKeptAndTheFirst255Listed) {
  const Scratch folder;
  std::string names;
  std::string expected;
  for (int i = 1; i <= 1'000'000; ++i) {
    const std::string name = "n" + std::to_string(i);
    names += name + "\r\n";
    if (i <= 255) expected += std::to_string(i) + " - " + name + "\n";
  }
  writeFile(folder / "d20sem.hru", names);

  const ChildResult run = runSonafexList(ChildSetup({"names"}, folder.path()));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, expected);

  // The program only ever lists 255; the list itself must hold every line.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  SemanticNameList list;
  LoadSemanticNames(list);
  std::filesystem::current_path(previous);
  ASSERT_EQ(list.count(), 1'000'000u);
  EXPECT_EQ(list.at(999'999), "n1000000");
}

// Every byte that is not a line end or the end mark passes from the name list
// and from the library's names into the lines and the exports unchanged.
TEST(OddBytes, NamesMadeOfEveryByteValue) {
  const Scratch folder;
  std::string names;
  std::vector<std::string> listed;
  for (int value = 0; value < 256; ++value) {
    if (value == 10 || value == 13 || value == 26) continue;
    listed.push_back(std::string("<") + static_cast<char>(value) + static_cast<char>(value) + ">");
  }
  listed.push_back("");
  listed.push_back(" ");
  for (const std::string& name : listed) names += name + "\r\n";
  writeFile(folder / "d20sem.hru", names);

  std::string library;
  std::string shown;
  std::string exported;
  for (int first = 0; first < 256; first += 10) {
    std::string name;
    for (int value = first; value < first + 10; ++value) name += static_cast<char>(value % 256);
    const int number = first / 10 + 1;
    library += libraryRecord(name, {number, 0, 0, 0, 0, 0, 0, 255});
    shown += name + ":" + std::to_string(number) + ",0,0,0,0,0,0,255.\n";
    exported += name + ":" + listed[number - 1] + ",None,None,None,None,None,None, .\r\n";
  }
  writeFile(folder / "odd.lib", library);

  const ChildResult libraryRun = runSonafexList(ChildSetup({"library", "odd.lib"}, folder.path()));
  EXPECT_EQ(libraryRun.exitCode, 0);
  EXPECT_EQ(libraryRun.err, "");
  EXPECT_TRUE(libraryRun.out == shown);
  EXPECT_TRUE(readFile(folder / "spisok.lbr") == exported);

  std::string numbered;
  for (std::size_t i = 0; i < listed.size(); ++i) numbered += std::to_string(i + 1) + " - " + listed[i] + "\r\n";
  const ChildResult namesRun = runSonafexList(ChildSetup({"names"}, folder.path()));
  EXPECT_EQ(namesRun.exitCode, 0);
  EXPECT_TRUE(readFile(folder / "spisem.hru") == numbered);
}

TEST(OddBytes, EveryNumberPastTheListStopsAtTheFirstRecord) {
  const Scratch folder;
  writeFile(folder / "d20sem.hru", "Bass\r\nStrings\r\nBrass\r\n");
  std::string library;
  for (int number = 4; number <= 255; number += 8) {
    library += libraryRecord("Past", {number, number + 1, number + 2, number + 3, number + 4, number + 5, number + 6,
                                      std::min(number + 7, 255)});
  }
  writeFile(folder / "past.lib", library);
  const std::string before = fingerprint(folder / "past.lib");

  const ChildResult run = runSonafexList(ChildSetup({"library", "past.lib"}, folder.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "List index out of bounds (3)\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(readFile(folder / "spisok.lbr"), "");
  EXPECT_EQ(fingerprint(folder / "past.lib"), before);
}

// A record file that is also the action's export file, by name or by a link,
// must be refused before the export is created: creating it truncates it.
TEST(OddBytes, RecordFileThatIsItsOwnExportIsLeftWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* record;      // the file that holds the bytes
    const char* linkedFrom;  // an export name linked to it, or none
  };
  const Case cases[] = {
      {"library named like its export", {"library", "spisok.lbr"}, "spisok.lbr", nullptr},
      {"export linked to the library", {"library", "a.lib"}, "a.lib", "spisok.lbr"},
      {"semantic file named like its export", {"semantic", "semspi.hru"}, "semspi.hru", nullptr},
  };
  for (const Case& row : cases) {
    const Scratch folder;
    writeFile(folder / "d20sem.hru", "Bass\r\n");
    writeFile(folder / row.record, libraryRecord("Kept", {1}) + libraryRecord("Kept too", {0}));
    if (row.linkedFrom != nullptr) std::filesystem::create_symlink(row.record, folder / row.linkedFrom);
    const std::string before = fingerprint(folder / row.record);

    const ChildResult run = runSonafexList(ChildSetup(row.arguments, folder.path()));
    EXPECT_EQ(run.exitCode, 1) << row.name;
    EXPECT_EQ(run.err, "Cannot open file \"" + (folder / row.arguments[1]).string() +
                           "\". The process cannot access the file because it is being used by another process.\n")
        << row.name;
    EXPECT_EQ(run.out, "") << row.name;
    EXPECT_EQ(fingerprint(folder / row.record), before) << row.name;
  }
}

}  // namespace
}  // namespace sonafex::fault
