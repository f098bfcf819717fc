// The collection model's goals, measured on a folder of libraries:
//   scan    every library read into the model (worker thread, waited for)
//   filter  all patches by a name text, as typed in the window's filter
//   sort    all patches by name
//   memory  the peak resident set after the scan
// Usage: sonafex-bench-model FOLDER [NAME-TEXT]
// Prints one line a figure; bench-model.sh compares them with the goals.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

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

  std::printf("patches %zu\nlibraries %zu\nfailures %zu\ntwin groups %zu\n", model.patchCount(), model.libraryCount(),
              model.failures().size(), model.twinGroups().size());
  std::printf("scan seconds %.3f\npeak resident MB %.1f\n", scan, static_cast<double>(usage.ru_maxrss) / 1024.0);
  std::printf("slowest filter ms %.1f (%zu rows for \"%s\")\nsort by name ms %.1f\n", filter * 1000, shown,
              text.c_str(), sort * 1000);
  return 0;
}
