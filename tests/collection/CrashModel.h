// What a power cut can leave on disk, built from a record of a program's
// file-system calls (CallRecorder.cpp); shared by the power-cut tests of the
// whole-file save and of the in-place write.
//
// A save is run once with its file-system calls recorded (CallRecorder.cpp);
// then, after each call, every state the disk could be in after a power cut
// at that moment is built from the record, in memory, and checked. What the
// model assumes of the file system (what POSIX promises, no more):
//   - a file's bytes written (or its size cut) since its last fsync may be
//     lost, or partly kept (in the order they were written), but fsync makes
//     them durable;
//   - a name made, removed or moved (open with O_CREAT, rename, link, unlink)
//     is durable once its folder is fsynced; before that such changes may be
//     undone, the later ones first (a journal keeps their order);
//   - a rename is atomic: the name holds the old file or the new one.
// It does not model a file system that reorders name changes within one
// folder, or tears a single rename apart.

#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace sonafex::testing {

using DiskState = std::map<std::string, std::string>;  // path -> bytes, for the files present

struct Call {
  std::string kind;
  long pid = 0;
  int fd = -1;
  bool folder = false;
  std::uint64_t offset = 0;  ///< where a write went, or the size a truncate cut to
  std::string bytes;
  std::string from;
  std::string to;
};

inline std::string normalPath(const std::string& path) {
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

inline std::vector<Call> readCalls(const std::filesystem::path& log) {
  std::vector<Call> calls;
  std::ifstream in(log, std::ios::binary);
  std::string header;
  const auto line = [&] {
    std::string text;
    std::getline(in, text);
    return normalPath(text);
  };
  while (std::getline(in, header)) {
    std::istringstream words(header);
    Call call;
    words >> call.kind >> call.pid;
    if (call.kind == "open") {
      std::string kind;
      words >> call.fd >> kind;
      call.folder = kind == "folder";
      call.to = line();
    } else if (call.kind == "write") {
      std::size_t size = 0;
      words >> call.fd >> call.offset >> size;
      call.bytes.resize(size);
      in.read(call.bytes.data(), static_cast<std::streamsize>(size));
    } else if (call.kind == "truncate") {
      words >> call.fd >> call.offset;
    } else if (call.kind == "fsync" || call.kind == "close") {
      words >> call.fd;
    } else if (call.kind == "rename" || call.kind == "link") {
      call.from = line();
      call.to = line();
    } else if (call.kind == "linkfd") {
      words >> call.fd;
      call.to = line();
    } else if (call.kind == "unlink") {
      call.to = line();
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

inline DiskState snapshot(const std::vector<std::filesystem::path>& folders) {
  DiskState state;
  for (const std::filesystem::path& folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) state[normalPath(entry.path().string())] = readFile(entry.path());
  return state;
}

// The files and names of the disk as the record goes on, with what is
// durable told apart from what is not yet.
class CrashModel {
 public:
  explicit CrashModel(const DiskState& before) {
    for (const auto& [path, bytes] : before) {
      const std::size_t inode = inodes_.size();
      inodes_.push_back({bytes, {}});
      initial_[path] = inode;
      live_[path] = inode;
    }
  }

  void apply(const Call& call) {
    const auto key = std::make_pair(call.pid, call.fd);
    if (call.kind == "open") {
      if (call.folder) {
        folders_[key] = call.to;
        return;
      }
      auto at = live_.find(call.to);
      if (at == live_.end()) {
        const std::size_t inode = inodes_.size();
        inodes_.push_back({"", {}});
        at = live_.emplace(call.to, inode).first;
        nameChange({NameChange::Bind, "", call.to, inode, {}});
      }
      files_[key] = at->second;
    } else if (call.kind == "write" || call.kind == "truncate") {
      if (const auto file = files_.find(key); file != files_.end())
        inodes_[file->second].pending.push_back({call.offset, call.bytes, call.kind == "truncate"});
    } else if (call.kind == "fsync") {
      if (const auto folder = folders_.find(key); folder != folders_.end()) {
        for (NameChange& change : changes_) change.waitsFor.erase(folder->second);
      } else if (const auto file = files_.find(key); file != files_.end()) {
        Inode& inode = inodes_[file->second];
        for (const Change& change : inode.pending) lay(inode.synced, change);
        inode.pending.clear();
      }
    } else if (call.kind == "close") {
      files_.erase(key);
      folders_.erase(key);
    } else if (call.kind == "rename") {
      if (const auto at = live_.find(call.from); at != live_.end()) {
        const std::size_t inode = at->second;
        live_.erase(at);
        live_[call.to] = inode;
        nameChange({NameChange::Move, call.from, call.to, inode, {}});
      }
    } else if (call.kind == "link" || call.kind == "linkfd") {
      std::optional<std::size_t> inode;
      if (call.kind == "link" && live_.count(call.from)) inode = live_[call.from];
      if (call.kind == "linkfd" && files_.count(key)) inode = files_[key];
      if (inode) {
        live_[call.to] = *inode;
        nameChange({NameChange::Bind, "", call.to, *inode, {}});
      }
    } else if (call.kind == "unlink") {
      if (live_.erase(call.to) > 0) nameChange({NameChange::Unbind, "", call.to, 0, {}});
    }
  }

  /// Every state a power cut now could leave, each once.
  std::vector<DiskState> crashStates() const {
    std::vector<std::size_t> undurable;
    for (std::size_t k = 0; k < changes_.size(); ++k)
      if (!changes_[k].waitsFor.empty()) undurable.push_back(k);
    std::vector<DiskState> states;
    std::set<DiskState> seen;
    // The name changes not yet durable are kept up to some point, in order.
    for (std::size_t kept = 0; kept <= undurable.size(); ++kept) {
      std::map<std::string, std::size_t> names = initial_;
      for (std::size_t k = 0; k < changes_.size(); ++k) {
        const bool durable = changes_[k].waitsFor.empty();
        const auto place = std::find(undurable.begin(), undurable.end(), k) - undurable.begin();
        if (durable || static_cast<std::size_t>(place) < kept) changes_[k].applyTo(names);
      }
      // Unsynced bytes all lost, all kept, or the first half of them kept.
      for (const Keep keep : {Keep::Nothing, Keep::All, Keep::Half}) {
        DiskState state;
        for (const auto& [path, inode] : names) state[path] = contents(inodes_[inode], keep);
        if (seen.insert(state).second) states.push_back(std::move(state));
      }
    }
    return states;
  }

 private:
  enum class Keep { Nothing, All, Half };
  struct Change {
    std::uint64_t offset;  // or the size cut to
    std::string bytes;
    bool cut;
  };
  struct Inode {
    std::string synced;
    std::vector<Change> pending;
  };
  struct NameChange {
    enum Kind { Bind, Unbind, Move } kind;
    std::string from;
    std::string to;
    std::size_t inode;
    std::set<std::string> waitsFor;  // the folders whose sync makes it durable

    void applyTo(std::map<std::string, std::size_t>& names) const {
      switch (kind) {
        case Bind:
          names[to] = inode;
          break;
        case Unbind:
          names.erase(to);
          break;
        case Move:
          // Only when what it moved is there in this state.
          if (const auto at = names.find(from); at != names.end() && at->second == inode) {
            names.erase(at);
            names[to] = inode;
          }
          break;
      }
    }
  };

  static void lay(std::string& bytes, const Change& change) {
    if (change.cut) {
      bytes.resize(change.offset, '\0');
      return;
    }
    if (bytes.size() < change.offset + change.bytes.size()) bytes.resize(change.offset + change.bytes.size(), '\0');
    bytes.replace(change.offset, change.bytes.size(), change.bytes);
  }

  static std::string contents(const Inode& inode, Keep keep) {
    std::string bytes = inode.synced;
    std::size_t count = keep == Keep::All    ? inode.pending.size()
                        : keep == Keep::Half ? (inode.pending.size() + 1) / 2
                                             : 0;
    for (std::size_t k = 0; k < count; ++k) {
      Change change = inode.pending[k];
      if (keep == Keep::Half && k + 1 == count) change.bytes.resize(change.bytes.size() / 2);
      lay(bytes, change);
    }
    return bytes;
  }

  void nameChange(NameChange change) {
    change.waitsFor.insert(std::filesystem::path(change.to).parent_path().string());
    if (!change.from.empty()) change.waitsFor.insert(std::filesystem::path(change.from).parent_path().string());
    changes_.push_back(std::move(change));
  }

  std::vector<Inode> inodes_;
  std::map<std::string, std::size_t> initial_;
  std::map<std::string, std::size_t> live_;
  std::vector<NameChange> changes_;
  std::map<std::pair<long, int>, std::size_t> files_;
  std::map<std::pair<long, int>, std::string> folders_;
};

// Turns the recording on for the calls of this process and of the programs it starts.
class Recording {
 public:
  explicit Recording(const std::filesystem::path& log) {
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    if (sanitizer != nullptr) sanitizerOptions_ = sanitizer;
    // A sanitized program wants its runtime first among the libraries; the
    // shim only passes calls on, so the order does not matter here.
    ::setenv("ASAN_OPTIONS", (sanitizerOptions_.value_or("") + ":verify_asan_link_order=0").c_str(), 1);
    ::setenv("LD_PRELOAD", SONAFEX_CALL_RECORDER_PATH, 1);
    ::setenv("SONAFEX_RECORD_TO", log.c_str(), 1);
  }
  ~Recording() {
    ::unsetenv("SONAFEX_RECORD_TO");
    ::unsetenv("LD_PRELOAD");
    if (sanitizerOptions_)
      ::setenv("ASAN_OPTIONS", sanitizerOptions_->c_str(), 1);
    else
      ::unsetenv("ASAN_OPTIONS");
  }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

 private:
  std::optional<std::string> sanitizerOptions_;
};

}  // namespace sonafex::testing
