#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320 (ZIP, zlib, PNG).
// Crc32Update follows zlib's convention: start with 0, pass the previous result back in;
// the initial all-ones value and the final complement are applied inside.
#include <cstddef>
#include <cstdint>
#include <string_view>

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);

inline std::uint32_t Crc32(std::string_view data) { return Crc32Update(0, data.data(), data.size()); }

// Incremental form for code that feeds the checksum piece by piece.
class TCrc32 {
public:
    void Update(const void* data, std::size_t length) { FValue = Crc32Update(FValue, data, length); }
    std::uint32_t Value() const { return FValue; }
    void Reset() { FValue = 0; }

private:
    std::uint32_t FValue = 0;
};
