#pragma once
// SHA-256 message digest (FIPS 180-4): the fingerprint an update manifest gives for its package.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class TSha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;
    TSha256();
    void Update(const void* data, std::size_t length);
    Digest Final();  // the object must not be updated afterwards

private:
    void Transform(const std::uint8_t* block);
    std::array<std::uint32_t, 8> FState;
    std::uint64_t FLengthBytes = 0;
    std::array<std::uint8_t, 64> FBuffer{};
};

TSha256::Digest Sha256Digest(std::string_view data);
