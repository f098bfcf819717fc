// The parts of the safe save that no operating system call decides: the
// backups' names, a backup copied whole, and the search for a free numbered
// backup. The rest lives in posix/SafeSave.cpp and win32/SafeSave.cpp.
#include "SafeSave.h"

namespace sonafex {

std::string backupPathFor(const std::string& path) {
  return path + ".bak";
}

std::string numberedBackupPathFor(const std::string& path, unsigned number) {
  return path + "." + std::to_string(number) + ".bak";
}

void NewFile::copyBytesOf(LockedFile& old) {
  // A block at a time: a library of gigabytes never sits whole in memory.
  std::string block(1 << 20, '\0');
  for (std::uint64_t at = 0;;) {
    const std::size_t got = old.readAt(block.data(), block.size(), at);
    write(block.data(), got);
    at += got;
    if (got < block.size()) break;
  }
}

bool NewFile::keepNumberedBackup(LockedFile& old, unsigned number) {
  // Another program may take a number between the search and the link:
  // the next one is tried then.
  for (unsigned tries = 0; tries < 100; ++number, ++tries) {
    const std::string numbered = numberedBackupPathFor(target_, number);
    if (keepBytesOf(old, numbered)) {
      backupsMade_.push_back(numbered);
      return true;
    }
  }
  return false;
}

}  // namespace sonafex
