// sonafex-list: the listings of the program, one action per run, for batch use.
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

// The "or:" lines are the form help2man turns into the manual page's synopsis.
constexpr char kUsage[] =
    "Usage: sonafex-list library FILE\n"
    "  or:  sonafex-list semantic FILE\n"
    "  or:  sonafex-list names\n"
    "  or:  sonafex-list catalog|usage|find|check|twins [OPTION]... PATH...\n"
    "  or:  sonafex-list build -o NEW.lib [OPTION]... PATH...\n"
    "  or:  sonafex-list rename [--charset CHARSET] LIBRARY PATCH NAME\n"
    "  or:  sonafex-list rename --hex HEX LIBRARY PATCH\n"
    "  or:  sonafex-list set-category [OPTION]... LIBRARY PATCH SLOT CATEGORY\n"
    "  or:  sonafex-list copy SOURCE PATCHES TARGET [--at N | --over N]\n"
    "  or:  sonafex-list move SOURCE PATCHES TARGET [--at N]\n"
    "  or:  sonafex-list delete LIBRARY PATCHES\n"
    "  or:  sonafex-list restore LIBRARY\n"
    "  or:  sonafex-list format FILE.st|FILE.msa [--size KB] [--label NAME]\n"
    "  or:  sonafex-list --help | --version\n"
    "\n"
    "  library FILE     list a library (.lib) into spisok.lbr\n"
    "  semantic FILE    list a semantic file (.sem) into semspi.hru\n"
    "  names            list the names of d20sem.hru into spisem.hru\n"
    "\n"
    "Lines go to standard output as their raw bytes; the export file is written\n"
    "in the current directory and the names are read from d20sem.hru there.\n"
    "Exit status: 0 when nothing failed, 1 when a failure was reported, 2 for a usage error.\n";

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

int usageError(const char* why) {
  std::fprintf(stderr, "sonafex-list: %s\n%s", why, kUsage);
  return 2;
}

int runAction(int argc, char** argv) {
  CommandLine commandLine(argc, argv);
  argc = commandLine.count();
  argv = commandLine.values();
  if (argc < 2) return usageError("no action given");
  const std::string_view action = argv[1];
  if (action == "--help" || action == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(sonafex::kCatalogHelp, stdout);
    std::fputs(sonafex::kEditHelp, stdout);
    std::fputs(sonafex::kArrangeHelp, stdout);
    std::fputs(sonafex::kDiskHelp, stdout);
    return 0;
  }
  if (action == "--version") {
    std::puts("sonafex-list " SONAFEX_VERSION);
    return 0;
  }

  // The collection actions: many libraries at once, written to stdout or -o.
  if (const auto collection = sonafex::catalogActionNamed(action)) {
    return sonafex::runCatalogAction(*collection, std::vector<std::string>(argv + 2, argv + argc), kUsage);
  }

  if (sonafex::isArrangeAction(action))
    return sonafex::runArrangeAction(action, std::vector<std::string>(argv + 2, argv + argc), kUsage);

  if (sonafex::isDiskAction(action))
    return sonafex::runDiskAction(action, std::vector<std::string>(argv + 2, argv + argc), kUsage);

  if (sonafex::isEditAction(action))
    return sonafex::runEditAction(action, std::vector<std::string>(argv + 2, argv + argc), kUsage);

  StandardOutputLines display;
  sonafex::SemanticNameList names;
  bool ok = true;
  if (action == "library" || action == "semantic") {
    if (argc != 3) return usageError("expected exactly one FILE");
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
    if (argc != 2) return usageError("'names' takes no FILE");
    ok = attempt([&] { sonafex::LoadSemanticNames(names); });
    ok = attempt([&] { sonafex::ExportSemanticList(names, display); }) && ok;
  } else {
    return usageError(("unknown action '" + std::string(action) + "'").c_str());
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
