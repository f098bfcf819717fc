// How long the library view's "Show library" takes on 100,000 and 200,000
// records, headless, next to the core listing of the same file into a display
// that keeps nothing. Goals: the window's action within twice the core alone,
// and 200,000 records within 2.2 times the time of 100,000.
//
// The libraries are made up here, once per run, in a fresh temporary folder
// that also takes the export files; the folder is removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Application.h"
#include "Listings.h"
#include "Unit1.h"
#include "Vyb.h"

namespace {

// A fixed linear congruential generator: the same libraries on every run.
class Dice {
 public:
  std::uint32_t below(std::uint32_t n) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % n;
  }

 private:
  std::uint32_t state_ = 2026u;
};

class Workspace {
 public:
  static Workspace& get() {
    static Workspace workspace;
    return workspace;
  }
  ~Workspace() {
    std::error_code ignored;
    std::filesystem::current_path(home_, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }

  // A library of the given number of records: "Patch" and a number as the
  // name, random patch bytes, and semantic numbers over all of 0..255.
  const std::string& library(std::int64_t records) {
    auto found = libraries_.find(records);
    if (found != libraries_.end()) return found->second;
    const std::string path = (folder_ / ("bench" + std::to_string(records) + ".lib")).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    Dice dice;
    std::array<char, sonafex::kLibraryRecordSize> record{};
    for (std::int64_t i = 0; i < records; ++i) {
      std::snprintf(record.data(), sonafex::kLibraryNameSize + 1, "Patch%-5lld", static_cast<long long>(i % 100'000));
      for (std::size_t b = sonafex::kLibraryNameSize; b < record.size(); ++b)
        record[b] = static_cast<char>(dice.below(256));
      out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      std::exit(1);
    }
    return libraries_.emplace(records, path).first->second;
  }

 private:
  Workspace() : home_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sonafex-bench-gui-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }

  std::filesystem::path home_;
  std::filesystem::path folder_;
  std::map<std::int64_t, std::string> libraries_;
};

class DiscardingLines final : public sonafex::DisplayLines {
 public:
  void clear() override { bytes = 0; }
  void append(std::string_view line) override { bytes += static_cast<std::int64_t>(line.size()); }
  std::int64_t bytes = 0;
};

// The 255 names the library's numbers refer to, in the chooser as the start
// button would leave them.
void loadNames() {
  if (sonafex::Vybor->Spisok.count() > 0) return;
  for (int k = 1; k <= 255; ++k) sonafex::Vybor->Spisok.append("Category " + std::to_string(k));
}

void BM_CoreListLibrary(benchmark::State& state) {
  const std::string& library = Workspace::get().library(state.range(0));
  loadNames();
  DiscardingLines display;
  for (auto _ : state) {
    sonafex::ListLibrary(library, sonafex::Vybor->Spisok, display);
    benchmark::DoNotOptimize(display.bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CoreListLibrary)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// A click on "Show library" in the shown view, and the events it leaves
// behind (the text box's relayout and repaint) handled before the clock stops.
void BM_ShowLibrary(benchmark::State& state) {
  sonafex::LibraryFileName = QString::fromStdString(Workspace::get().library(state.range(0)));
  loadNames();
  sonafex::Form1->show();
  QApplication::processEvents();
  for (auto _ : state) {
    sonafex::Form1->Button1->click();
    QApplication::processEvents();
  }
  if (sonafex::Form1->Memo1->blockCount() != state.range(0)) state.SkipWithError("the text box lacks lines");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShowLibrary)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  sonafex::setUpApplication(application);
  sonafex::createForms();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sonafex::destroyForms();
  return 0;
}
