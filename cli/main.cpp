// sonafex-list: the listings of the program, one action per run, for batch use.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ArrangeCommand.h"
#include "CatalogCommand.h"
#include "DiskCommand.h"
#include "EditCommand.h"
#include "Failures.h"
#include "Listings.h"
#include "SemanticNameList.h"
#include "StartUp.h"

namespace {

// One line of the usage: the actions it is for ('|' between several) and the
// words that follow them.
struct Synopsis {
  std::string_view actions;
  std::string_view words;
};

// Printed as "Usage:" and "or:" lines, the form help2man turns into the manual
// page's synopsis; an action's own lines are its usage.
constexpr Synopsis kSynopses[] = {
    {"library", "FILE"},
    {"semantic", "FILE"},
    {"names", ""},
    {"catalog|usage|find|check|twins", "[OPTION]... PATH..."},
    {"build", "-o NEW.lib [OPTION]... PATH..."},
    {"rename", "[--charset CHARSET] LIBRARY PATCH NAME"},
    {"rename", "--hex HEX LIBRARY PATCH"},
    {"set-category", "[OPTION]... LIBRARY PATCH SLOT CATEGORY"},
    {"copy", "SOURCE PATCHES TARGET [--at N | --over N]"},
    {"move", "SOURCE PATCHES TARGET [--at N]"},
    {"delete", "LIBRARY PATCHES"},
    {"restore", "LIBRARY"},
    {"format", "FILE.st|FILE.msa [--size KB] [--label NAME]"},
    {"help", "[ACTION]"},
};

constexpr char kListingHelp[] =
    "\n"
    "  library FILE     list a library (.lib) into spisok.lbr\n"
    "  semantic FILE    list a semantic file (.sem) into semspi.hru\n"
    "  names            list the names of d20sem.hru into spisem.hru\n";

constexpr char kHelpHelp[] =
    "  help [ACTION]    the usage of ACTION and its part of this help, which\n"
    "                   'sonafex-list ACTION --help' shows too; all of it\n"
    "                   without ACTION\n";

constexpr char kListingNotes[] =
    "\n"
    "Lines go to standard output as their raw bytes; the export file is written\n"
    "in the current directory and the names are read from d20sem.hru there.\n"
    "Exit status: 0 when nothing failed, 1 when a failure was reported, 2 for a usage error.\n";

bool isListingAction(std::string_view word) {
  return word == "library" || word == "semantic" || word == "names";
}

bool isFor(const Synopsis& line, std::string_view action) {
  for (std::string_view rest = line.actions;;) {
    const std::size_t bar = rest.find('|');
    if (rest.substr(0, bar) == action) return true;
    if (bar == std::string_view::npos) return false;
    rest.remove_prefix(bar + 1);
  }
}

bool isAction(std::string_view word) {
  return std::any_of(std::begin(kSynopses), std::end(kSynopses),
                     [&](const Synopsis& line) { return isFor(line, word); });
}

// The usage lines of action, or of every action when it is empty. A line that
// several actions share names only the one asked about, which is all a user
// who typed it needs to see.
std::string usageLines(std::string_view action) {
  std::string text;
  const auto add = [&](std::string_view actions, std::string_view words) {
    text += text.empty() ? "Usage: sonafex-list " : "  or:  sonafex-list ";
    text += actions;
    if (!words.empty()) text += ' ';
    text += words;
    text += '\n';
  };
  for (const Synopsis& line : kSynopses) {
    if (action.empty())
      add(line.actions, line.words);
    else if (isFor(line, action))
      add(action, line.words);
  }
  if (action.empty()) add("--help | --version", "");
  return text;
}

// The part of the help that tells about action, or all of it for none.
std::string helpText(std::string_view action) {
  if (action.empty())
    return std::string(kListingHelp) + kHelpHelp + kListingNotes + sonafex::kCatalogHelp + sonafex::kEditHelp +
           sonafex::kArrangeHelp + sonafex::kDiskHelp;
  if (action == "help") return std::string("\n") + kHelpHelp;
  if (isListingAction(action)) return std::string(kListingHelp) + kListingNotes;
  if (sonafex::catalogActionNamed(action)) return sonafex::kCatalogHelp;
  if (sonafex::isEditAction(action)) return sonafex::kEditHelp;
  if (sonafex::isArrangeAction(action)) return sonafex::kArrangeHelp;
  return sonafex::kDiskHelp;
}

// After a usage error: where the rest is told, so that the error and the
// usage stay on one screen. The same words on every system (Windows
// installs no manual page), as every other line of the two builds is.
std::string moreHelpLine(std::string_view action) {
  const std::string asked = action.empty() ? "ACTION" : std::string(action);
  return "Run 'sonafex-list help " + asked + "' for more.\n";
}

int showHelp(std::string_view action) {
  std::fputs((usageLines(action) + helpText(action)).c_str(), stdout);
  return 0;
}

// "--help" or "-h" among an action's options, before any "--".
bool asksForHelp(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

class StandardOutputLines final : public sonafex::DisplayLines {
 public:
  // Standard output cannot be cleared; each action starts with an empty box anyway.
  void clear() override {}
  void append(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
};

// Shows a failure as the program's error box would, and says the run failed.
bool report(const std::exception& failure) {
  std::fflush(stdout);
  const std::string text = sonafex::errorBoxText(failure.what());
  std::fprintf(stderr, "%s\n", text.c_str());
  return false;
}

template <typename Action>
bool attempt(Action&& action) {
  try {
    action();
    return true;
  } catch (const sonafex::Failure& failure) {
    return report(failure);
  }
}

// The error, then the usage of the action it concerns (of every action when
// none was recognised), then where to read more.
int usageError(const std::string& why, std::string_view action) {
  std::fprintf(stderr, "sonafex-list: %s\n%s%s", why.c_str(), usageLines(action).c_str(), moreHelpLine(action).c_str());
  return 2;
}

int runAction(int argc, char** argv) {
  CommandLine commandLine(argc, argv);
  argc = commandLine.count();
  argv = commandLine.values();
  if (argc < 2) return usageError("no action given", {});
  const std::string_view action = argv[1];
  if (action == "--help" || action == "-h") return showHelp({});
  if (action == "--version") {
    std::puts("sonafex-list " SONAFEX_VERSION);
    return 0;
  }
  if (!isAction(action)) return usageError("unknown action '" + std::string(action) + "'", {});
  const std::vector<std::string> words(argv + 2, argv + argc);
  if (asksForHelp(words)) return showHelp(action);
  if (action == "help") {
    if (words.empty()) return showHelp({});
    if (words.size() > 1) return usageError("'help' takes one ACTION", action);
    if (!isAction(words[0])) return usageError("unknown action '" + words[0] + "'", {});
    return showHelp(words[0]);
  }
  const std::string usage = usageLines(action) + moreHelpLine(action);

  // The collection actions: many libraries at once, written to stdout or -o.
  if (const auto collection = sonafex::catalogActionNamed(action))
    return sonafex::runCatalogAction(*collection, words, usage.c_str());

  if (sonafex::isArrangeAction(action)) return sonafex::runArrangeAction(action, words, usage.c_str());

  if (sonafex::isDiskAction(action)) return sonafex::runDiskAction(action, words, usage.c_str());

  if (sonafex::isEditAction(action)) return sonafex::runEditAction(action, words, usage.c_str());

  StandardOutputLines display;
  sonafex::SemanticNameList names;
  bool ok = true;
  if (action == "library" || action == "semantic") {
    if (argc != 3) return usageError("expected exactly one FILE", action);
    const std::string file = argv[2];
    if (action == "library") {
      // Like the start button: a failed load is reported and the listing goes on
      // with the names read before the failure.
      ok = attempt([&] { sonafex::LoadSemanticNames(names); });
      ok = attempt([&] { sonafex::ListLibrary(file, names, display); }) && ok;
    } else {
      ok = attempt([&] { sonafex::ListSemanticFile(file, display); });
    }
  } else if (action == "names") {
    if (argc != 2) return usageError("'names' takes no FILE", action);
    ok = attempt([&] { sonafex::LoadSemanticNames(names); });
    ok = attempt([&] { sonafex::ExportSemanticList(names, display); }) && ok;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "sonafex-list: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!prepareStandardStreams()) return 1;
  // Whatever was being written goes away with the unwinding (a new library's
  // temporary file is removed); the run ends in words instead of an abort.
  try {
    return runAction(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fprintf(stderr, "sonafex-list: out of memory; the action was not finished\n");
    return 1;
  }
}
