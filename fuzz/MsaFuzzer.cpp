// Decodes arbitrary bytes as an .msa image. Checks: a bad file is a
// ContainerError, never a crash or an allocation past the largest floppy; a
// decoded image has the size its header gives; coding the image again with
// raw tracks and decoding that gives the same image.
#include <string>

#include "ContainerFormat.h"
#include "FuzzSupport.h"
#include "MsaImage.h"

namespace {

unsigned big16(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sonafex;
  using namespace sonafex::fuzz;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string image;
  try {
    image = decodeMsa(bytes);
  } catch (const ContainerError&) {
    return 0;
  }
  const std::size_t track = std::size_t{big16(bytes, 2)} * 512;
  const unsigned sides = big16(bytes, 4) + 1;
  const unsigned first = big16(bytes, 6);
  const unsigned last = big16(bytes, 8);
  check(image.size() == std::size_t{last + 1} * sides * track, "the image holds every track of every side");
  std::string raw = bytes.substr(0, 10);
  for (std::size_t at = std::size_t{first} * sides * track; at < image.size(); at += track) {
    raw += static_cast<char>(track >> 8);
    raw += static_cast<char>(track & 0xFF);
    raw += image.substr(at, track);
  }
  check(decodeMsa(raw) == image, "raw tracks of the image decode to the same image");
  // Read a track at a time, from the middle of one track into the next.
  const MsaImage lazily(bytes);
  if (image.size() >= track + 7) {
    std::string part(track, '\0');
    lazily.readAt(part.data(), part.size(), 7);
    check(part == image.substr(7, track), "a read across tracks gives the bytes of the whole image");
  }
  return 0;
}
