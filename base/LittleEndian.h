#pragma once
// Little-endian integers from bytes the caller has already checked are there (MySQL packets,
// ZIP records, MD5 blocks).
#include <cstdint>

constexpr std::uint16_t LoadLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

constexpr std::uint32_t LoadLE24(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
}

constexpr std::uint32_t LoadLE32(const std::uint8_t* p) {
    return LoadLE24(p) | (static_cast<std::uint32_t>(p[3]) << 24);
}
