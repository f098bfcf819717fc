// What the fuzz targets share: a private working folder (the operations read
// and write fixed file names in the working directory), a display that keeps
// its lines, and a check that stops the run when a property breaks.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "DisplayLines.h"
#include "Failures.h"

namespace sonafex::fuzz {

class CollectedLines final : public DisplayLines {
 public:
  void clear() override { lines.clear(); }
  void append(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

/// What one run of an operation left behind: the display, the export file and
/// the failure's message (empty when none).
struct Outcome {
  std::vector<std::string> shown;
  std::string exported;
  std::string failure;
  bool operator==(const Outcome&) const = default;
};

/// Aborts with the property's words, so libFuzzer keeps the input that broke it.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

inline std::filesystem::path& privateFolder() {
  static std::filesystem::path folder;
  return folder;
}

/// Makes a fresh folder the working directory for the whole fuzzing run.
inline void enterPrivateFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sonafex-fuzz-XXXXXX").string();
  check(::mkdtemp(pattern.data()) != nullptr, "a private folder can be made");
  privateFolder() = pattern;
  std::filesystem::current_path(privateFolder());
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(privateFolder(), ignored);
  });
}

inline void writeBytes(const char* name, std::string_view bytes) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  check(fd >= 0, "the input file can be written");
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
        "the input file is written whole");
  ::close(fd);
}

inline std::string readBytes(const char* name) {
  std::string bytes;
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  check(fd >= 0, "the export file exists");
  char block[4096];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

/// Runs one listing into a fresh display and collects what it left behind.
template <typename Listing>
Outcome collect(Listing listing, const char* exportName) {
  CollectedLines display;
  Outcome outcome;
  try {
    listing(display);
  } catch (const Failure& failure) {
    outcome.failure = failure.what();
  }
  outcome.shown = display.lines;
  outcome.exported = readBytes(exportName);
  return outcome;
}

inline std::string crlfJoined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace sonafex::fuzz
