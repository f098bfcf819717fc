#include "SafeSave.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "InPlaceWrite.h"
#include "NativeFile.h"
#include "SystemPath.h"

namespace sonafex {

namespace {

using win32::stampFrom;
using win32::systemPath;

std::atomic<SaveStepHook> stepHook{nullptr};

void reach(SaveStep step) {
  if (const SaveStepHook hook = stepHook.load()) hook(step);
}

// How long a second edit waits for the first once the first stops making
// progress (its new file stops growing). A slow save of a large library is
// waited for as long as it goes on writing.
constexpr auto kLockPatience = std::chrono::seconds(10);
// How often a name is looked for again when it is missing for a moment.
constexpr int kSwapTries = 10;

// The lock that keeps other Sonafex edits off a file is one byte far past the
// end of any library. Windows' byte locks are mandatory, so a lock on the
// bytes themselves would also stop every other program reading them.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

HANDLE asHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

std::string quoted(const std::string& path) {
  return "Cannot save \"" + NativeFile::absolutePath(path) + "\". ";
}

// The system's words end in a full stop and a line end already.
std::string sentence(const std::string& path, DWORD number) {
  std::string words = win32::systemText(number);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
    words.pop_back();
  return quoted(path) + words + ".";
}

std::string::size_type lastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}

std::string folderOf(const std::string& path) {
  const std::string::size_type slash = lastSeparator(path);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// How far the saves under way in a folder have got: the sizes of their new
// files added up. It grows while another edit is still writing. The sizes are
// asked of each file, as a folder listing may show an old size while the
// file is open.
std::uint64_t progressIn(const std::string& folder) {
  std::uint64_t total = 0;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(systemPath(folder + ".sonafex-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const std::wstring path = systemPath(folder) + found.cFileName;
    if (::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
      total += (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return total;
}

// A fresh name in the folder of target that no walk takes for a library. It
// is short, so a library named near the system's limit can be saved.
HANDLE createBeside(const std::string& target, std::string& made) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = folderOf(target) + ".sonafex-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    made = prefix + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++) + ".tmp";
    const HANDLE handle =
        ::CreateFileW(systemPath(made).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) return handle;
  }
  ::SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

void setSaveStepHook(SaveStepHook hook) {
  stepHook.store(hook);
}

std::string notRegularFileMessage(const std::string& path) {
  return quoted(path) + "It is not a regular file.";
}

bool stampOf(const std::string& path, FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!win32::identify(path, info)) return false;
  stamp = stampFrom(info);
  return true;
}

LockedFile::LockedFile(const std::string& path, Use use) : path_(path), handle_(-1), use_(use) {
  // A drive or a disk itself ("\\.\E:", "\\.\PhysicalDrive1") is never opened for writing.
  if (use == Use::ChangeInPlace && (path.rfind("\\\\.\\", 0) == 0 || path.rfind("//./", 0) == 0))
    throw SaveError(blockDeviceMessage(path));
  const DWORD access = use == Use::ChangeInPlace ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const std::wstring name = systemPath(path);
  auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  std::uint64_t progress = progressIn(folderOf(path));
  auto lastLook = std::chrono::steady_clock::now();
  int missed = 0;
  for (;;) {
    // Sharing deletion lets the swap of a save put a new file under this name
    // while the old one is held; other writers are kept out while it is held.
    // A change in place writes through this very handle.
    const HANDLE handle = ::CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD number = name.empty() ? ERROR_PATH_NOT_FOUND : ::GetLastError();
      // Another edit's swap may be between its two renames (ReplaceFileW moves
      // the old file aside first), or its old file may wait to be deleted
      // (Windows opens no such file: access denied); a moment later the name
      // holds the new file.
      // Opened for writing, a read-only file is refused at once: said as the owner's mark, as below.
      if (use == Use::ChangeInPlace && number == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
          throw SaveError(quoted(path) + "The file is read-only.");
      }
      // Every Sonafex edit keeps writers out, so a handle that writes meets
      // another edit's as a sharing violation: waited for, as the lock is.
      if (use == Use::ChangeInPlace && number == ERROR_SHARING_VIOLATION) {
        if (std::chrono::steady_clock::now() > deadline) throw SaveError(sentence(path, number));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      const bool inASwap = number == ERROR_FILE_NOT_FOUND || number == ERROR_ACCESS_DENIED;
      if (!inASwap || ++missed > kSwapTries) throw SaveError(sentence(path, number));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    BY_HANDLE_FILE_INFORMATION held{};
    if (!::GetFileInformationByHandle(handle, &held)) {
      const DWORD number = ::GetLastError();
      ::CloseHandle(handle);
      throw SaveError(sentence(path, number));
    }
    // A device or a pipe (\\.\NUL, CON) would be replaced by a file, or read forever.
    if (::GetFileType(handle) != FILE_TYPE_DISK || (held.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      ::CloseHandle(handle);
      throw SaveError(notRegularFileMessage(path));
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const DWORD number = ::GetLastError();
      ::CloseHandle(handle);
      if (number != ERROR_LOCK_VIOLATION && number != ERROR_IO_PENDING) throw SaveError(sentence(path, number));
      const auto now = std::chrono::steady_clock::now();
      if (now - lastLook > std::chrono::milliseconds(500)) {
        lastLook = now;
        if (const std::uint64_t seen = progressIn(folderOf(path)); seen != progress) {
          progress = seen;
          deadline = now + kLockPatience;
        }
      }
      if (now > deadline)
        throw SaveError(quoted(path) + "Another program is saving it; try again in a moment.");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // The edit that held the lock may have swapped a new file in under this
    // name: the lock then sits on the old one, and the edit starts again on
    // the file the name points at now.
    BY_HANDLE_FILE_INFORMATION named{};
    if (!win32::identify(path, named) || !win32::sameIdentity(named, held)) {
      ::CloseHandle(handle);
      if (std::chrono::steady_clock::now() > deadline)
        throw SaveError(quoted(path) + "Another program is saving it; try again in a moment.");
      continue;
    }
    // The swap would replace a read-only file all the same (it needs only the
    // folder's permission); the mark is the owner's word to leave it alone.
    if ((held.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      ::CloseHandle(handle);
      throw SaveError(quoted(path) + "The file is read-only.");
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    stamp_ = stampFrom(held);
    permissions_ = held.dwFileAttributes;
    return;
  }
}

LockedFile::~LockedFile() {
  // Closing the handle gives its lock up with it.
  if (handle_ != -1) ::CloseHandle(asHandle(handle_));
}

std::size_t LockedFile::readAt(char* buffer, std::size_t size, std::uint64_t offset) {
  DWORD number = 0;
  const std::int64_t got = win32::readFullyAt(asHandle(handle_), buffer, size, offset, number);
  if (got < 0) throw SaveError(sentence(path_, number));
  return static_cast<std::size_t>(got);
}

bool LockedFile::unchanged() const {
  BY_HANDLE_FILE_INFORMATION held{};
  FileStamp named;
  return ::GetFileInformationByHandle(asHandle(handle_), &held) && stampFrom(held) == stamp_ && stampOf(path_, named) &&
         named == stamp_;
}

NewFile::NewFile(const std::string& targetPath) : target_(targetPath), handle_(-1) {
  const HANDLE handle = createBeside(targetPath, path_);
  if (handle == INVALID_HANDLE_VALUE) throw SaveError(sentence(targetPath, ::GetLastError()));
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  reach(SaveStep::NewFileMade);
}

NewFile::~NewFile() {
  if (handle_ != -1) ::CloseHandle(asHandle(handle_));
  if (placed_) return;
  ::DeleteFileW(systemPath(path_).c_str());
  // A save that did not take place leaves no backup of its own behind.
  for (const std::string& backup : backupsMade_) ::DeleteFileW(systemPath(backup).c_str());
}

void NewFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD put = 0;
    if (!::WriteFile(asHandle(handle_), data, ask, &put, nullptr)) throw SaveError(sentence(target_, ::GetLastError()));
    data += put;
    size -= put;
  }
}

void NewFile::flush() {
  reach(SaveStep::NewFileWritten);
  const HANDLE handle = asHandle(std::exchange(handle_, -1));
  const bool synced = ::FlushFileBuffers(handle) != 0;
  const DWORD number = ::GetLastError();
  if (!::CloseHandle(handle)) throw SaveError(sentence(target_, ::GetLastError()));
  if (!synced) throw SaveError(sentence(target_, number));
  reach(SaveStep::NewFileSynced);
}

namespace {

// What Sonafex last put in a library's place is recorded beside its .bak, in
// a stream of the .bak's own (NTFS), so the next save can tell whether the
// bytes it replaces are its own or another program's. Where there are no
// such streams (FAT) it cannot tell, and keeps them as a numbered backup.
std::wstring savedRecordName(const std::string& target) {
  return systemPath(backupPathFor(target)) + L":sonafex.saved";
}

// Only a volume that keeps named streams is asked to: elsewhere the name
// would be refused, or taken for a file of its own (Wine's host folders).
bool keepsStreams(const std::string& target) {
  const HANDLE file = ::CreateFileW(systemPath(target).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  const bool known = ::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0;
  ::CloseHandle(file);
  return known && (flags & FILE_NAMED_STREAMS) != 0;
}

std::string savedRecord(const FileStamp& stamp) {
  return std::to_string(stamp.volume) + " " + std::to_string(stamp.index) + " " + std::to_string(stamp.size) + " " +
         std::to_string(stamp.modified);
}

bool lastSavedBySonafex(const std::string& target, const FileStamp& now) {
  if (!keepsStreams(target)) return false;
  const HANDLE record = ::CreateFileW(savedRecordName(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (record == INVALID_HANDLE_VALUE) return false;
  char value[128];
  DWORD got = 0;
  const bool read = ::ReadFile(record, value, sizeof value, &got, nullptr) != 0;
  ::CloseHandle(record);
  return read && std::string(value, got) == savedRecord(now);
}

void recordSaved(const std::string& target) {
  FileStamp now;
  if (!keepsStreams(target) || !stampOf(target, now)) return;
  const HANDLE record = ::CreateFileW(savedRecordName(target).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (record == INVALID_HANDLE_VALUE) return;
  const std::string value = savedRecord(now);
  DWORD put = 0;
  ::WriteFile(record, value.data(), static_cast<DWORD>(value.size()), &put, nullptr);
  ::CloseHandle(record);
}

unsigned nextBackupNumber(const std::string& target) {
  unsigned highest = 0;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(systemPath(target + ".*.bak").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 1;
  do {
    // NAME.N.bak, which the search's pattern asks for.
    const std::wstring met = found.cFileName;
    const std::wstring::size_type dot = met.size() > 4 ? met.rfind(L'.', met.size() - 5) : std::wstring::npos;
    if (dot == std::wstring::npos) continue;
    const std::wstring digits = met.substr(dot + 1, met.size() - 4 - dot - 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of(L"0123456789") != std::wstring::npos)
      continue;
    highest = std::max(highest, static_cast<unsigned>(std::stoul(digits)));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return highest + 1;
}

}  // namespace

// Keeps old's bytes under path: a second name for them, which costs nothing
// and which the swap leaves in place, or where the file system has no hard
// links (FAT) a whole copy, made under a new name first so it is never half
// there. False when something is at path already.
bool NewFile::keepBytesOf(LockedFile& old, const std::string& path) {
  const std::wstring name = systemPath(path);
  if (::CreateHardLinkW(name.c_str(), win32::absoluteSystemPath(target_).c_str(), nullptr)) return true;
  if (const DWORD number = ::GetLastError(); number == ERROR_ALREADY_EXISTS || number == ERROR_FILE_EXISTS)
    return false;
  NewFile copy(path);
  copy.copyBytesOf(old);
  copy.flush();
  // Without MOVEFILE_REPLACE_EXISTING: a backup that appeared meanwhile stays.
  if (::MoveFileExW(systemPath(copy.path_).c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH)) {
    copy.placed_ = true;
    return true;
  }
  if (const DWORD moved = ::GetLastError(); moved != ERROR_ALREADY_EXISTS && moved != ERROR_FILE_EXISTS)
    throw SaveError(sentence(target_, moved));
  return false;
}

void NewFile::prepare(LockedFile& old, KeepReplaced keep) {
  flush();
  const std::wstring temporary = win32::absoluteSystemPath(path_);
  // The marks the owner gave the old file (hidden, system, not indexed) go
  // over to the new one; the read-only mark is never there (LockedFile
  // refuses such a file).
  constexpr DWORD kKeptAttributes =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD attributes = old.permissions_ & kKeptAttributes;
  ::SetFileAttributesW(temporary.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);

  const std::string backup = backupPathFor(target_);
  const bool hadBackup = ::GetFileAttributesW(systemPath(backup).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!hadBackup && keepBytesOf(old, backup)) backupsMade_.push_back(backup);
  // The .bak holds the oldest original; bytes that no Sonafex save wrote
  // would be lost by this one unless kept besides.
  if (hadBackup && (keep == KeepReplaced::Always || !lastSavedBySonafex(target_, old.stamp_))) {
    if (!keepNumberedBackup(old, nextBackupNumber(target_)))
      throw SaveError(sentence(target_, ERROR_FILE_EXISTS));
  }
  prepared_ = true;
  reach(SaveStep::BackupMade);
}

void NewFile::swapIn(LockedFile& old) {
  if (!prepared_) prepare(old);
  const std::wstring temporary = win32::absoluteSystemPath(path_);
  const std::wstring target = win32::absoluteSystemPath(target_);
  // The last look before the swap: another program's change up to this
  // moment is kept and the save refused. No call compares and swaps in one,
  // so a change between this look and the swap is still replaced.
  if (!old.unchanged()) throw SaveError(changedOnDiskMessage(old.path_));

  // One rename where the system allows it: MoveFileExW puts the new file
  // under the name with no moment in which the name is missing, and Wine
  // (a rename on the host) does it while the old file is held. Windows
  // refuses to rename over a file that anyone has open (access denied), and
  // our own handle stays open through the swap to keep the lock; ReplaceFileW
  // does it as long as every handle on the old file shares deletion, and
  // carries the old file's attributes, security and short name over.
  if (!::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD number = ::GetLastError();
    if ((number != ERROR_ACCESS_DENIED && number != ERROR_SHARING_VIOLATION) ||
        !::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr)) {
      if (number == ERROR_ACCESS_DENIED || number == ERROR_SHARING_VIOLATION) number = ::GetLastError();
      throw SaveError(sentence(target_, number));
    }
  }
  placed_ = true;
  reach(SaveStep::Swapped);
  recordSaved(target_);
  // Windows has no call to sync a folder; MOVEFILE_WRITE_THROUGH is its way
  // of waiting until the rename is on the disk, and its failure is the
  // rename's.
  reach(SaveStep::FolderSynced);
}

void NewFile::create() {
  flush();
  // Without MOVEFILE_REPLACE_EXISTING a file that appeared meanwhile is left alone.
  if (!::MoveFileExW(systemPath(path_).c_str(), systemPath(target_).c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD number = ::GetLastError();
    if (number == ERROR_ALREADY_EXISTS || number == ERROR_FILE_EXISTS)
      throw SaveError(quoted(target_) + "The file exists already.");
    throw SaveError(sentence(target_, number));
  }
  placed_ = true;
  reach(SaveStep::Swapped);
  reach(SaveStep::FolderSynced);
}

void NewFile::put() {
  flush();
  if (!::MoveFileExW(systemPath(path_).c_str(), systemPath(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw SaveError(sentence(target_, ::GetLastError()));
  placed_ = true;
  reach(SaveStep::Swapped);
  reach(SaveStep::FolderSynced);
}

}  // namespace sonafex
