// Writes the demo files under examples/: a name list "d20sem.hru" of 255
// category names, a library "demo.lib" of 72 patches and a semantic file
// "demo.sem" of 255 entries, and "odd-names.lib", 12 patches whose names hold
// control and unusual bytes; and a small collection under "collection/" for the
// collection window: a few libraries in folders, with the name list, where some
// sounds come back under other names in other libraries, and an old floppy
// "disks/floppy-7.msa" holding two more libraries. Every name here is made
// up for Sonafex.
// Usage: sonafex-make-examples OUTPUT_FOLDER
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A fixed linear congruential generator, so the files come out the same on every machine.
class Dice {
 public:
  explicit Dice(std::uint32_t seed = 20261215u) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & 0x7fffu;
  }
  std::uint32_t below(std::uint32_t n) { return next() % n; }

 private:
  std::uint32_t state_;
};

const std::vector<std::string> kFamilies = {"Bass",  "Strings",    "Brass",   "Pad",   "Lead",  "Organ",  "Piano",
                                            "Bell",  "Choir",      "Pluck",   "Flute", "Reed",  "Guitar", "Mallet",
                                            "Drum",  "Percussion", "Sweep",   "Noise", "Voice", "Harp",   "Clav",
                                            "Sitar", "Koto",       "Whistle", "Horn"};
const std::vector<std::string> kColours = {"",      "Warm ",   "Bright ", "Dark ",  "Soft ",
                                           "Hard ", "Glassy ", "Hollow ", "Fat ",   "Thin ",
                                           "Airy ", "Metal ",  "Wooden ", "Dusty ", "Silver "};

std::vector<std::string> categoryNames() {
  std::vector<std::string> names;
  for (const std::string& colour : kColours)
    for (const std::string& family : kFamilies)
      if (names.size() < 255) names.push_back(colour + family);
  return names;
}

std::string padded(const std::string& text, std::size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

std::string nameList(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\r\n";
  return text;
}

std::string library(Dice& dice) {
  const std::array<const char*, 12> starts = {"Moon", "Deep", "Solar", "Tin",   "Velvet", "Ice",
                                              "Rust", "Neon", "Paper", "Storm", "Ghost",  "Amber"};
  const std::array<const char*, 12> ends = {"Bass", "Pad",   "Lead",  "Bell", "Harp", "Brass",
                                            "Keys", "Choir", "Pluck", "Wind", "Drum", "Reed"};
  std::string bytes;
  for (int patch = 0; patch < 72; ++patch) {
    std::string record(256, '\0');
    std::string name = std::string(starts[patch % starts.size()]) + " " + ends[(patch * 5 + patch / 12) % ends.size()];
    if (patch % 9 == 4) name += " " + std::to_string(patch);
    record.replace(0, 10, padded(name, 10));
    for (std::size_t i = 10; i < 248; ++i) record[i] = static_cast<char>(dice.below(256));
    // Most patches have a few categories and zeros after them; some repeat one.
    const std::uint32_t used = dice.below(5);
    for (std::uint32_t slot = 0; slot < 8; ++slot) {
      std::uint32_t number = slot < used ? 1 + dice.below(255) : 0;
      if (slot == 1 && patch % 7 == 0) number = static_cast<unsigned char>(record[248]);
      record[248 + slot] = static_cast<char>(number);
    }
    bytes += record;
  }
  return bytes;
}

// Patch names that hold control bytes, DEL, the holes of Windows-1252 and a
// soft hyphen: each must show as a visible symbol in the text boxes.
std::string oddNamesLibrary() {
  using namespace std::string_literals;
  const std::array<std::string, 12> names = {
      "Tab\tBass\t\t"s,    "CR\rLF\nPad "s,     "Esc\x1b[7mPad"s,
      "\0\0Zero\0\0\0\0"s, "Bell\x07\x07Harp"s, "Del\x7f\x7f Keys"s,
      "Warm\xadSweep"s,    "Euro\x80 Pads"s,    "Holes\x81\x8d\x8f\x90\x9d"s,
      "Gr\xfcn Choir"s,    "Ctrl-Z\x1a   "s,    "\x01\x02\x03\x04\x05\x06\x0b\x0c\x0e\x1f"s,
  };
  std::string bytes;
  for (std::size_t patch = 0; patch < names.size(); ++patch) {
    std::string record(256, '\0');
    record.replace(0, 10, names[patch].substr(0, 10));
    record[248] = static_cast<char>(1 + patch * 20);
    record[249] = static_cast<char>(patch % 3 == 0 ? 0 : 2 + patch);
    bytes += record;
  }
  return bytes;
}

std::string semanticFile(const std::vector<std::string>& names, Dice& dice) {
  std::string bytes;
  for (std::size_t entry = 0; entry < 255; ++entry) {
    std::string record = padded(names[(entry * 37) % names.size()], 16);
    record += static_cast<char>(dice.below(256));
    record += static_cast<char>(entry % 17 == 5 ? 0 : 1 + (entry * 37) % 255);
    bytes += record;
  }
  return bytes;
}

// The category number of a name of the list; a name missing from it is a
// mistake in the tables below.
int categoryNumber(const std::vector<std::string>& names, const std::string& name) {
  for (std::size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k) + 1;
  std::fprintf(stderr, "no category \"%s\" in the name list\n", name.c_str());
  std::exit(1);
}

struct DemoPatch {
  const char* name;
  int sound;  // patches with one sound number carry the same sound bytes: twins
  std::vector<const char*> categories;
};

struct DemoLibrary {
  const char* path;
  std::vector<DemoPatch> patches;
};

// Libraries as a musician's collection might hold them: sounds sorted into
// banks by kind, a gig set that took some of them under new names, and an old
// bank that has a few of them again.
const std::vector<DemoLibrary>& demoCollection() {
  static const std::vector<DemoLibrary> libraries = {
      {"studio/basses.lib",
       {{"Deep Bass", 0, {"Bass", "Dark Bass"}},
        {"Sub Bass", 1, {"Bass"}},
        {"Warm Bass", 2, {"Warm Bass", "Bass"}},
        {"Fat Bass", 3, {"Fat Bass", "Bass"}},
        {"Slap Bass", 4, {"Bass", "Pluck"}},
        {"Acid Bass", 5, {"Hard Bass", "Bass"}},
        {"Round Bass", 6, {"Soft Bass", "Bass"}},
        {"Wood Bass", 7, {"Hollow Bass", "Bass"}}}},
      {"studio/pads.lib",
       {{"Glass Pad", 8, {"Glassy Pad", "Pad"}},
        {"Warm Pad", 9, {"Warm Pad", "Pad"}},
        {"Slow Strgs", 10, {"Strings", "Soft Strings"}},
        {"Choir Pad", 11, {"Choir", "Pad"}},
        {"Dark Sweep", 12, {"Dark Sweep", "Sweep"}},
        {"Airy Pad", 13, {"Airy Pad", "Pad"}},
        {"Silk Strgs", 14, {"Strings", "Warm Strings"}}}},
      {"live/leads.lib",
       {{"Solo Lead", 15, {"Lead", "Bright Lead"}},
        {"Saw Lead", 16, {"Lead", "Hard Lead"}},
        {"Brass Hit", 17, {"Brass", "Bright Brass"}},
        {"Tin Bell", 18, {"Bell", "Glassy Bell"}},
        {"Flute Lead", 19, {"Flute", "Lead"}},
        {"E.Piano", 20, {"Piano", "Warm Piano"}},
        {"Organ 1", 21, {"Organ"}}}},
      {"live/gig-set.lib",
       {{"Gig Bass", 0, {"Bass"}},
        {"Gig Pad", 9, {"Pad", "Warm Pad"}},
        {"Solo Lead", 15, {"Lead", "Bright Lead"}},
        {"Bell Tree", 22, {"Bell", "Percussion"}},
        {"Drum Kit", 23, {"Drum", "Percussion"}},
        {"Encore", 16, {"Lead"}}}},
      {"archive/old-bank.lib",
       {{"BASS 01", 1, {"Bass"}},
        {"PAD 01", 8, {"Pad"}},
        {"STRINGS 1", 10, {"Strings"}},
        {"CLAV 01", 24, {"Clav"}},
        {"HARP 01", 25, {"Harp", "Pluck"}},
        {"NOISE FX", 26, {"Noise", "Sweep"}}}},
  };
  return libraries;
}

std::string libraryBytes(const std::vector<DemoPatch>& patches, const std::vector<std::string>& sounds,
                         const std::vector<std::string>& names) {
  std::string bytes;
  for (const DemoPatch& patch : patches) {
    std::string slots(8, '\0');
    for (std::size_t slot = 0; slot < patch.categories.size(); ++slot)
      slots[slot] = static_cast<char>(categoryNumber(names, patch.categories[slot]));
    bytes += padded(patch.name, 10) + sounds[static_cast<std::size_t>(patch.sound)] + slots;
  }
  return bytes;
}

void putLittle(std::string& bytes, std::size_t at, unsigned value, int size) {
  for (int k = 0; k < size; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<char>(value >> (8 * k));
}

// A single-sided Atari floppy of 80 tracks of nine 512-byte sectors, FAT12,
// with the files given (a path of at most one folder, 8.3 names) laid one
// after the other from the first cluster on.
std::string atariDisk(const std::vector<std::pair<std::string, std::string>>& files) {
  constexpr std::size_t kSector = 512, kCluster = 1024, kRootEntries = 112;
  constexpr std::size_t kFat = kSector, kRoot = 5 * kSector, kData = kRoot + kRootEntries * 32;
  std::string disk(720 * kSector, '\0');
  disk[0] = '\x60';  // a 68000 BRA.S over the parameter block, as the Atari writes it
  disk[1] = '\x38';
  disk.replace(2, 6, "Sonafx");
  putLittle(disk, 11, kSector, 2);
  disk[13] = 2;                     // sectors per cluster
  putLittle(disk, 14, 1, 2);        // reserved sectors
  disk[16] = 2;                     // FATs
  putLittle(disk, 17, kRootEntries, 2);
  putLittle(disk, 19, 720, 2);      // sectors in all
  disk[21] = '\xF8';
  putLittle(disk, 22, 2, 2);        // sectors per FAT
  putLittle(disk, 24, 9, 2);        // sectors per track
  putLittle(disk, 26, 1, 2);        // sides
  unsigned next = 2;
  std::vector<unsigned> fat(2 + 351, 0);
  fat[0] = 0xFF8;
  fat[1] = 0xFFF;
  const auto entry = [](const std::string& name, unsigned attributes, unsigned cluster, std::size_t size) {
    std::string bytes(32, '\0');
    // "." and ".." are names of their own, not a base and an extension.
    const std::size_t dot = name[0] == '.' ? std::string::npos : name.find('.');
    bytes.replace(0, 11, padded(name.substr(0, dot), 8) + padded(dot == std::string::npos ? "" : name.substr(dot + 1), 3));
    bytes[11] = static_cast<char>(attributes);
    putLittle(bytes, 24, (1989 - 1980) << 9 | 4 << 5 | 12, 2);  // written 12 April 1989
    putLittle(bytes, 26, cluster, 2);
    putLittle(bytes, 28, static_cast<unsigned>(size), 4);
    return bytes;
  };
  const auto allocate = [&](std::size_t size) {
    const unsigned first = next;
    const std::size_t clusters = size == 0 ? 1 : (size + kCluster - 1) / kCluster;
    for (std::size_t k = 0; k < clusters; ++k, ++next) fat[next] = k + 1 < clusters ? next + 1 : 0xFFF;
    return first;
  };
  std::size_t rootAt = kRoot;
  std::string folder;
  std::size_t folderAt = 0;
  for (const auto& [path, bytes] : files) {
    const std::size_t slash = path.find('/');
    std::size_t* at = &rootAt;
    if (slash != std::string::npos) {
      if (path.substr(0, slash) != folder) {
        folder = path.substr(0, slash);
        const unsigned cluster = allocate(kCluster);
        disk.replace(rootAt, 32, entry(folder, 0x10, cluster, 0));
        rootAt += 32;
        folderAt = kData + (cluster - 2) * kCluster;
        disk.replace(folderAt, 32, entry(".", 0x10, cluster, 0));
        disk.replace(folderAt + 32, 32, entry("..", 0x10, 0, 0));
        folderAt += 64;
      }
      at = &folderAt;
    }
    const unsigned first = allocate(bytes.size());
    disk.replace(*at, 32, entry(path.substr(slash == std::string::npos ? 0 : slash + 1), 0x20, first, bytes.size()));
    *at += 32;
    disk.replace(kData + (first - 2) * kCluster, bytes.size(), bytes);
  }
  for (std::size_t copy = 0; copy < 2; ++copy)
    for (unsigned cluster = 0; cluster < fat.size(); ++cluster) {
      const std::size_t at = kFat + copy * 2 * kSector + cluster * 3 / 2;
      unsigned pair = static_cast<unsigned char>(disk[at]) | static_cast<unsigned char>(disk[at + 1]) << 8;
      pair = cluster % 2 == 0 ? (pair & 0xF000) | fat[cluster] : (pair & 0x000F) | fat[cluster] << 4;
      putLittle(disk, at, pair, 2);
    }
  return disk;
}

// The .msa form of a single-sided disk of nine sectors a track: each track
// run-length coded (0xE5, the byte, a 2-byte count), or raw where coding
// would not make it shorter.
std::string msaImage(const std::string& disk) {
  constexpr std::size_t kTrack = 9 * 512;
  const std::size_t tracks = disk.size() / kTrack;
  std::string msa = {'\x0E', '\x0F', 0, 9, 0, 0, 0, 0, 0, static_cast<char>(tracks - 1)};
  for (std::size_t track = 0; track < tracks; ++track) {
    const std::string raw = disk.substr(track * kTrack, kTrack);
    std::string coded;
    for (std::size_t at = 0; at < raw.size();) {
      std::size_t run = 1;
      while (at + run < raw.size() && raw[at + run] == raw[at]) ++run;
      if (run >= 4 || raw[at] == '\xE5') {
        coded += {'\xE5', raw[at], static_cast<char>(run >> 8), static_cast<char>(run & 0xFF)};
        at += run;
      } else {
        coded += raw[at++];
      }
    }
    const std::string& stored = coded.size() < kTrack ? coded : raw;
    msa += static_cast<char>(stored.size() >> 8);
    msa += static_cast<char>(stored.size() & 0xFF);
    msa += stored;
  }
  return msa;
}

// An old floppy: a bank of basses (one of them the studio's Deep Bass under
// another name) in a folder, and a few effects at the top.
bool writeDemoDisk(const std::string& folder, const std::vector<std::string>& names,
                   const std::vector<std::string>& sounds) {
  const std::vector<DemoPatch> basses = {{"DISK BASS", 0, {"Bass"}},
                                         {"MOOG-ISH", 27, {"Fat Bass", "Bass"}},
                                         {"RUBBER", 28, {"Soft Bass"}}};
  const std::vector<DemoPatch> effects = {{"WIND", 29, {"Noise", "Sweep"}}, {"ZAP", 30, {"Noise"}}};
  const std::string disk =
      atariDisk({{"BANKS/BASSES.LIB", libraryBytes(basses, sounds, names)}, {"EFFECTS.LIB", libraryBytes(effects, sounds, names)}});
  std::filesystem::create_directories(std::filesystem::path(folder) / "collection" / "disks");
  return writeFile(folder + "/collection/disks/floppy-7.msa", msaImage(disk));
}

bool writeDemoCollection(const std::string& folder, const std::vector<std::string>& names) {
  Dice dice(19890412u);
  std::vector<std::string> sounds(31);
  for (std::string& sound : sounds) {
    sound.resize(238);
    for (char& byte : sound) byte = static_cast<char>(dice.below(256));
  }
  std::filesystem::create_directories(std::filesystem::path(folder) / "collection");
  // The window looks for the name list in the folder it opens.
  bool ok = writeFile(folder + "/collection/d20sem.hru", nameList(names));
  for (const DemoLibrary& library : demoCollection()) {
    const std::filesystem::path path = std::filesystem::path(folder) / "collection" / library.path;
    std::filesystem::create_directories(path.parent_path());
    ok = writeFile(path.string(), libraryBytes(library.patches, sounds, names)) && ok;
  }
  return writeDemoDisk(folder, names, sounds) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  Dice dice;
  const std::vector<std::string> names = categoryNames();
  const bool ok = writeFile(folder + "/d20sem.hru", nameList(names)) &&
                  writeFile(folder + "/demo.lib", library(dice)) &&
                  writeFile(folder + "/demo.sem", semanticFile(names, dice)) &&
                  writeFile(folder + "/odd-names.lib", oddNamesLibrary()) && writeDemoCollection(folder, names);
  return ok ? 0 : 1;
}
