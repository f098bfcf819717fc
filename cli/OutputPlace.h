// Where the collection actions may write their -o file: never into a disk
// image or an archive, and never under a name that Sonafex itself reads as
// a library, a disk image or an archive, where a later run would take the
// text for patches (or for a damaged disk).
#pragma once

#include <optional>
#include <string>

namespace sonafex {

/// The sentence refusing a file written at path because a disk image or an
/// archive stands where path needs a folder; nothing when none does. Every
/// output asks this, build's new library included.
std::optional<std::string> insideContainerRefusal(const std::string& path);

/// The sentence refusing a text output at path because Sonafex reads a file
/// of that name (or the file it leads to) as a library, a semantic file, a
/// disk image or an archive; nothing when it may be written there.
std::optional<std::string> readableNameRefusal(const std::string& path);

/// The sentence refusing a new library at path on a disk image under a name
/// that does not end in .LIB, which the Atari's file selector for libraries
/// never shows; it names the library as the Atari would show it. Nothing for
/// a path on no disk image, and for a name no Atari disk takes (the disk's
/// own refusal says what a name may hold).
std::optional<std::string> libraryNameRefusal(const std::string& path);

/// The sentence refusing a file at path inside a disk image that does not
/// exist (path reads as a folder below it), with the command that makes one;
/// nothing when no missing disk image lies on the way.
std::optional<std::string> missingImageRefusal(const std::string& path);

}  // namespace sonafex
