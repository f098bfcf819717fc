// How fast a large library is listed, next to how fast its records can be
// read at all through the same file layer. The listing is meant to stay
// within twice the bare reads.
//
// The library (100,000 records, 25.6 MB) is made up here, once per run, in a
// fresh temporary folder that also takes the export file; the folder is
// removed when the program ends.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ExportFile.h"
#include "Listings.h"
#include "RecordFile.h"
#include "SemanticNameList.h"

namespace {

constexpr std::int64_t kRecords = 100'000;
constexpr std::int64_t kLibraryBytes = kRecords * static_cast<std::int64_t>(sonafex::kLibraryRecordSize);

// A fixed linear congruential generator: the same library on every machine and every run.
class Dice {
 public:
  std::uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint32_t state_ = 100'000u;
};

// 255 category names of 3 to 16 characters, about as long as a real name list's.
sonafex::SemanticNameList MadeUpNames() {
  static const char* const kKinds[] = {"Bass",  "Pad",  "Lead",  "Keys", "Bell",  "Brass", "String", "Choir",
                                       "Organ", "Reed", "Pluck", "Drum", "Sweep", "Noise", "Voice"};
  static const char* const kTones[] = {"",       "Warm ",  "Cold ", "Dark ", "Soft ", "Hard ", "Thin ", "Fat ", "Airy ",
                                       "Metal ", "Glass ", "Wood ", "Dust ", "Slow ", "Fast ", "Wide ", "Deep "};
  sonafex::SemanticNameList names;
  for (const char* tone : kTones)
    for (const char* kind : kKinds)
      if (names.count() < 255) names.append(std::string(tone) + kind);
  return names;
}

// One record: a 10-character name padded with blanks, patch bytes, and eight
// semantic numbers spread over all of 0..255 (0 being "no category").
void MakeRecord(Dice& dice, std::int64_t index, std::array<char, sonafex::kLibraryRecordSize>& record) {
  char name[sonafex::kLibraryNameSize + 1];
  std::snprintf(name, sizeof name, "Patch%-5lld", static_cast<long long>(index % 100'000));
  std::copy(name, name + sonafex::kLibraryNameSize, record.begin());
  for (std::size_t i = sonafex::kLibraryNameSize; i < sonafex::kLibrarySemanticsOffset; ++i)
    record[i] = static_cast<char>(dice.below(256));
  for (std::size_t i = 0; i < sonafex::kSemanticsPerPatch; ++i)
    record[sonafex::kLibrarySemanticsOffset + i] = static_cast<char>(dice.below(256));
}

// The temporary folder, the library in it and the names, made on first use.
// The process works inside the folder, since the listing writes its export
// file into the current directory.
class Workspace {
 public:
  static Workspace& get() {
    static Workspace workspace;
    return workspace;
  }

  const std::string& libraryPath() const { return libraryPath_; }
  const sonafex::SemanticNameList& names() const { return names_; }

  ~Workspace() {
    std::error_code ignored;
    std::filesystem::current_path(home_, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  Workspace() : home_(std::filesystem::current_path()), names_(MadeUpNames()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonafex-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    folder_ = pattern;
    libraryPath_ = (folder_ / "bench.lib").string();
    std::ofstream out(libraryPath_, std::ios::binary | std::ios::trunc);
    Dice dice;
    std::array<char, sonafex::kLibraryRecordSize> record{};
    for (std::int64_t i = 0; i < kRecords; ++i) {
      MakeRecord(dice, i, record);
      out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    out.close();
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", libraryPath_.c_str());
      std::exit(1);
    }
    std::filesystem::current_path(folder_);
  }

  std::filesystem::path home_;
  std::filesystem::path folder_;
  std::string libraryPath_;
  sonafex::SemanticNameList names_;
};

// Counts what it is shown and keeps nothing, so only the listing itself is measured.
class DiscardingLines final : public sonafex::DisplayLines {
 public:
  void clear() override { bytes = 0; }
  void append(std::string_view line) override { bytes += static_cast<std::int64_t>(line.size()); }
  std::int64_t bytes = 0;
};

void ReportVolume(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.SetBytesProcessed(state.iterations() * kLibraryBytes);
}

void BM_ListLibrary(benchmark::State& state) {
  Workspace& workspace = Workspace::get();
  DiscardingLines display;
  for (auto _ : state) {
    sonafex::ListLibrary(workspace.libraryPath(), workspace.names(), display);
    benchmark::DoNotOptimize(display.bytes);
  }
  ReportVolume(state);
  std::error_code ignored;
  state.counters["export_MB"] =
      static_cast<double>(std::filesystem::file_size(sonafex::kLibraryExportFile, ignored)) / 1e6;
}
BENCHMARK(BM_ListLibrary)->Unit(benchmark::kMillisecond);

// The floor: every record read once, 256 bytes a call, nothing done with it.
void BM_ReadRecordsFloor(benchmark::State& state) {
  Workspace& workspace = Workspace::get();
  std::array<char, sonafex::kLibraryRecordSize> record{};
  for (auto _ : state) {
    sonafex::RecordFile library(workspace.libraryPath());
    std::int64_t count = 0;
    while (library.read(record.data(), record.size()) == record.size()) ++count;
    benchmark::DoNotOptimize(count);
  }
  ReportVolume(state);
}
BENCHMARK(BM_ReadRecordsFloor)->Unit(benchmark::kMillisecond);

// Not a goal, a yardstick: the same reads plus an export file of the listing's
// size written through the same 128-byte buffer, with no text made. What the
// listing costs beyond this is its formatting.
void BM_ReadAndExportFloor(benchmark::State& state) {
  Workspace& workspace = Workspace::get();
  std::array<char, sonafex::kLibraryRecordSize> record{};
  // The listing's export averages a bit over 100 bytes a line for these names.
  std::string line;
  {
    DiscardingLines display;
    sonafex::ListLibrary(workspace.libraryPath(), workspace.names(), display);
    std::error_code ignored;
    const auto exported = std::filesystem::file_size(sonafex::kLibraryExportFile, ignored);
    line.assign(static_cast<std::size_t>(exported / kRecords) - 2, 'x');
  }
  for (auto _ : state) {
    sonafex::ExportFile exportFile("floor.txt");
    sonafex::RecordFile library(workspace.libraryPath());
    while (library.read(record.data(), record.size()) == record.size()) exportFile.writeLine(line);
    exportFile.close();
  }
  ReportVolume(state);
}
BENCHMARK(BM_ReadAndExportFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
