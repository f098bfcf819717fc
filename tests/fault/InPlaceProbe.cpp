// A child program for the fault tests of the in-place write: the fault shim
// is preloaded into a program, and sonafex-list does not write in place yet.
//
//   sonafex-inplace-probe write IMAGE OFFSET LENGTH FILL [OFFSET LENGTH FILL]...
//       each range set to LENGTH bytes of FILL (a number); exit 1 with the
//       sentence on standard error when refused
//   sonafex-inplace-probe recover IMAGE
//       the outcome (none, rolled back, discarded) on standard output
//
//   SONAFEX_STOP_AT  the number of an InPlaceStep at which the write kills
//                    itself, leaving what a crash there leaves
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "InPlaceWrite.h"

namespace {

void stopHere(sonafex::InPlaceStep step) {
  if (const char* stop = std::getenv("SONAFEX_STOP_AT"); stop != nullptr && std::atoi(stop) == static_cast<int>(step))
    ::kill(::getpid(), SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() >= 2 && args[0] == "write" && (args.size() - 2) % 3 == 0) {
      std::vector<sonafex::ImagePatch> patches;
      for (std::size_t k = 2; k < args.size(); k += 3)
        patches.push_back(
            {std::stoull(args[k]), std::string(std::stoul(args[k + 1]), static_cast<char>(std::stoi(args[k + 2])))});
      sonafex::setInPlaceStepHook(stopHere);
      sonafex::LockedFile image(args[1], sonafex::LockedFile::Use::ChangeInPlace);
      sonafex::writeInPlace(image, patches);
      return 0;
    }
    if (args.size() == 2 && args[0] == "recover") {
      const sonafex::JournalRecovery recovery = sonafex::recoverImageJournal(args[1]);
      using Outcome = sonafex::JournalRecovery::Outcome;
      std::cout << (recovery.outcome == Outcome::None         ? "none"
                    : recovery.outcome == Outcome::RolledBack ? "rolled back"
                                                              : "discarded")
                << "\n";
      return 0;
    }
  } catch (const sonafex::SaveError& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  std::cerr << "usage: sonafex-inplace-probe write IMAGE OFFSET LENGTH FILL... | recover IMAGE\n";
  return 2;
}
