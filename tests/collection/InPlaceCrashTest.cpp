// An in-place write of a disk image killed at each of its steps, and every
// state a power cut could leave after each of its calls and after each call of
// the recovery that follows: once the next open has recovered the journal, the
// image is exactly the old one or exactly the new one. The killing is done by
// fork() and the calls are recorded by the preloaded shim, so these run where
// POSIX does.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "CrashModel.h"
#include "InPlaceWrite.h"
#include "TestFiles.h"

namespace sonafex::testing {
namespace {

namespace fs = std::filesystem;
using Outcome = JournalRecovery::Outcome;

constexpr std::size_t kSector = 512;

// A 1 MB image of random bytes (a fixed seed: the same every run).
std::string oldImage() {
  std::mt19937 random(1989);
  std::string bytes(2048 * kSector, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// What a FAT change writes: whole sectors here and there (directory and FAT
// sectors), a few fields within sectors, and one run over several sectors
// that starts within one, each new byte unlike the old.
std::vector<ImagePatch> scatteredPatches() {
  const std::string image = oldImage();
  std::vector<std::size_t> sectors(2048);
  std::iota(sectors.begin(), sectors.end(), 0);
  std::shuffle(sectors.begin(), sectors.end(), std::mt19937(42));
  sectors.erase(std::remove_if(sectors.begin(), sectors.end(), [](std::size_t s) { return s >= 1000 && s <= 1006; }),
                sectors.end());
  const auto changed = [&](std::uint64_t offset, std::size_t length) {
    std::string bytes = image.substr(offset, length);
    for (char& byte : bytes) byte = static_cast<char>(byte ^ 0x5A);
    return ImagePatch{offset, bytes};
  };
  std::vector<ImagePatch> patches;
  for (std::size_t k = 0; k < 30; ++k) patches.push_back(changed(sectors[k] * kSector, kSector));
  for (std::size_t k = 30; k < 36; ++k) patches.push_back(changed(sectors[k] * kSector + 26, 4));
  patches.push_back(changed(1000 * kSector + 300, 5 * kSector));
  return patches;
}

std::string newImage() {
  std::string bytes = oldImage();
  for (const ImagePatch& patch : scatteredPatches()) bytes.replace(patch.offset, patch.bytes.size(), patch.bytes);
  return bytes;
}

void write(const fs::path& image) {
  LockedFile held(image.string(), LockedFile::Use::ChangeInPlace);
  writeInPlace(held, scatteredPatches());
}

InPlaceStep stopAt;

void killAtStep(InPlaceStep step) {
  if (step == stopAt) ::kill(::getpid(), SIGKILL);
}

TEST(InPlaceCrash, KilledAtEachStepTheNextOpenGivesTheOldOrTheNewImage) {
  const std::string old = oldImage();
  const std::string made = newImage();
  const struct {
    InPlaceStep step;
    Outcome outcome;
    bool changed;
  } cases[] = {
      {InPlaceStep::JournalWritten, Outcome::RolledBack, false},
      {InPlaceStep::JournalSynced, Outcome::RolledBack, false},
      {InPlaceStep::ImageWritten, Outcome::RolledBack, false},
      {InPlaceStep::ImageSynced, Outcome::RolledBack, false},
      {InPlaceStep::JournalDeleted, Outcome::None, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    ScratchFolder folder;
    writeFile(folder / "card.img", old);
    stopAt = c.step;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setInPlaceStepHook(killAtStep);
      write(folder / "card.img");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (c.step >= InPlaceStep::ImageWritten) {
      EXPECT_TRUE(readFile(folder / "card.img") == made) << "the kill came before the image was written";
    }
    EXPECT_EQ(recoverImageJournal("card.img").outcome, c.outcome);
    EXPECT_TRUE(readFile(folder / "card.img") == (c.changed ? made : old));
    EXPECT_EQ(folderEntries(folder.path()), std::set<std::string>{"card.img"});
    // And the next write goes through.
    write(folder / "card.img");
    EXPECT_TRUE(readFile(folder / "card.img") == made);
  }
}

// Lays the files of a state that lay in folder into place, alone there.
void lay(const DiskState& state, const fs::path& folder, const fs::path& place) {
  fs::remove_all(place);
  fs::create_directory(place);
  for (const auto& [path, bytes] : state)
    if (fs::path(path).parent_path() == folder) writeFile(place / fs::path(path).filename(), bytes);
}

// Runs the calls of a log through the model, recovering every state a power
// cut after each could leave (laid in place); what checks gets the image
// recovered, and the state it came from.
std::size_t recoverEveryCrashState(const DiskState& before, const fs::path& log, const fs::path& folder,
                                   const fs::path& place,
                                   const std::function<void(const DiskState&, const std::string&)>& check) {
  const std::vector<Call> calls = readCalls(log);
  EXPECT_FALSE(calls.empty());
  CrashModel model(before);
  std::size_t checked = 0;
  for (std::size_t step = 0; step <= calls.size(); ++step) {
    if (step > 0) model.apply(calls[step - 1]);
    for (const DiskState& state : model.crashStates()) {
      SCOPED_TRACE("after call " + std::to_string(step) + " (" + (step ? calls[step - 1].kind : "none") + ")");
      lay(state, folder, place);
      try {
        recoverImageJournal((place / "card.img").string());
      } catch (const SaveError& refusal) {
        ADD_FAILURE() << refusal.what();
      }
      EXPECT_FALSE(fs::exists(place / "card.img-journal"));
      check(state, readFile(place / "card.img"));
      ++checked;
      if (::testing::Test::HasFailure()) return checked;
    }
  }
  return checked;
}

TEST(InPlaceCrash, EveryStateAPowerCutCanLeaveIsRecoveredToTheOldOrTheNewImage) {
  const std::string old = oldImage();
  const std::string made = newImage();
  ScratchFolder scratch;
  const fs::path folder = fs::canonical(scratch.path());
  const fs::path work = folder / "work";
  const fs::path place = folder / "place";
  fs::create_directory(work);
  writeFile(work / "card.img", old);
  const DiskState before = snapshot({work});
  {
    const Recording recording(folder / "write.log");
    write(work / "card.img");
  }
  ASSERT_TRUE(readFile(work / "card.img") == made);

  // The write: after recovery, each state is the old image or the new one.
  // The state with the whole new image and the journal beside it is kept, to
  // be recovered with a power cut of its own.
  const std::string image = normalPath((work / "card.img").string());
  const std::string journal = normalPath((work / "card.img-journal").string());
  std::optional<DiskState> written;
  const std::size_t whileWriting = recoverEveryCrashState(
      before, folder / "write.log", work, place, [&](const DiskState& state, const std::string& now) {
        EXPECT_TRUE(now == old || now == made) << "an image that is neither the old nor the new";
        if (!written && state.count(journal) && state.at(image) == made) written = state;
      });
  ASSERT_FALSE(::testing::Test::HasFailure());
  ASSERT_TRUE(written) << "no state holds the new image and the journal";

  // The recovery of that state: cut off after any of its calls, the next
  // recovery still gives the old image.
  const fs::path again = folder / "again";
  lay(*written, work, again);
  const DiskState beforeRecovery = snapshot({again});
  {
    const Recording recording(folder / "recover.log");
    EXPECT_EQ(recoverImageJournal((again / "card.img").string()).outcome, Outcome::RolledBack);
  }
  ASSERT_TRUE(readFile(again / "card.img") == old);
  const std::size_t whileRecovering = recoverEveryCrashState(
      beforeRecovery, folder / "recover.log", again, place,
      [&](const DiskState&, const std::string& now) { EXPECT_TRUE(now == old) << "an image that is not the old one"; });
  std::cout << "[          ] " << whileWriting << " power-cut states of the write and " << whileRecovering
            << " of its recovery checked\n";
}

}  // namespace
}  // namespace sonafex::testing
#endif
