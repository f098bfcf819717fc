// The collection model's goals, measured on a folder of libraries:
//   scan    every library read into the model (worker thread, waited for)
//   filter  all patches by a name text, as typed in the window's filter
//   sort    all patches by name
//   memory  the peak resident set after the scan
//   move    1,000 patches spread over the collection moved to the front of
//           its first library, and the undo of that move
// Usage: sonafex-bench-model FOLDER [NAME-TEXT]
// Prints one line a figure; bench-model.sh compares them with the goals.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include <algorithm>

#include "CollectionModel.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: sonafex-bench-model FOLDER [NAME-TEXT]\n");
    return 2;
  }
  const std::string text = argc > 2 ? argv[2] : "p03";
  sonafex::CollectionModel model;
  auto start = std::chrono::steady_clock::now();
  model.scan({argv[1]});
  const double scan = secondsSince(start);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);

  double filter = 0;
  for (int round = 0; round < 5; ++round) {
    start = std::chrono::steady_clock::now();
    model.setFilter({text + std::string(round % 2, 'x'), {}, false});
    filter = std::max(filter, secondsSince(start));
  }
  const std::size_t shown = model.rows().size();
  model.setFilter({});
  start = std::chrono::steady_clock::now();
  model.sortBy(sonafex::Column::Name, false);
  const double sort = secondsSince(start);

  // Sorted, as the window may be: the view is put in order again after each step.
  model.sortBy(sonafex::Column::Name, false);
  model.setFilter({});
  std::vector<std::uint32_t> chosen;
  const std::size_t step = std::max<std::size_t>(1, model.patchCount() / 1000);
  for (std::size_t index = step / 2; index < model.patchCount() && chosen.size() < 1000; index += step)
    chosen.push_back(static_cast<std::uint32_t>(index));
  double move = 0;
  double undo = 0;
  for (int round = 0; round < 3; ++round) {
    start = std::chrono::steady_clock::now();
    model.movePatches(chosen, 0, 1);
    move = std::max(move, secondsSince(start));
    start = std::chrono::steady_clock::now();
    model.undo();
    undo = std::max(undo, secondsSince(start));
  }

  std::printf("patches %zu\nlibraries %zu\nfailures %zu\ntwin groups %zu\n", model.patchCount(), model.libraryCount(),
              model.failures().size(), model.twinGroups().size());
  std::printf("scan seconds %.3f\npeak resident MB %.1f\n", scan, static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("slowest filter ms %.1f (%zu rows for \"%s\")\nsort by name ms %.1f\n", filter * 1000, shown,
              text.c_str(), sort * 1000);
  std::printf("slowest move of %zu patches ms %.1f\nslowest undo of it ms %.1f\n", chosen.size(), move * 1000,
              undo * 1000);
  return 0;
}
