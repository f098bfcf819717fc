/*
 * Makes a blank floppy image from the words of a command line. runDiskAction first has
 * parseFormatArguments check the options and the file name, so bad usage ends the run before
 * anything is written. formatDisk then builds the whole image in memory, encodes it if the name
 * asks for MSA, and creates the file. Only after that succeeds is a line printed to say what was
 * made.
 */
#include "DiskCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ActionOutcome.h"
#include "BlankDisk.h"
#include "CommandWords.h"
#include "ContainerFormat.h"
#include "ContainerWalk.h"
#include "MsaWriter.h"
#include "NativeFile.h"
#include "SafeSave.h"
#include "UsageError.h"
#include "WholeNumber.h"

namespace sonafex {

// The sizes listed here must match what blankDiskSize accepts, which is what parseFormatArguments
// checks against.
const char kDiskHelp[] =
    "\n"
    "Disk images:\n"
    "\n"
    "  format FILE.st|FILE.msa [--size KB] [--label NAME]\n"
    "                   a new blank floppy image, as the Atari's own Format makes\n"
    "                   it: --size 360 (single-sided), 720 (double-sided, the\n"
    "                   default), 800 (ten sectors a track) or 1440 (high\n"
    "                   density); --label gives it a volume label of up to 11\n"
    "                   letters and digits. A file that exists is never\n"
    "                   overwritten\n"
    "\n"
    "Examples:\n"
    "  sonafex-list format gig.st\n"
    "      a blank 720 KB disk for a floppy emulator's USB stick\n"
    "  sonafex-list format --size 360 --label PADS pads.msa\n";

namespace {

struct FormatArguments {
  std::string path;
  unsigned kilobytes = 720;
  std::string label;
};

FormatArguments parseFormatArguments(const std::vector<std::string>& words) {
  FormatArguments arguments;
  std::vector<std::string> positional;
  // A single "-" is too short to be an option and counts as a file name. "--" has to pass this
  // test as well, because readCommandWords looks for it only among the options.
  readCommandWords(
      words, [](const std::string& word) { return word.size() >= 2 && word[0] == '-'; },
      [&](const std::string& word) { positional.push_back(word); },
      [&](const OptionWord& met) {
        if (met.name == "--size") {
          const std::string value = met.value();
          std::uint64_t kilobytes = 0;
          // The limit of 100000 keeps the value small enough for the cast to unsigned, and the
          // cast runs only when the number was read. "--size 500" reads well as a number but is
          // refused if blankDiskSize has no such format.
          if (readWholeNumber(value, 100000, kilobytes) != NumberRead::Read ||
              !blankDiskSize(static_cast<unsigned>(kilobytes)))
            throw UsageError("--size takes 360, 720, 800 or 1440, not '" + value + "'");
          arguments.kilobytes = static_cast<unsigned>(kilobytes);
        } else if (met.name == "--label") {
          arguments.label = met.value();
        } else {
          throw UsageError("unknown option '" + met.word + "' for format");
        }
      });
  if (positional.size() != 1) throw UsageError("'format' takes one FILE.st or FILE.msa");
  arguments.path = positional[0];
  const ContainerKind kind = containerKindOfName(arguments.path);
  if (kind != ContainerKind::StImage && kind != ContainerKind::MsaImage)
    throw UsageError("'" + arguments.path + "' must end in .st or .msa, which say how the disk is stored");
  return arguments;
}

void formatDisk(const FormatArguments& arguments) {
  // A path below a disk image or an archive names no folder: said so here,
  // or the save would only find that it cannot write in "f.st".
  if (const std::string container = containerOnDisk(arguments.path); !container.empty()) {
    const bool archive = containerKindOfName(container) == ContainerKind::Archive;
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(arguments.path) + "\". \"" +
                    NativeFile::absolutePath(container) + "\" is " + (archive ? "an archive" : "a disk image") +
                    ", and a new disk image cannot be made inside " + (archive ? "an archive" : "another disk image") +
                    ". Nothing was written.");
  }
  std::string disk;
  try {
    // The label is passed on unchecked by the parser, so a refusal from blankDisk surfaces here as
    // a failed save and not as a usage error.
    disk = blankDisk(arguments.kilobytes, arguments.label, randomDiskSerial(), dosStampNow());
  } catch (const DiskChangeError& refusal) {
    std::string why = refusal.what();
    // The reason follows a full stop in the message, so its first letter is made a capital: 'l'
    // (108) - 97 + 65 gives 'L' (76). Other first characters stay as they are.
    if (why[0] >= 'a' && why[0] <= 'z') why[0] = static_cast<char>(why[0] - 'a' + 'A');
    throw SaveError("Cannot save \"" + NativeFile::absolutePath(arguments.path) + "\". " + why + ".");
  }
  // The parser let only .st and .msa names through, so whatever is not MSA here is written as the
  // plain image.
  if (containerKindOfName(arguments.path) == ContainerKind::MsaImage)
    disk = encodeMsa(disk, {blankSectorsPerTrack(arguments.kilobytes), blankSides(arguments.kilobytes), 0, 79});
  NewFile file(arguments.path);
  file.write(disk.data(), disk.size());
  file.create();
}

}  // namespace

bool isDiskAction(std::string_view word) {
  return word == "format";
}

// The action's name is ignored because isDiskAction knows just one; a second action would need a
// choice here.
int runDiskAction(std::string_view, const std::vector<std::string>& words, const char* usage) {
  FormatArguments arguments;
  try {
    arguments = parseFormatArguments(words);
  } catch (const UsageError& error) {
    return usageFailure(error, usage);
  }
  if (const int status = writeOutcome([&] { formatDisk(arguments); }); status != 0) return status;
  // A blank disk has nothing to show for itself, so the run says what it made.
  std::printf("Made a blank %u KB disk: %s.\n", arguments.kilobytes, arguments.path.c_str());
  // printf may only fill a buffer, so a full disk or closed pipe can first show at the flush. The
  // image exists by then, hence the wording of the message.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "sonafex-list: cannot write to standard output: %s; \"%s\" was made all the same\n",
                 std::strerror(errno), arguments.path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace sonafex
