// Numbers stored low byte first, as the Atari's FAT12 disks and zip archives
// keep them, read and written at any byte offset: no alignment, no host order.
#pragma once

#include <cstdint>

namespace sonafex {

inline std::uint32_t little16(const char* bytes) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8);
}

inline std::uint32_t little32(const char* bytes) {
  return little16(bytes) | little16(bytes + 2) << 16;
}

inline std::uint64_t little64(const char* bytes) {
  return little32(bytes) | static_cast<std::uint64_t>(little32(bytes + 4)) << 32;
}

inline void putLittle16(char* bytes, std::uint32_t value) {
  bytes[0] = static_cast<char>(value & 0xFF);
  bytes[1] = static_cast<char>(value >> 8 & 0xFF);
}

inline void putLittle32(char* bytes, std::uint32_t value) {
  putLittle16(bytes, value & 0xFFFF);
  putLittle16(bytes + 2, value >> 16);
}

}  // namespace sonafex
