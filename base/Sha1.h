#pragma once
// SHA-1 message digest (FIPS 180-4).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class TSha1 {
public:
    using Digest = std::array<std::uint8_t, 20>;
    TSha1();
    void Update(const void* data, std::size_t length);
    Digest Final();  // the object must not be updated afterwards

private:
    void Transform(const std::uint8_t* block);
    std::array<std::uint32_t, 5> FState;
    std::uint64_t FLengthBytes = 0;
    std::array<std::uint8_t, 64> FBuffer{};
};

TSha1::Digest Sha1Digest(std::string_view data);
