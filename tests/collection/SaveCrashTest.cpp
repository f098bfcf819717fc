// A save killed at each of its steps, two saves of one library at once, and
// every state a power cut could leave: the library is always the old one or
// the new one, whole, and no edit is lost. The killing is done by fork() and
// the calls are recorded by a preloaded shim, so these run where POSIX does.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <iostream>
#include <algorithm>

#include "BlankDisk.h"
#include "CollectionModel.h"
#include "CrashModel.h"
#include "Fat12Writer.h"
#include "MsaWriter.h"
#include "InputWalk.h"
#include "LibraryEdit.h"
#include "RunProgram.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;

// The parent sets this before fork(), and the child compares against the value it inherited in its
// copy of the memory.
SaveStep stopAt;

// SIGKILL cannot be caught, so no destructor or exit handler of the child tidies up after the
// step. What the child had already handed to the system stays visible, so this shows the death of
// a process, not the loss of a disk cache; the PowerCut test covers that.
void killAtStep(SaveStep step) {
  if (step == stopAt) ::kill(::getpid(), SIGKILL);
}

// 5000 records of 256 bytes and a 4-byte tail make 1,280,004 bytes. The tail is no whole record,
// so comparing whole files also shows that a save carries such a remainder over.
std::string original() {
  std::string bytes;
  for (int k = 0; k < 5000; ++k) bytes += libraryRecord("Patch " + std::to_string(k), {k % 7}, static_cast<char>(k));
  return bytes + "tail";
}

TEST(SaveCrash, KilledAtEveryStepLeavesTheOldOrTheNewLibraryWhole) {
  std::string renamed = original();
  // A record starts with its 10-byte name, so record 4321, counted from 0, is renamed at byte 256
  // * 4321 = 1,106,176. The new name is padded to ten characters to overwrite "Patch 4321" without
  // shifting a byte.
  renamed.replace(256 * 4321, 10, "Survivor  ");
  for (const SaveStep step : {SaveStep::NewFileMade, SaveStep::NewFileWritten, SaveStep::NewFileSynced,
                              SaveStep::BackupMade, SaveStep::Swapped, SaveStep::FolderSynced}) {
    SCOPED_TRACE(static_cast<int>(step));
    ScratchFolder folder;
    writeFile(folder / "bank.lib", original());
    stopAt = step;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The hook is set in the child only. The parent calls editLibrary further down with no hook,
      // so that save runs to its end.
      setSaveStepHook(killAtStep);
      editLibrary("bank.lib", {{4321, 0, "Survivor  "}}, nullptr);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A save that never reports the step would run on to _exit(0) and end without a signal, which
    // fails here. Without this check such a step would pass for one that had been tested.
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string now = readFile(folder / "bank.lib");
    // The library changes at the swap alone: a kill at any of the four steps before it must leave
    // the old bytes, a kill at the swap or later the new ones.
    const bool swapped = step == SaveStep::Swapped || step == SaveStep::FolderSynced;
    EXPECT_EQ(now, swapped ? renamed : original());
    // The backup is whole or absent, and holds the original when there.
    if (fs::exists(folder / "bank.lib.bak")) {
      EXPECT_EQ(readFile(folder / "bank.lib.bak"), original());
    }
    if (swapped) {
      // The backup step comes before the swap, so once the library is new the original must
      // already be there under the .bak name.
      EXPECT_TRUE(fs::exists(folder / "bank.lib.bak"));
    }
    // A temporary file left by the kill is never taken for a library.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "bank.lib" && name != "bank.lib.bak") {
        EXPECT_FALSE(InputWalk::findsName(name, true)) << name;
      }
    }
    // And the next save goes through, over whatever the kill left.
    editLibrary("bank.lib", {{4321, 0, "Survivor  "}}, nullptr);
    EXPECT_EQ(readFile(folder / "bank.lib"), renamed);
    // After a kill at one of the last two steps the library already holds the new name when this
    // second save starts. A backup made afresh from it would hold the renamed bytes and fail here:
    // the first original has to stay.
    EXPECT_EQ(readFile(folder / "bank.lib.bak"), original());
  }
}

TEST(SaveCrash, KilledAtRandomMomentsOverManyRoundsNeverLeavesABrokenLibrary) {
  ScratchFolder folder;
  std::string library;
  for (int k = 0; k < 32768; ++k) library += libraryRecord("Patch", {k % 9}, static_cast<char>(k));  // 8 MB
  // Taken before the timed rename. That first save makes the backup, so this, and not the library
  // as a later round finds it, is what the .bak must hold in each round.
  const std::string original = library;
  writeFile(folder / "bank.lib", library);
  // How long one whole save takes here sets the range of the kill moments.
  const auto started = std::chrono::steady_clock::now();
  // The command counts patches from 1, so patch 1 is the record at byte 0. The expected bytes are
  // changed to match just below.
  ASSERT_EQ(runProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "1", "Timed"}, folder.path()).status, 0);
  library.replace(0, 10, "Timed     ");
  // The time covers starting the program as well as the save, as the sleep before each kill does.
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::mt19937 random(20261216);  // a fixed seed, so a failing round comes back
  // The range runs to twice the measured time, so some kills fall early, some amid the writing,
  // and some rounds may finish their save first.
  std::uniform_int_distribution<long> moment(0, 2 * whole.count());
  int killed = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string renamed = library;
    const std::string name = "Round " + std::to_string(round);
    // The step of 797 spreads the renames over the file: round 1 takes record 797 (patch 798, byte
    // 204,032), round 39 record 31,083. The 40 records all differ, so each round has a new library
    // that is distinct from its old one.
    const std::size_t record = static_cast<std::size_t>(round) * 797 % 32768;
    renamed.replace(record * 256, 10, name + std::string(10 - name.size(), ' '));
    const StartedProgram save =
        startProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", std::to_string(record + 1), name}, folder.path(),
                     folder / "out", folder / "err");
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    killed += ::kill(save.pid, SIGKILL) == 0 ? 1 : 0;
    // The program is waited for before the files are read, so that nothing is still writing to
    // them.
    finishProgram(save);
    const std::string now = readFile(folder / "bank.lib");
    // The strings are compared inside ASSERT_TRUE because ASSERT_EQ would print two 8 MB values on
    // failure.
    ASSERT_TRUE(now == library || now == renamed) << "a library that is neither the old nor the new";
    // The next round starts from whichever library the kill left. If the rename did not get
    // through, the coming round must not expect it.
    library = now;
    EXPECT_TRUE(readFile(folder / "bank.lib.bak") == original);
  }
  // Leftovers are looked at once, after the forty rounds, so what several kills left behind
  // together is covered too.
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    const std::string name = entry.path().filename().string();
    if (name != "bank.lib" && name != "bank.lib.bak") {
      EXPECT_FALSE(InputWalk::findsName(name, true)) << name;
    }
  }
  EXPECT_GT(killed, 0);
}

TEST(SaveCrash, TwoProcessesEditingOneLibraryAtOnceLoseNoEdit) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", original());
  for (int round = 0; round < 20; ++round) {
    const std::string first = "First " + std::to_string(round);
    const std::string second = "Second " + std::to_string(round);
    // Both programs are started before either is waited for, so their read, change and write can
    // overlap. They rename patches 10 and 4000, far apart in the file, so neither edit has a
    // reason to overwrite the other.
    const StartedProgram one = startProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "10", first}, folder.path(),
                                            folder / "out1", folder / "err1");
    const StartedProgram two = startProgram(SONAFEX_LIST_PATH, {"rename", "bank.lib", "4000", second}, folder.path(),
                                            folder / "out2", folder / "err2");
    const RunResult a = finishProgram(one);
    const RunResult b = finishProgram(two);
    // One of the two may be refused, but not both: a round in which nobody gets through fails.
    ASSERT_FALSE(a.status != 0 && b.status != 0) << a.err << b.err;
    const std::string now = readFile(folder / "bank.lib");
    if (a.status == 0) {
      // A program that reports success must find its name in the final file. If both succeed, both
      // names must be there; a second save made from a copy read before the first one finished
      // would have lost the first name.
      EXPECT_EQ(now.substr(256 * 9, first.size()), first) << "round " << round << b.err;
    }
    if (b.status == 0) {
      EXPECT_EQ(now.substr(256 * 3999, second.size()), second) << "round " << round << a.err;
    }
    // A rename changes no length, so the size must still be 1,280,004 bytes, tail included.
    EXPECT_EQ(now.size(), original().size());
  }
}

TEST(SaveCrash, AWriteThatFailsLeavesTheLibraryAndTheFolderAsTheyWere) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", original());
  fs::create_directory(folder / "ro");
  writeFile(folder / "ro/bank.lib", original());
  // A folder nobody may write in: the new file cannot be made beside the library.
  const RunResult run = [&] {
    // With read and execute the library can still be opened and read; what is denied is making a
    // new entry in the folder.
    fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // Permissions do not stop the superuser, so the rename is not run and the checks on its result
    // are skipped.
    if (::geteuid() == 0) return RunResult{};  // the superuser writes anywhere
    return runProgram(SONAFEX_LIST_PATH, {"rename", "ro/bank.lib", "1", "X"}, folder.path());
  }();
  if (::geteuid() != 0) {
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  }
  // A file in a folder without write permission cannot be deleted, so the permission is given back
  // before the scratch folder goes out of scope.
  fs::permissions(folder / "ro", fs::perms::owner_all);
  EXPECT_EQ(readFile(folder / "ro/bank.lib"), original());
  // The library must be the only entry: neither a temporary file nor a backup may remain from the
  // refused save.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "ro"), fs::directory_iterator()), 1);
}

// --- Power cuts -------------------------------------------------------------
//
// A save is run once with its file-system calls recorded, and every state the
// disk could be in after a power cut after each call is checked (CrashModel.h).

std::string bankOf(char fill, int records) {
  // The fill byte tells libraries apart: bankOf('a', 4) and bankOf('b', 2) both have a "Patch 0",
  // but with different sounds. everyPatchKept needs that, as it looks records up by their bytes.
  std::string bytes;
  for (int k = 0; k < records; ++k) bytes += libraryRecord("Patch " + std::to_string(k), {k + 1}, fill);
  return bytes + "part";  // a trailing part-record
}

std::string shown(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes starting \"" + bytes.substr(0, 10) + "\"";
}

// What must hold of a power-cut state besides: empty when it does.
using ExtraCheck = std::function<std::string(const DiskState& state, const DiskState& before, const DiskState& after)>;

// The test runs lay first and takes what it leaves as the disk before the save; only act is
// recorded. The names in libraries are relative to the work folder, and extra may be null.
struct PowerCutCase {
  const char* label;
  std::function<void(const fs::path& folder)> lay;
  std::function<void(const fs::path& folder)> act;  // recorded
  std::vector<std::string> libraries;               // each old or new, whole; its .bak whole or absent
  ExtraCheck extra;
};

// A failed ASSERT leaves only this function, not the test that called it. The test therefore asks
// HasFatalFailure once the action is over.
void runSonafexList(const std::vector<std::string>& args, const fs::path& folder) {
  const RunResult run = runProgram(SONAFEX_LIST_PATH, args, folder);
  ASSERT_EQ(run.status, 0) << run.err;
}

// The bytes of the file of that name in a state, whatever its folder.
std::optional<std::string> fileNamed(const DiskState& state, const std::string& name) {
  // The first match wins, so the name should occur in one folder only. The whole file name is
  // compared, so bank.lib does not match bank.lib.bak, and an absent file is nullopt where an
  // empty one is an empty string.
  for (const auto& [path, bytes] : state)
    if (fs::path(path).filename() == name) return bytes;
  return std::nullopt;
}

// A move between two libraries: every whole record the giver held before is
// in the giver or the receiver, whatever the moment of the cut.
ExtraCheck everyPatchKept(const std::string& giver, const std::string& receiver) {
  // The names are captured by value because the check runs long after the strings passed in are
  // gone.
  return [=](const DiskState& state, const DiskState& before, const DiskState&) -> std::string {
    const std::string held = fileNamed(before, giver).value_or("");
    // The receiver may be an .st image, which is searched as raw bytes. That works because a
    // 256-byte record, starting at a multiple of 256 in its file, never straddles two 512-byte
    // sectors.
    const std::string there = fileNamed(state, giver).value_or("") + fileNamed(state, receiver).value_or("");
    // Only whole records count. Of the 1028 bytes of bankOf('a', 4) those at 0, 256, 512 and 768
    // are looked for, and the 4 trailing bytes are not.
    for (std::size_t at = 0; at + kLibraryRecordSize <= held.size(); at += kLibraryRecordSize)
      if (there.find(held.substr(at, kLibraryRecordSize)) == std::string::npos)
        return "patch " + std::to_string(at / kLibraryRecordSize + 1) + " of " + giver + " is in neither library";
    return {};
  };
}

// What a restore replaced is kept as a numbered backup: whole, or not yet there.
ExtraCheck replacedKeptWhole(const std::string& library, const std::string& numbered) {
  return [=](const DiskState& state, const DiskState& before, const DiskState& after) -> std::string {
    // This looks at the finished state. Without it, a restore that never kept a numbered backup
    // would pass, since a backup not yet there is accepted below.
    if (!fileNamed(after, numbered)) return numbered + " is not kept once the restore is done";
    const auto kept = fileNamed(state, numbered);
    if (kept && kept != fileNamed(before, library)) return numbered + " is not the whole of what was replaced";
    return {};
  };
}

// A blank 720 KB disk with BANK.LIB (three patches) on it, as an .st or an .msa.
void layDisk(const fs::path& folder, const std::string& name) {
  Fat12Writer disk(blankDisk(720, "", 0x5AF, DosStamp{}));
  disk.create("BANK.LIB", bankOf('d', 3), DosStamp{});
  // The ending of the name picks the format, so an .msa case runs through unpacking and packing as
  // well.
  writeFile(folder / name, name.ends_with(".msa") ? encodeMsa(disk.disk(), {9, 2, 0, 79}) : disk.disk());
}

TEST(PowerCut, EveryStateASaveCanLeaveHoldsEachLibraryOldOrNewAndWhole) {
  const auto oneBank = [](const fs::path& folder) { writeFile(folder / "bank.lib", bankOf('o', 3)); };
  const auto twoBanks = [](const fs::path& folder) {
    writeFile(folder / "a.lib", bankOf('a', 4));
    writeFile(folder / "b.lib", bankOf('b', 2));
  };
  // Each action is one row; an action that moves patches between libraries
  // adds an extra check that every patch is in at least one of them.
  const PowerCutCase cases[] = {
      {"rename", oneBank, [](const fs::path& f) { runSonafexList({"rename", "bank.lib", "2", "Renamed"}, f); },
       {"bank.lib"}, nullptr},
      {"set-category", oneBank,
       [](const fs::path& f) { runSonafexList({"set-category", "bank.lib", "1", "3", "7"}, f); }, {"bank.lib"},
       nullptr},
      {"rename with a backup there already",
       [](const fs::path& f) {
         // The two banks differ in fill and length, so a save that replaced the older backup with
         // the current library would show.
         writeFile(f / "bank.lib", bankOf('o', 3));
         writeFile(f / "bank.lib.bak", bankOf('b', 2));
       },
       [](const fs::path& f) { runSonafexList({"rename", "bank.lib", "1", "Again"}, f); }, {"bank.lib"}, nullptr},
      {"rename of a library with a second name (a copied backup)",
       [](const fs::path& f) {
         writeFile(f / "bank.lib", bankOf('o', 3));
         // Both names lead to one file. Writing in place through bank.lib would change other.lib
         // along with it, half-written states included, so both are checked.
         fs::create_hard_link(f / "bank.lib", f / "other.lib");
       },
       [](const fs::path& f) { runSonafexList({"rename", "bank.lib", "3", "Copied"}, f); }, {"bank.lib", "other.lib"},
       nullptr},
      {"build", oneBank, [](const fs::path& f) { runSonafexList({"build", "-o", "new.lib", "bank.lib"}, f); },
       {"new.lib"}, nullptr},
      {"copy", twoBanks,
       [](const fs::path& f) { runSonafexList({"copy", "a.lib", "3,1", "b.lib", "--at", "2"}, f); },
       {"a.lib", "b.lib"}, nullptr},
      {"move within a library", oneBank,
       [](const fs::path& f) { runSonafexList({"move", "bank.lib", "3", "bank.lib", "--at", "1"}, f); },
       {"bank.lib"}, nullptr},
      {"move between two libraries", twoBanks,
       [](const fs::path& f) { runSonafexList({"move", "a.lib", "2-3", "b.lib", "--at", "1"}, f); },
       {"a.lib", "b.lib"}, everyPatchKept("a.lib", "b.lib")},
      {"delete", oneBank, [](const fs::path& f) { runSonafexList({"delete", "bank.lib", "2"}, f); }, {"bank.lib"},
       nullptr},
      {"restore",
       [](const fs::path& f) {
         writeFile(f / "bank.lib", bankOf('n', 3));
         writeFile(f / "bank.lib.bak", bankOf('o', 2));
       },
       [](const fs::path& f) { runSonafexList({"restore", "bank.lib"}, f); }, {"bank.lib"}, nullptr},
      {"rename on an .st disk image", [](const fs::path& f) { layDisk(f, "gig.st"); },
       [](const fs::path& f) { runSonafexList({"rename", "gig.st/BANK.LIB", "2", "Renamed"}, f); }, {"gig.st"},
       nullptr},
      {"set-category on an .msa disk image", [](const fs::path& f) { layDisk(f, "gig.msa"); },
       [](const fs::path& f) { runSonafexList({"set-category", "gig.msa/BANK.LIB", "1", "3", "7"}, f); },
       {"gig.msa"}, nullptr},
      {"build onto a disk image",
       [](const fs::path& f) {
         layDisk(f, "gig.st");
         writeFile(f / "bank.lib", bankOf('o', 3));
       },
       [](const fs::path& f) { runSonafexList({"build", "-o", "gig.st/NEW.LIB", "bank.lib"}, f); }, {"gig.st"},
       nullptr},
      {"move from a loose library onto a disk image",
       [](const fs::path& f) {
         layDisk(f, "gig.st");
         // This move writes two files. Between the two writes a patch may be in both of them, but
         // everyPatchKept fails a state where it is in neither.
         writeFile(f / "bank.lib", bankOf('o', 3));
       },
       [](const fs::path& f) { runSonafexList({"move", "bank.lib", "1-2", "gig.st/BANK.LIB", "--at", "1"}, f); },
       {"bank.lib", "gig.st"}, everyPatchKept("bank.lib", "gig.st")},
      {"restore of a library on an .st disk image",
       [](const fs::path& f) {
         layDisk(f, "gig.st");
         // This rename is part of the layout, so it is not recorded; it leaves the gig.st.bak that
         // the restore then goes back to.
         runSonafexList({"rename", "gig.st/BANK.LIB", "2", "Renamed"}, f);
       },
       [](const fs::path& f) { runSonafexList({"restore", "gig.st/BANK.LIB"}, f); }, {"gig.st"},
       replacedKeptWhole("gig.st", "gig.st.1.bak")},
      {"move between two libraries on one disk image (one write)",
       [](const fs::path& f) {
         layDisk(f, "gig.st");
         runSonafexList({"build", "-o", "gig.st/TWO.LIB", "gig.st/BANK.LIB"}, f);
         // Building TWO.LIB has left a backup of the image without it. With that removed, the
         // recorded move must make its own, and the expected backup is the image holding both
         // libraries.
         fs::remove(f / "gig.st.bak");
       },
       [](const fs::path& f) { runSonafexList({"move", "gig.st/BANK.LIB", "2", "gig.st/TWO.LIB"}, f); },
       {"gig.st"}, nullptr},
      {"format", [](const fs::path&) {}, [](const fs::path& f) { runSonafexList({"format", "new.msa"}, f); },
       {"new.msa"}, nullptr},
      {"a model save of three libraries",
       [](const fs::path& f) {
         for (const char* name : {"a.lib", "b.lib", "c.lib"}) writeFile(f / name, bankOf(name[0], 3));
       },
       [](const fs::path& f) {
         CollectionModel model;
         model.scan({f.string()});
         ASSERT_EQ(model.libraryCount(), 3u);
         // Each library holds three patches, so indexes 0, 3 and 6 touch one patch in each, and
         // the save has to write three files. This case runs in the test's own process, not
         // through the program.
         for (std::size_t index = 0; index < model.patchCount(); index += 3) {
           PatchName name;
           name.fill(' ');
           name[0] = 'N';
           model.rename(index, name);
         }
         const SaveOutcome outcome = model.save();
         ASSERT_EQ(outcome.saved.size(), 3u);
       },
       {"a.lib", "b.lib", "c.lib"}, nullptr},
      {"a model save that moves patches from a loose library onto a disk image",
       [](const fs::path& f) {
         layDisk(f, "gig.st");
         writeFile(f / "bank.lib", bankOf('o', 3));
       },
       [](const fs::path& f) {
         CollectionModel model;
         model.scan({f.string()});
         ASSERT_EQ(model.libraryCount(), 2u);
         // The order in which the scan found the two libraries is not assumed. With exactly two of
         // them, 1 - loose is the other one, the disk image.
         const std::uint32_t loose = fs::path(model.library(0).path).filename() == "bank.lib" ? 0 : 1;
         std::vector<std::uint32_t> moved;
         for (std::uint32_t index = 0; index < model.patchCount(); ++index)
           if (model.patch(index).library == loose && model.patch(index).number <= 2) moved.push_back(index);
         ASSERT_EQ(moved.size(), 2u);
         model.movePatches(moved, 1 - loose, 1);
         const SaveOutcome outcome = model.save();
         ASSERT_TRUE(outcome.refused.empty());
         ASSERT_EQ(outcome.written.size(), 2u);
       },
       {"bank.lib", "gig.st"}, everyPatchKept("bank.lib", "gig.st")},
  };
  std::size_t total = 0;
  for (const PowerCutCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder scratch;
    // bytesIn finds files by the exact text of their path, so symbolic links are resolved here,
    // before other paths are built on this one.
    const fs::path folder = fs::canonical(scratch.path());
    fs::create_directory(folder / "work");
    // The call log is written beside this folder, not in it, so the snapshots do not pick it up.
    const fs::path work = folder / "work";
    c.lay(work);
    const DiskState before = snapshot({work});
    {
      // The block ends the recording before the snapshot is taken and the log is read.
      const Recording recording(folder / "calls.log");
      c.act(work);
    }
    if (::testing::Test::HasFatalFailure()) return;
    const DiskState after = snapshot({work});
    const std::vector<Call> calls = readCalls(folder / "calls.log");
    // With no calls recorded the loop below would check the untouched disk alone and pass.
    ASSERT_FALSE(calls.empty());

    const auto bytesIn = [](const DiskState& state, const std::string& path) -> std::optional<std::string> {
      const auto at = state.find(path);
      return at == state.end() ? std::nullopt : std::optional<std::string>(at->second);
    };
    CrashModel model(before);
    std::size_t checked = 0;
    // Step 0 is the disk before the first call, and step n the disk after n calls, so 5 calls give
    // 6 rounds, the last with the save complete.
    for (std::size_t step = 0; step <= calls.size(); ++step) {
      if (step > 0) model.apply(calls[step - 1]);
      for (const DiskState& state : model.crashStates()) {
        ++checked;
        for (const std::string& name : c.libraries) {
          const std::string path = (work / name).string();
          const auto now = bytesIn(state, path);
          const auto old = bytesIn(before, path);
          // An absent file is a value like any other here: for build, new.lib is absent before, so
          // a cut may leave it absent or finished, but not partly written.
          const auto made = bytesIn(after, path);
          if (now != old && now != made)
            ADD_FAILURE() << "after call " << step << " (" << (step ? calls[step - 1].kind : "none") << ") " << name
                          << " is " << (now ? shown(*now) : "absent") << ", neither old nor new";
          // The backup: whole or absent; the oldest original when there.
          const std::string backup = path + ".bak";
          const auto kept = bytesIn(state, backup);
          // A backup that was there before must stay as it was; otherwise it must equal the old
          // library. Where there was neither, as with build, old is empty and any .bak counts as a
          // failure.
          const auto wanted = before.count(backup) ? bytesIn(before, backup) : old;
          if (kept && kept != wanted)
            ADD_FAILURE() << "after call " << step << " " << name << ".bak is " << shown(*kept) << ", not the original";
        }
        if (c.extra) {
          const std::string wrong = c.extra(state, before, after);
          if (!wrong.empty()) ADD_FAILURE() << "after call " << step << ": " << wrong;
        }
        // The first bad state ends the test, as one fault would otherwise be reported again for a
        // great many states.
        if (::testing::Test::HasFailure()) return;
      }
    }
    std::cout << "[          ] " << c.label << ": " << calls.size() << " calls, " << checked
              << " power-cut states checked\n";
    total += checked;
  }
  std::cout << "[          ] " << total << " power-cut states checked in all\n";
}

}  // namespace
}  // namespace sonafex::testing
#endif
