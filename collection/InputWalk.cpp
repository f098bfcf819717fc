#include "InputWalk.h"

#include <algorithm>
#include <system_error>

#include "ContainerWalk.h"

namespace sonafex {

namespace fs = std::filesystem;

std::string utf8Path(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path pathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

namespace {

bool endsWithIgnoringCase(const std::string& name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char want, char have) { return want == (have >= 'A' && have <= 'Z' ? have + 32 : have); });
}

struct FolderEntry {
  std::string name;  // UTF-8, the sort key
  fs::path path;
  bool isFolder;
};

}  // namespace

InputKind kindOfName(const std::string& name) {
  return endsWithIgnoringCase(name, ".sem") ? InputKind::Semantic : InputKind::Library;
}

InputWalk::InputWalk(bool withSemanticFiles, Visit visit, Report report)
    : withSemanticFiles_(withSemanticFiles), visit_(std::move(visit)), report_(std::move(report)) {}

bool InputWalk::findsName(const std::string& name, bool withSemanticFiles) {
  return endsWithIgnoringCase(name, ".lib") || (withSemanticFiles && endsWithIgnoringCase(name, ".sem"));
}

void InputWalk::walk(const std::vector<std::string>& paths) {
  for (const std::string& given : paths) {
    std::error_code failed;
    const fs::path path = pathFromUtf8(given);
    // A folder named on the command line is entered even through a link: the
    // user chose it. A path that is not there is opened anyway, so its reader
    // reports it in the same words as any file that cannot be opened.
    if (fs::is_directory(path, failed)) {
      walkFolder(path);
      continue;
    }
    // A path inside a container names that one file of it.
    if (!fs::exists(path, failed) && containerKindOfName(given) == ContainerKind::None) {
      const std::string container = containerOnDisk(given);
      if (!container.empty()) {
        bool found = false;
        const Visit visit = [&](const InputFile& file) {
          found = true;
          visit_(file);
        };
        bool reported = false;
        const Report report = [&](const std::string& sentence) {
          reported = true;
          report_(sentence);
        };
        ContainerWalk(withSemanticFiles_, visit, report).walkTo(container, given);
        if (!found && !reported) report_(given + ": there is no such file inside \"" + container + "\"");
        continue;
      }
    }
    // A card's block device is named on the command line, never met in a folder.
    visitFile(given, containerKindOfPath(given));
  }
}

void InputWalk::walkFolder(const fs::path& root) {
  // One level per folder being walked, each holding its sorted entries: the
  // memory grows with the depth and the size of one folder, never the tree.
  struct Level {
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
  };
  std::vector<Level> levels;
  const auto enter = [&](const fs::path& folder) {
    Level level;
    std::error_code failed;
    fs::directory_iterator it(folder, failed);
    for (; !failed && it != fs::directory_iterator(); it.increment(failed)) {
      const fs::directory_entry& entry = *it;
      std::string name = utf8Path(entry.path().filename());
      // The entry's own type, as the folder listing gave it where it can
      // (no call for each entry): a link is a link, not what it points to.
      std::error_code typeFailed;
      const bool link = entry.is_symlink(typeFailed);
      if (!typeFailed && !link && entry.is_directory(typeFailed)) {
        level.entries.push_back({std::move(name), entry.path(), true});
        continue;
      }
      if (!takesName(name)) continue;
      // A link counts as what it points to; one to a folder is not followed.
      // An entry gone by now is kept, and its open failure is reported; so is
      // a pipe or a device under a library's name, which the reader refuses
      // in words rather than the walk passing over it in silence.
      if (!typeFailed && link) {
        std::error_code targetFailed;
        const fs::file_status target = entry.status(targetFailed);
        if (!targetFailed && fs::is_directory(target)) continue;
      }
      level.entries.push_back({std::move(name), entry.path(), false});
    }
    if (failed) report_("Cannot open folder \"" + utf8Path(folder) + "\". " + failed.message() + ".");
    std::sort(level.entries.begin(), level.entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    levels.push_back(std::move(level));
  };
  enter(root);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      continue;
    }
    const FolderEntry entry = std::move(level.entries[level.next++]);
    if (entry.isFolder) {
      enter(entry.path);
    } else {
      const std::string file = utf8Path(entry.path);
      visitFile(file, containerKindOfName(file));
    }
  }
}

// ---- disk images and archives, walked by ContainerWalk

bool InputWalk::takesName(const std::string& name) const {
  return findsName(name, withSemanticFiles_) || containerKindOfName(name) != ContainerKind::None;
}

void InputWalk::visitFile(const std::string& path, ContainerKind kind) {
  if (kind == ContainerKind::None) {
    visit_({path, kindOfName(path)});
    return;
  }
  if (image_ && kind != ContainerKind::Archive) {
    image_(path);
    return;
  }
  ContainerWalk(withSemanticFiles_, visit_, report_).walk(path);
}

}  // namespace sonafex
