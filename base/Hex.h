#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Lower-case hexadecimal of a byte range ("d41d8cd9...").
std::string HexLower(const std::uint8_t* data, std::size_t length);

template <class Bytes>
std::string HexLower(const Bytes& bytes) { return HexLower(bytes.data(), bytes.size()); }
