// Faults from the OS, each at the point where it can strike: sonafex-list must
// show the error box's words, keep the lines already shown and written, and
// leave its inputs byte for byte as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace sonafex::fault {
namespace {

constexpr std::size_t kBufferSize = 128;  // the export file's write buffer

// One action of sonafex-list with the inputs it reads and the export it writes.
struct Workload {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> inputs;
  std::string exportName;
};

// Each export's first line is longer than the write buffer, so a full disk can
// strike during the very first line.
Workload libraryWorkload() {
  std::string names;
  for (int i = 1; i <= 255; ++i) names += "Category number " + std::to_string(1000 + i) + "\r\n";
  std::string library = libraryRecord("Everything", {1, 2, 3, 4, 5, 6, 7, 255});
  for (int i = 1; i <= 11; ++i) library += libraryRecord("Patch " + std::to_string(i), {i, 0, 0, 0, 0, 0, 0, 2 * i});
  return {{"library", "in.lib"}, {{"d20sem.hru", names}, {"in.lib", library}}, "spisok.lbr"};
}

Workload semanticWorkload() {
  std::string table;
  for (int i = 0; i < 255; ++i) {
    std::string name = "Entry " + std::to_string(i);
    name.resize(16, ' ');
    table += name + '\x01' + static_cast<char>(i % 7 == 0 ? 0 : i);
  }
  return {{"semantic", "in.sem"}, {{"in.sem", table}}, "semspi.hru"};
}

Workload namesWorkload() {
  std::string names = std::string(150, 'L') + "\r\n";
  for (int i = 2; i <= 255; ++i) names += "Name " + std::to_string(i) + "\r\n";
  return {{"names"}, {{"d20sem.hru", names}}, "spisem.hru"};
}

Workload workloadFor(const std::string& action) {
  if (action == "library") return libraryWorkload();
  if (action == "semantic") return semanticWorkload();
  return namesWorkload();
}

void lay(const Scratch& folder, const Workload& work) {
  for (const auto& [name, bytes] : work.inputs) writeFile(folder / name, bytes);
}

std::map<std::string, std::string> fingerprints(const Scratch& folder, const Workload& work) {
  std::map<std::string, std::string> prints;
  for (const auto& [name, bytes] : work.inputs) prints[name] = fingerprint(folder / name);
  return prints;
}

// What the action shows and writes when nothing fails.
struct Baseline {
  std::vector<std::string> shown;
  std::string exported;
};

Baseline baselineOf(const Workload& work) {
  const Scratch folder;
  lay(folder, work);
  const ChildResult clean = runSonafexList(ChildSetup(work.arguments, folder.path()));
  EXPECT_EQ(clean.exitCode, 0) << clean.err;
  return {splitLines(clean.out, "\n"), readFile(folder / work.exportName)};
}

std::string shownLines(const std::vector<std::string>& lines, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

// How many lines are shown when the write buffer's hand-over number `refused`
// (0 for the first) is refused: up to the line during which it happens, or
// all of them when it falls at the close.
std::size_t linesShownUntilHandOver(const std::string& exported, std::size_t refused) {
  const std::size_t at = (refused + 1) * kBufferSize;
  std::size_t end = 0;
  std::size_t count = 0;
  for (const std::string& line : splitLines(exported, "\r\n")) {
    end += line.size() + 2;
    ++count;
    if (end >= at) break;
  }
  return count;
}

// ---------------------------------------------------------------------------
// A full disk, at each point where it can strike.

enum class Disk {
  RefusesTheCreate,      // no room left for the file itself
  FullDeviceFromStart,   // the export is /dev/full: the first hand-over fails
  RefusesThirdHandOver,  // two blocks reach the file, the third does not
  RefusesTheLastPart,    // every full block is written, the rest fails at the close
  RefusesTheClose,       // the data went out, the close reports the failure
};

struct FullDiskCase {
  const char* name;
  const char* action;
  Disk disk;
};

void PrintTo(const FullDiskCase& row, std::ostream* out) {
  *out << row.name;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, ReportsDiskFullAndKeepsWhatWasDone) {
  const FullDiskCase& row = GetParam();
  const Workload work = workloadFor(row.action);
  const Baseline clean = baselineOf(work);
  const std::size_t fullBlocks = clean.exported.size() / kBufferSize;
  ASSERT_GE(fullBlocks, 3u);
  ASSERT_NE(clean.exported.size() % kBufferSize, 0u) << "the close must have a part left to write";

  const Scratch folder;
  lay(folder, work);
  const auto before = fingerprints(folder, work);
  ChildSetup setup(work.arguments, folder.path());
  std::size_t shown = 0;
  std::optional<std::string> written;  // the export's bytes; none for the device
  switch (row.disk) {
    case Disk::RefusesTheCreate:
      setup.environment = faultOn(work.exportName, "open", 0, ENOSPC);
      break;
    case Disk::FullDeviceFromStart:
      std::filesystem::create_symlink("/dev/full", folder / work.exportName);
      shown = linesShownUntilHandOver(clean.exported, 0);
      break;
    case Disk::RefusesThirdHandOver:
      setup.environment = faultOn(work.exportName, "write", 2, ENOSPC);
      shown = linesShownUntilHandOver(clean.exported, 2);
      written = clean.exported.substr(0, 2 * kBufferSize);
      break;
    case Disk::RefusesTheLastPart:
      setup.environment = faultOn(work.exportName, "write", static_cast<long>(fullBlocks), ENOSPC);
      shown = clean.shown.size();
      written = clean.exported.substr(0, fullBlocks * kBufferSize);
      break;
    case Disk::RefusesTheClose:
      setup.environment = faultOn(work.exportName, "close", 0, ENOSPC);
      shown = clean.shown.size();
      written = clean.exported;
      break;
  }

  const ChildResult run = runSonafexList(setup);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "I/O error 28.\n");
  EXPECT_EQ(run.out, shownLines(clean.shown, shown));
  if (row.disk == Disk::RefusesTheCreate) {
    EXPECT_FALSE(std::filesystem::exists(folder / work.exportName));
  } else if (written) {
    EXPECT_EQ(readFile(folder / work.exportName), *written);
  }
  EXPECT_EQ(fingerprints(folder, work), before);
}

INSTANTIATE_TEST_SUITE_P(
    EachPoint, FullDisk,
    ::testing::Values(FullDiskCase{"LibraryCreate", "library", Disk::RefusesTheCreate},
                      FullDiskCase{"LibraryFirstLine", "library", Disk::FullDeviceFromStart},
                      FullDiskCase{"LibraryLaterHandOver", "library", Disk::RefusesThirdHandOver},
                      FullDiskCase{"LibraryLastPartAtClose", "library", Disk::RefusesTheLastPart},
                      FullDiskCase{"LibraryClose", "library", Disk::RefusesTheClose},
                      FullDiskCase{"SemanticCreate", "semantic", Disk::RefusesTheCreate},
                      FullDiskCase{"SemanticFirstHandOver", "semantic", Disk::FullDeviceFromStart},
                      FullDiskCase{"SemanticLaterHandOver", "semantic", Disk::RefusesThirdHandOver},
                      FullDiskCase{"SemanticLastPartAtClose", "semantic", Disk::RefusesTheLastPart},
                      FullDiskCase{"SemanticClose", "semantic", Disk::RefusesTheClose},
                      FullDiskCase{"NamesCreate", "names", Disk::RefusesTheCreate},
                      FullDiskCase{"NamesFirstLine", "names", Disk::FullDeviceFromStart},
                      FullDiskCase{"NamesLaterHandOver", "names", Disk::RefusesThirdHandOver},
                      FullDiskCase{"NamesLastPartAtClose", "names", Disk::RefusesTheLastPart},
                      FullDiskCase{"NamesClose", "names", Disk::RefusesTheClose}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Files and folders the OS will not open or read, descriptors running out.

// A name list longer than the reader's 64 KiB block, so a read can fail
// after whole names have come in.
Workload longNameListWorkload() {
  std::string names;
  for (int i = 1; i <= 8000; ++i) names += "Name " + std::to_string(10000 + i) + "\r\n";
  return {{"names"}, {{"d20sem.hru", names}}, "spisem.hru"};
}

constexpr std::size_t kAll = static_cast<std::size_t>(-1);
constexpr std::size_t kNoFile = kAll - 1;

struct RefusalCase {
  const char* name;
  const char* action;  // library, semantic, names or long-names
  std::function<void(const Scratch&, ChildSetup&)> arrange;
  std::string err;            // "{dir}" stands for the folder holding the inputs
  std::size_t shown;          // how many of the clean run's lines are shown
  std::size_t exportedLines;  // how many of the clean run's export lines the file holds
  int exitCode = 1;
  // The sanitizers' runtime needs descriptors of its own (a pipe to probe
  // memory, /proc files to map it) and reports nonsense without them.
  bool needsSpareDescriptorsUnderSanitizer = false;
};

std::string withFolder(std::string text, const std::filesystem::path& folder) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, folder.string());
  return text;
}

// The child works in an empty folder that it removes before it starts; the
// record file is named by its absolute path.
void workInARemovedFolder(const Scratch& folder, ChildSetup& setup) {
  const std::filesystem::path gone = folder / "gone";
  std::filesystem::create_directory(gone);
  setup.workingDirectory = gone;
  setup.removeWorkingDirectory = true;
  setup.arguments.back() = (folder / setup.arguments.back()).string();
}

std::function<void(const Scratch&, ChildSetup&)> descriptorsLeft(long spare) {
  return [spare](const Scratch&, ChildSetup& setup) {
    setup.openFileLimit = 32;
    setup.environment = sparingDescriptors(spare);
  };
}

std::function<void(const Scratch&, ChildSetup&)> unreadable(const std::string& file) {
  return [file](const Scratch& folder, ChildSetup& setup) {
    std::filesystem::permissions(folder / file, std::filesystem::perms::none);
    setup.fileModesBind = true;
  };
}

std::function<void(const Scratch&, ChildSetup&)> folderInsteadOf(const std::string& file) {
  return [file](const Scratch& folder, ChildSetup&) {
    std::filesystem::remove(folder / file);
    std::filesystem::create_directory(folder / file);
  };
}

std::function<void(const Scratch&, ChildSetup&)> readFailsAfter(const std::string& file, long reads) {
  return [file, reads](const Scratch&, ChildSetup& setup) { setup.environment = faultOn(file, "read", reads, EIO); };
}

void PrintTo(const RefusalCase& row, std::ostream* out) {
  *out << row.name;
}

class OsRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(OsRefusal, ShowsTheFailureAndKeepsWhatWasDone) {
  const RefusalCase& row = GetParam();
  if (SONAFEX_SANITIZED && row.needsSpareDescriptorsUnderSanitizer)
    GTEST_SKIP() << "needs the descriptors it takes away";
  const Workload work = std::string(row.action) == "long-names" ? longNameListWorkload() : workloadFor(row.action);
  const Baseline clean = baselineOf(work);
  const std::vector<std::string> cleanExport = splitLines(clean.exported, "\r\n");

  const Scratch folder;
  lay(folder, work);
  ChildSetup setup(work.arguments, folder.path());
  row.arrange(folder, setup);
  const auto before = fingerprints(folder, work);

  const ChildResult run = runSonafexList(setup);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitCode, row.exitCode);
  EXPECT_EQ(run.err, withFolder(row.err, folder.path()));
  EXPECT_EQ(run.out, shownLines(clean.shown, row.shown));
  const std::filesystem::path exported = setup.workingDirectory / work.exportName;
  if (row.exportedLines == kNoFile) {
    EXPECT_FALSE(std::filesystem::exists(exported));
  } else {
    std::vector<std::string> lines = cleanExport;
    if (row.exportedLines < lines.size()) lines.resize(row.exportedLines);
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    EXPECT_EQ(readFile(exported), expected);
  }
  EXPECT_EQ(fingerprints(folder, work), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsRefusal,
    ::testing::Values(RefusalCase{"LibraryInARemovedWorkingDirectory", "library", workInARemovedFolder,
                                  "Invalid filename.\nInvalid filename.\n", 0, kNoFile},
                      RefusalCase{"SemanticInARemovedWorkingDirectory", "semantic", workInARemovedFolder,
                                  "Invalid filename.\n", 0, kNoFile},
                      RefusalCase{"LibraryWithNoDescriptorLeft", "library", descriptorsLeft(0),
                                  "Too many open files.\nToo many open files.\n", 0, kNoFile, 1, true},
                      RefusalCase{"LibraryWithOneDescriptorLeft", "library", descriptorsLeft(1),
                                  "Cannot open file \"{dir}/in.lib\". Too many open files.\n", 0, 0, 1, true},
                      RefusalCase{"SemanticWithNoDescriptorLeft", "semantic", descriptorsLeft(0),
                                  "Too many open files.\n", 0, kNoFile, 1, true},
                      RefusalCase{"SemanticWithOneDescriptorLeft", "semantic", descriptorsLeft(1),
                                  "Cannot open file \"{dir}/in.sem\". Too many open files.\n", 0, 0, 1, true},
                      RefusalCase{"NamesWithNoDescriptorLeft", "names", descriptorsLeft(0),
                                  "Too many open files.\nToo many open files.\n", 0, kNoFile, 1, true},
                      RefusalCase{"SemanticFileIsAFolder", "semantic", folderInsteadOf("in.sem"),
                                  "Cannot open file \"{dir}/in.sem\". Is a directory.\n", 0, 0},
                      RefusalCase{"NameListIsAFolder", "names", folderInsteadOf("d20sem.hru"),
                                  "I/O error 21.\nList index out of bounds (0)\n", 0, 0},
                      RefusalCase{"UnreadableNameListBeforeALibrary", "library", unreadable("d20sem.hru"),
                                  "File access denied.\nList index out of bounds (0)\n", 0, 0},
                      RefusalCase{"UnreadableNameListBeforeTheNames", "names", unreadable("d20sem.hru"),
                                  "File access denied.\nList index out of bounds (0)\n", 0, 0},
                      RefusalCase{"UnreadableLibrary", "library", unreadable("in.lib"),
                                  "Cannot open file \"{dir}/in.lib\". Permission denied.\n", 0, 0},
                      RefusalCase{"LibraryReadFailsAfterTwoRecords", "library", readFailsAfter("in.lib", 2),
                                  "I/O error 5.\n", 2, 2},
                      RefusalCase{"SemanticReadFailsAfter100Entries", "semantic", readFailsAfter("in.sem", 100),
                                  "I/O error 5.\n", 100, 100},
                      RefusalCase{"NameListReadFailsAfterItsFirstBlock", "long-names", readFailsAfter("d20sem.hru", 1),
                                  "I/O error 5.\n", 255, 255}),
    [](const auto& info) { return std::string(info.param.name); });

// A named pipe with nobody at the other end must not make the program wait:
// as a record file it is refused, as the export it cannot be made.
TEST(SpecialFiles, ExportThatIsANamedPipeNobodyReadsCannotBeCreated) {
  for (const Workload& work : {libraryWorkload(), semanticWorkload(), namesWorkload()}) {
    const Scratch folder;
    lay(folder, work);
    const auto before = fingerprints(folder, work);
    ASSERT_EQ(::mkfifo((folder / work.exportName).c_str(), 0644), 0);
    const ChildResult run = runSonafexList(ChildSetup(work.arguments, folder.path()));
    EXPECT_FALSE(run.timedOut) << work.exportName;
    EXPECT_EQ(run.exitCode, 1) << work.exportName;
    EXPECT_EQ(run.err, "I/O error 6.\n") << work.exportName;
    EXPECT_EQ(run.out, "") << work.exportName;
    EXPECT_EQ(fingerprints(folder, work), before) << work.exportName;
  }
}

TEST(SpecialFiles, RecordFileThatIsANamedPipeIsRefused) {
  for (const Workload& work : {libraryWorkload(), semanticWorkload()}) {
    const Scratch folder;
    lay(folder, work);
    const std::string record = work.arguments.back();
    std::filesystem::remove(folder / record);
    ASSERT_EQ(::mkfifo((folder / record).c_str(), 0644), 0);
    const ChildResult run = runSonafexList(ChildSetup(work.arguments, folder.path()));
    EXPECT_FALSE(run.timedOut) << record;
    EXPECT_EQ(run.exitCode, 1) << record;
    EXPECT_EQ(run.err, "Cannot open file \"" + std::filesystem::canonical(folder.path()).string() + "/" + record +
                           "\". It is not a regular file.\n")
        << record;
    EXPECT_EQ(run.out, "") << record;
  }
}

// A standard output that is closed, or whose reader went away, must neither
// put display lines into the export file nor end the run before the export
// is whole; the failed writes are reported.
TEST(SpecialFiles, LostStandardOutputLeavesTheExportWhole) {
  for (const bool closed : {true, false}) {
    for (const Workload& work : {libraryWorkload(), semanticWorkload(), namesWorkload()}) {
      const Baseline clean = baselineOf(work);
      const Scratch folder;
      lay(folder, work);
      ChildSetup setup(work.arguments, folder.path());
      setup.closeStandardOutput = closed;
      setup.brokenStandardOutput = !closed;
      const ChildResult run = runSonafexList(setup);
      const std::string why = work.exportName + (closed ? ", closed" : ", broken pipe");
      EXPECT_EQ(run.signal, 0) << why;
      EXPECT_EQ(run.exitCode, 1) << why;
      EXPECT_EQ(run.err, std::string("sonafex-list: cannot write to standard output: ") +
                             (closed ? "Bad file descriptor" : "Broken pipe") + "\n")
          << why;
      EXPECT_TRUE(readFile(folder / work.exportName) == clean.exported) << why;
    }
  }
}

}  // namespace
}  // namespace sonafex::fault
