// The Windows side of the safe save: a new file swapped in beside a held old
// one, the backup, the refusals, two edits of one library at once, and the
// paths only the wide calls reach.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LibraryEdit.h"
#include "SafeSave.h"
#include "SystemTexts.h"
#include "TestFiles.h"

namespace sonafex {
namespace {

using testing::kNoSuchFileText;
using testing::kSharingViolationText;
using testing::libraryRecord;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

RecordEdit renamed(std::uint64_t record, const std::string& name) {
  std::string bytes = name;
  bytes.resize(10, ' ');
  return {record, 0, bytes};
}

const std::string kTwoPatches = libraryRecord("Bass One", {1}) + libraryRecord("Pad Two", {2});

// On Windows the swap is ReplaceFileW's, since the save's own handle on the
// old file is open and MoveFileExW refuses to replace an open file; Wine's
// MoveFileExW does it, so under Wine these cases go through the rename.
TEST(Win32SafeSave, ASaveReplacesTheBytesAndKeepsTheOriginalAsBackup) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", kTwoPatches);
  // A mark the owner set stays on the new file.
  ASSERT_TRUE(::SetFileAttributesW((folder / "bank.lib").c_str(), FILE_ATTRIBUTE_HIDDEN));

  editLibrary(utf8(folder / "bank.lib"), {renamed(1, "Warm Pad")}, nullptr);

  EXPECT_EQ(readFile(folder / "bank.lib"), libraryRecord("Bass One", {1}) + libraryRecord("Warm Pad", {2}));
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), kTwoPatches);
  EXPECT_NE(::GetFileAttributesW((folder / "bank.lib").c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"bank.lib", "bank.lib.bak"}));
}

TEST(Win32SafeSave, AnExistingBackupIsNeverOverwritten) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", kTwoPatches);
  writeFile(folder / "bank.lib.bak", "the oldest original");
  editLibrary(utf8(folder / "bank.lib"), {renamed(0, "Sub Bass")}, nullptr);
  editLibrary(utf8(folder / "bank.lib"), {renamed(1, "Warm Pad")}, nullptr);
  EXPECT_EQ(readFile(folder / "bank.lib"), libraryRecord("Sub Bass", {1}) + libraryRecord("Warm Pad", {2}));
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), "the oldest original");
}

TEST(Win32SafeSave, BytesNoSonafexSaveWroteAreKeptAsANumberedBackup) {
  ScratchFolder folder;
  writeFile(folder / "bank.lib", kTwoPatches);
  writeFile(folder / "bank.lib.bak", "the oldest original");
  // Nothing records what Sonafex wrote last: the bytes replaced are kept.
  editLibrary(utf8(folder / "bank.lib"), {renamed(0, "Sub Bass")}, nullptr);
  EXPECT_EQ(readFile(folder / "bank.lib.1.bak"), kTwoPatches);
  // Another program writes the library; its bytes are kept by the next save.
  const std::string other = libraryRecord("Other", {3}) + libraryRecord("Bytes", {4});
  writeFile(folder / "bank.lib", other);
  editLibrary(utf8(folder / "bank.lib"), {renamed(1, "Warm Pad")}, nullptr);
  EXPECT_EQ(readFile(folder / "bank.lib.2.bak"), other);
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), "the oldest original");
  // Sonafex's own bytes: on NTFS the .bak's stream records them, and the
  // next save keeps nothing more. Where the folder keeps no streams (FAT,
  // and Wine's folders on the host) it cannot tell and keeps them too.
  editLibrary(utf8(folder / "bank.lib"), {renamed(0, "Deep Bass")}, nullptr);
  const std::vector<std::string> names = namesIn(folder.path());
  const bool told = names == std::vector<std::string>{"bank.lib", "bank.lib.1.bak", "bank.lib.2.bak", "bank.lib.bak"};
  if (!told) {
    EXPECT_EQ(names, (std::vector<std::string>{"bank.lib", "bank.lib.1.bak", "bank.lib.2.bak", "bank.lib.3.bak",
                                               "bank.lib.bak"}));
  }
}

// Another program's handle on a file, closed with the object.
class OtherHandle {
 public:
  OtherHandle(const fs::path& path, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path.string());
  }
  ~OtherHandle() { ::CloseHandle(handle_); }
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;

 private:
  HANDLE handle_;
};

TEST(Win32SafeSave, ARefusedSaveLeavesEverythingAsItWas) {
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& library);
    std::string reason;
    bool held;
  };
  const Case cases[] = {
      {"read-only library", [](const fs::path& library) { ::SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_READONLY); },
       "The file is read-only", false},
      {"held by a reader that shares nothing", nullptr, kSharingViolationText, true},
      {"missing library", [](const fs::path& library) { fs::remove(library); }, kNoSuchFileText, false},
  };
  for (const Case& test : cases) {
    ScratchFolder folder;
    const fs::path library = folder / "bank.lib";
    writeFile(library, kTwoPatches);
    if (test.prepare != nullptr) test.prepare(library);
    const auto before = namesIn(folder.path());
    {
      std::unique_ptr<OtherHandle> other;
      if (test.held) other = std::make_unique<OtherHandle>(library, GENERIC_READ, 0);
      try {
        editLibrary(utf8(library), {renamed(0, "Lost Edit")}, nullptr);
        ADD_FAILURE() << test.name << ": saved";
      } catch (const SaveError& refusal) {
        EXPECT_EQ(std::string(refusal.what()), "Cannot save \"" + utf8(library) + "\". " + test.reason + ".")
            << test.name;
      }
    }
    EXPECT_EQ(namesIn(folder.path()), before) << test.name;
    if (fs::exists(library)) {
      EXPECT_EQ(readFile(library), kTwoPatches) << test.name;
    }
    ::SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(Win32SafeSave, CreatePutsANewFileOnlyWhereNoneIs) {
  ScratchFolder folder;
  writeFile(folder / "taken.lib", "someone's bytes");
  {
    NewFile made(utf8(folder / "taken.lib"));
    made.write("new", 3);
    try {
      made.create();
      FAIL() << "replaced an existing file";
    } catch (const SaveError& refusal) {
      EXPECT_EQ(std::string(refusal.what()),
                "Cannot save \"" + utf8(folder / "taken.lib") + "\". The file exists already.");
    }
  }
  EXPECT_EQ(readFile(folder / "taken.lib"), "someone's bytes");

  {
    NewFile made(utf8(folder / "fresh.lib"));
    made.write("new", 3);
    made.create();
  }
  EXPECT_EQ(readFile(folder / "fresh.lib"), "new");
  EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"fresh.lib", "taken.lib"}));
}

// The second edit waits while the first holds the library and then works on
// what the first saved: neither edit is lost.
TEST(Win32SafeSave, ASecondEditWaitsForTheFirstAndKeepsItsChange) {
  ScratchFolder folder;
  const std::string path = utf8(folder / "bank.lib");
  writeFile(folder / "bank.lib", kTwoPatches);
  LockedFile first(path);
  std::atomic<bool> secondDone{false};
  std::string secondFailure;
  std::thread second([&] {
    try {
      editLibrary(path, {renamed(1, "Second")}, nullptr);
    } catch (const SaveError& refusal) {
      secondFailure = refusal.what();
    }
    secondDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(secondDone.load()) << "the second edit did not wait";
  {
    NewFile replacement(path);
    const std::string bytes = libraryRecord("First", {1}) + libraryRecord("Pad Two", {2});
    replacement.write(bytes.data(), bytes.size());
    replacement.replace(first);
  }
  second.join();
  EXPECT_EQ(secondFailure, "");
  EXPECT_EQ(readFile(folder / "bank.lib"), libraryRecord("First", {1}) + libraryRecord("Second", {2}));
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), kTwoPatches);
}

// A first edit that holds the library past the second's patience is waited
// for as long as its new file grows.
TEST(Win32SafeSave, ASecondEditWaitsWhileTheFirstGoesOnWriting) {
  ScratchFolder folder;
  const std::string path = utf8(folder / "bank.lib");
  writeFile(folder / "bank.lib", kTwoPatches);
  const auto started = std::chrono::steady_clock::now();
  std::optional<LockedFile> first;
  first.emplace(path);
  std::string secondFailure;
  std::thread second([&] {
    try {
      editLibrary(path, {renamed(1, "Second")}, nullptr);
    } catch (const SaveError& refusal) {
      secondFailure = refusal.what();
    }
  });
  {
    NewFile growing(utf8(folder / "big.lib"));
    const std::string block(4096, 'g');
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(13)) {
      growing.write(block.data(), block.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  // The first edit ends without a save; its lock goes with it.
  first.reset();
  second.join();
  EXPECT_EQ(secondFailure, "");
  EXPECT_EQ(readFile(folder / "bank.lib"), libraryRecord("Bass One", {1}) + libraryRecord("Second", {2}));
}

TEST(Win32SafeSave, ManyEditsAtOnceAllLand) {
  ScratchFolder folder;
  const std::string path = utf8(folder / "bank.lib");
  std::string library;
  for (int record = 0; record < 6; ++record) library += libraryRecord("Start", {record});
  writeFile(folder / "bank.lib", library);
  std::vector<std::thread> editors;
  std::vector<std::string> failures(6);
  for (int record = 0; record < 6; ++record) {
    editors.emplace_back([&, record] {
      try {
        editLibrary(path, {renamed(static_cast<std::uint64_t>(record), "Edit " + std::to_string(record))}, nullptr);
      } catch (const SaveError& refusal) {
        failures[static_cast<std::size_t>(record)] = refusal.what();
      }
    });
  }
  for (std::thread& editor : editors) editor.join();
  std::string expected;
  for (int record = 0; record < 6; ++record) expected += libraryRecord("Edit " + std::to_string(record), {record});
  EXPECT_EQ(failures, std::vector<std::string>(6));
  EXPECT_EQ(readFile(folder / "bank.lib"), expected);
  // On NTFS the .bak's stream tells each save that the bytes it replaces are
  // Sonafex's own: nothing but the .bak is kept. Wine's folders keep no
  // streams, so there each save after the first keeps a numbered backup.
  std::vector<std::string> names = namesIn(folder.path());
  std::vector<std::string> expectedNames{"bank.lib", "bank.lib.bak"};
  if (names.size() == 7) expectedNames = {"bank.lib",       "bank.lib.1.bak", "bank.lib.2.bak", "bank.lib.3.bak",
                                          "bank.lib.4.bak", "bank.lib.5.bak", "bank.lib.bak"};
  EXPECT_EQ(names, expectedNames);
}

// Windows reaches a path over MAX_PATH only in the \\?\ form, which the layer
// makes; Wine takes either form, so there this shows that form works.
TEST(Win32SafeSave, RelativeNonLatinAndLongPathsWork) {
  ScratchFolder folder;
  // A name without a folder is one in the working folder (the scratch folder).
  writeFile(folder / "bank.lib", kTwoPatches);
  editLibrary("bank.lib", {renamed(0, "Near By")}, nullptr);
  EXPECT_EQ(readFile(folder / "bank.lib"), libraryRecord("Near By", {1}) + libraryRecord("Pad Two", {2}));
  EXPECT_EQ(readFile(folder / "bank.lib.bak"), kTwoPatches);

  fs::path deep = folder.path();
  while (deep.wstring().size() < 300) deep /= std::wstring(40, L'd') + L"\x00e9";
  const fs::path folders[] = {folder.path() / fs::path(u8"Банк été 音色"), deep};
  for (const fs::path& where : folders) {
    const fs::path reachable = where.wstring().size() < MAX_PATH ? where : fs::path(L"\\\\?\\" + where.wstring());
    fs::create_directories(reachable);
    writeFile(reachable / fs::path(u8"звук.lib"), kTwoPatches);
    const std::string path = utf8(where / fs::path(u8"звук.lib"));
    editLibrary(path, {renamed(0, "Far Away")}, nullptr);
    EXPECT_EQ(readFile(reachable / fs::path(u8"звук.lib")), libraryRecord("Far Away", {1}) + libraryRecord("Pad Two", {2}))
        << path;
    EXPECT_EQ(readFile(reachable / fs::path(u8"звук.lib.bak")), kTwoPatches) << path;
    fs::remove_all(reachable);
  }
}

}  // namespace
}  // namespace sonafex
