// Small helpers shared by the tests: byte strings, files in a private folder
// that is also the working directory while a test runs.
#pragma once

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sonafex::testing {

/// Bytes from small integers, so a case shows exactly the bytes that matter.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// Joins lines with CR LF after each, as the export files hold them.
inline std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

/// A fresh folder that is the working directory for the object's lifetime.
class ScratchFolder {
 public:
  ScratchFolder() {
#ifdef _WIN32
    // No mkdtemp here; a fresh random name that create_directory finds unused does the same.
    std::random_device random;
    for (int attempt = 0; path_.empty(); ++attempt) {
      if (attempt == 100) throw std::runtime_error("cannot make a scratch folder");
      const auto candidate = std::filesystem::temp_directory_path() / ("sonafex-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(candidate)) path_ = candidate;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "sonafex-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const {
    return path_;
  }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

/// A library record: name (padded with blanks to 10 bytes) and eight numbers.
inline std::string libraryRecord(std::string name, std::initializer_list<int> numbers, char fill = '\x5a') {
  std::string record(256, fill);
  name.resize(10, ' ');
  record.replace(0, 10, name);
  int slot = 0;
  for (int number : numbers) record[248 + slot++] = static_cast<char>(number);
  for (; slot < 8; ++slot) record[248 + slot] = 0;
  return record;
}

/// A semantic record: name (padded with blanks to 16 bytes), the unread byte, the number.
inline std::string semanticRecord(std::string name, int number, int unread = 0x77) {
  name.resize(16, ' ');
  return name + static_cast<char>(unread) + static_cast<char>(number);
}

/// The names in a folder, to show that a refused save left nothing behind.
inline std::set<std::string> folderEntries(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace sonafex::testing
