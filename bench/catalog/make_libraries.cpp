// Writes a collection of made-up libraries for the catalogue benchmark:
// LIBRARIES files of PATCHES records each, a hundred to a folder, every patch
// with its own name ("L00042P007") and semantic numbers spread over 0..255.
// A sound is one byte repeated, 90 different ones, so nearly every patch has
// twins; with --distinct-sounds every patch's sound differs from all others,
// the other extreme for the twin search and the memory it takes.
//
// Usage: sonafex-make-libraries [--distinct-sounds] FOLDER LIBRARIES PATCHES
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const bool distinct = argc > 1 && std::string(argv[1]) == "--distinct-sounds";
  if (distinct) {
    --argc;
    ++argv;
  }
  if (argc != 4) {
    std::fprintf(stderr, "Usage: sonafex-make-libraries [--distinct-sounds] FOLDER LIBRARIES PATCHES\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const long libraries = std::atol(argv[2]);
  const long patches = std::atol(argv[3]);
  std::string library;
  for (long index = 0; index < libraries; ++index) {
    const std::filesystem::path folder = root / ("set" + std::to_string(index / 100));
    std::filesystem::create_directories(folder);
    library.clear();
    for (long patch = 0; patch < patches; ++patch) {
      std::string record(256, static_cast<char>(0x20 + (patch % 90)));
      char name[16];
      std::snprintf(name, sizeof name, "L%05ldP%03ld", index % 100000, patch % 1000);
      record.replace(0, 10, name, 10);
      if (distinct) {
        // The sound's first bytes: the library and the patch, which no other patch shares.
        char sound[24];
        const int length = std::snprintf(sound, sizeof sound, "%ld/%ld", index, patch);
        record.replace(10, static_cast<std::size_t>(length), sound, static_cast<std::size_t>(length));
      }
      for (int slot = 0; slot < 8; ++slot) {
        // Half the slots empty, the rest spread over every number.
        record[248 + slot] = slot % 2 == 1 ? 0 : static_cast<char>((index * 7 + patch * 13 + slot * 31) % 256);
      }
      library += record;
    }
    std::ofstream out(folder / ("lib" + std::to_string(index) + ".lib"), std::ios::binary);
    out.write(library.data(), static_cast<std::streamsize>(library.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write into %s\n", folder.string().c_str());
      return 1;
    }
  }
  return 0;
}
