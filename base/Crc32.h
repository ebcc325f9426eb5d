#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320 (ZIP, zlib, PNG).
// Crc32Update follows zlib's convention: start with 0, pass the previous result back in;
// the initial all-ones value and the final complement are applied inside.
#include <cstddef>
#include <cstdint>
#include <string_view>

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::size_t length);

// The implementations behind Crc32Update: a slicing-by-16 table walk everywhere, folding with
// carry-less multiplication (PCLMULQDQ) or with 512-bit registers (VPCLMULQDQ) where the CPU has
// them. Crc32Update picks the fastest available at start-up; these are for tests and benchmarks.
enum class TCrc32Kernel { Table, Clmul, Vpclmul };
bool Crc32KernelAvailable(TCrc32Kernel kernel);
// Falls back to the table walk when the kernel is unavailable or the length too short for it.
std::uint32_t Crc32UpdateWith(TCrc32Kernel kernel, std::uint32_t crc, const void* data, std::size_t length);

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
