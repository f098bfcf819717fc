// What only the Windows file layer does: share modes, the system's own words,
// file identity by volume and index, UTF-16 names, long paths, and the
// version record of sonafex-list.exe.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CollectedLines.h"
#include "Failures.h"
#include "Listings.h"
#include "RunProgram.h"
#include "SystemTexts.h"
#include "TestFiles.h"

namespace sonafex {
namespace {

using testing::CollectedLines;
using testing::kNoSuchFileText;
using testing::kSharingViolationText;
using testing::libraryRecord;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

namespace fs = std::filesystem;

// Another program's handle on a file, closed with the object.
class OtherHandle {
 public:
  // The sharing argument is what this handle lets later opens do, so 0 shuts the others out and
  // FILE_SHARE_READ | FILE_SHARE_WRITE lets readers and writers in. OPEN_EXISTING means the file
  // must be written first. A failed open throws, so a test can't go on without the hold it relies
  // on.
  OtherHandle(const fs::path& path, DWORD access, DWORD sharing)
      : handle_(::CreateFileW(path.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path.string());
  }
  // Runs only for a handle that opened: when the constructor throws, no destructor follows.
  ~OtherHandle() { ::CloseHandle(handle_); }
  // A copy would close the same handle a second time.
  OtherHandle(const OtherHandle&) = delete;
  OtherHandle& operator=(const OtherHandle&) = delete;

 private:
  HANDLE handle_;
};

// The order counts, because records refer to names by number from 1: 1 lists as Bass, 2 as Warm,
// and 0 as None.
SemanticNameList twoNames() {
  SemanticNameList names;
  names.append("Bass");
  names.append("Warm");
  return names;
}

// Copies the UTF-8 bytes one for one. path.string() would go through the narrow code page, which
// can't hold every name used here.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The char8_t string makes the path read the bytes as UTF-8; a plain std::string would be read in
// the narrow code page.
fs::path fromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

TEST(Win32Files, ARecordFileHeldByAnotherReaderCannotBeOpened) {
  ScratchFolder folder;
  const std::string library = libraryRecord("Held", {1});
  writeFile(folder / "a.lib", library);
  // A reader that shares everything still counts: record files share with nobody.
  const OtherHandle reader(folder / "a.lib", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  CollectedLines display;
  // Left over from an earlier listing, so the empty display below shows that a refused open still
  // clears it.
  display.lines = {"old line"};
  try {
    ListLibrary("a.lib", twoNames(), display);
    FAIL() << "opened a file another handle holds";
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot open file \"" + (folder / "a.lib").string() + "\". " + kSharingViolationText);
  }
  EXPECT_TRUE(display.lines.empty());
  EXPECT_EQ(readFile(folder / kLibraryExportFile), "");
}

TEST(Win32Files, AnExportHeldForWritingElsewhereIsRefusedBeforeAnyByteChanges) {
  ScratchFolder folder;
  const std::string library = libraryRecord("Input", {2});
  writeFile(folder / "a.lib", library);
  writeFile(folder / kLibraryExportFile, "another program's bytes\r\n");
  // This handle shares both reading and writing, so the refusal has to come from what the export's
  // own open asks for.
  const OtherHandle writer(folder / kLibraryExportFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  CollectedLines display;
  try {
    ListLibrary("a.lib", twoNames(), display);
    FAIL() << "wrote over a file another program writes";
  } catch (const EInOutError& failure) {
    EXPECT_STREQ(failure.what(), "I/O error 32");
    EXPECT_EQ(failure.code(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_TRUE(display.lines.empty());
  EXPECT_EQ(readFile(folder / kLibraryExportFile), "another program's bytes\r\n");
  EXPECT_EQ(readFile(folder / "a.lib"), library);
}

// The create would truncate the library before the share modes could refuse
// its open; the identity check comes first, whatever name reaches the file.
TEST(Win32Files, ALibrarySavedAsItsOwnExportIsRefusedNotEmptied) {
  ScratchFolder folder;
  const std::string library = libraryRecord("Mine", {1});
  // The path in the message is the name made absolute by the system's rule.
  const struct {
    const char* name;
    const char* shownAs;
  } cases[] = {{"spisok.lbr", "spisok.lbr"}, {"SPISOK.LBR", "SPISOK.LBR"}, {"./sub/../spisok.lbr", "spisok.lbr"}};
  fs::create_directories(folder / "sub");
  for (const auto& [name, shownAs] : cases) {
    // Written anew for each name, so bytes lost in one round can't fail the next.
    writeFile(folder / kLibraryExportFile, library);
    CollectedLines display;
    try {
      ListLibrary(name, twoNames(), display);
      FAIL() << name;
    } catch (const EFOpenError& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "Cannot open file \"" + (folder / shownAs).string() + "\". " + kSharingViolationText)
          << name;
    }
    EXPECT_EQ(readFile(folder / kLibraryExportFile), library) << name;
  }
}

TEST(Win32Files, NamesOutsideTheCodePageWorkThroughTheCommandLine) {
  ScratchFolder folder;
  const fs::path sub = folder.path() / fromUtf8("Библиотека été 音色");
  fs::create_directory(sub);
  writeFile(sub / fromUtf8("звук ü.lib"), libraryRecord("Wide", {1}));
  writeFile(sub / "d20sem.hru", "Bass\r\n");
  // The program runs with sub as its working folder: the bare library name, d20sem.hru and the
  // export are all found there.
  const testing::RunResult run = testing::runProgram("sonafex-list.exe", {"library", "звук ü.lib"}, sub);
  EXPECT_EQ(run.err, "");
  // One record gives two forms: the output keeps the numbers and ends in a bare line feed, while
  // the export puts the names in their place and ends in CR LF.
  EXPECT_EQ(run.out, "Wide      :1,0,0,0,0,0,0,0.\n");
  EXPECT_EQ(readFile(sub / kLibraryExportFile), "Wide      :Bass,None,None,None,None,None,None,None.\r\n");

  const testing::RunResult missing = testing::runProgram("sonafex-list.exe", {"semantic", "нет.sem"}, sub);
  // The command line adds the closing full stop and the line end; the exception's own text has
  // neither.
  EXPECT_EQ(missing.err, "Cannot open file \"" + utf8(sub / fromUtf8("нет.sem")) + "\". " + kNoSuchFileText + ".\n");
}

// Windows opens such a path only in the \\?\ form, which the layer makes;
// Wine opens it in either form, so under Wine this shows that form works.
TEST(Win32Files, PathsLongerThanMaxPathWork) {
  ScratchFolder folder;
  // Each pass adds a separator and 41 characters, so a start of 60 ends at 312 after six passes.
  fs::path deep = folder.path();
  while (deep.wstring().size() < 300) deep /= std::wstring(40, L'd') + L"\x00e9";
  // std::filesystem has no long-path help of its own here; the \\?\ form does it.
  const fs::path deepForTests = L"\\\\?\\" + deep.wstring();
  fs::create_directories(deepForTests);
  writeFile(deepForTests / "a.lib", libraryRecord("Deep", {2}));
  const std::string libraryPath = utf8(deep / "a.lib");
  // Counted in UTF-8 bytes, which are never fewer than the UTF-16 units, of which the folder alone
  // has at least 300.
  ASSERT_GT(libraryPath.size(), static_cast<std::size_t>(MAX_PATH));

  CollectedLines display;
  ListLibrary(libraryPath, twoNames(), display);
  EXPECT_EQ(display.lines, std::vector<std::string>{"Deep      :2,0,0,0,0,0,0,0."});
  // The export lands in the working folder, not beside the library deep below it.
  EXPECT_EQ(readFile(folder / kLibraryExportFile), "Deep      :Warm,None,None,None,None,None,None,None.\r\n");

  // The message shows the path as the user knows it, without the \\?\ form.
  const std::string missing = utf8(deep / "gone.lib");
  try {
    ListLibrary(missing, twoNames(), display);
    FAIL();
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(std::string(failure.what()), "Cannot open file \"" + missing + "\". " + kNoSuchFileText);
  }
  fs::remove_all(deepForTests);
}

// Looks up one entry in the string table, whose key names its language and code page. The value
// points into block, so it is copied out before returning. The size counts the closing null: "1.1"
// reports 4 and 3 are kept. An absent entry gives "(missing)", which keeps it apart from one that
// is present but empty.
std::wstring versionString(const std::vector<char>& block, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT size = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
  if (!::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &size) || value == nullptr)
    return L"(missing)";
  return std::wstring(value, size > 0 ? size - 1 : 0);
}

TEST(Win32Files, TheVersionRecordReadsBack) {
  const std::wstring exe = (testing::thisProgramsFolder() / "sonafex-list.exe").wstring();
  DWORD ignored = 0;
  std::vector<char> block(::GetFileVersionInfoSizeW(exe.c_str(), &ignored));
  // A size of 0 means the file has no readable version record; the calls below need a filled
  // block.
  ASSERT_FALSE(block.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(exe.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  // The root key yields a pointer into block, so block has to outlive fixed.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  // The high word is the major number and the low word the minor, so MAKELONG(1, 1) is 1.1; with
  // the zero low half it agrees with the text 1.1.0.0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 1));
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } entries[] = {
      {L"ProductName", L"Sonafex"},
      {L"ProductVersion", L"1.1"},
      {L"FileVersion", L"1.1.0.0"},
      {L"CompanyName", L"Sonafex developers"},
      {L"FileDescription", L"Command-line lister for the Atari editor's libraries"},
      {L"LegalCopyright", L""},
      {L"OriginalFilename", L""},
  };
  for (const auto& entry : entries) EXPECT_EQ(versionString(block, entry.name), entry.value) << entry.name;
}

}  // namespace
}  // namespace sonafex
