#pragma once
// MD5 message digest (RFC 1321).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TMd5 {
public:
    using Digest = std::array<std::uint8_t, 16>;
    TMd5();
    void Update(const void* data, std::size_t length);
    Digest Final();  // the object must not be updated afterwards

private:
    void Transform(const std::uint8_t* block);
    std::array<std::uint32_t, 4> FState;
    std::uint64_t FLengthBytes = 0;
    std::array<std::uint8_t, 64> FBuffer{};
};

TMd5::Digest Md5Digest(std::string_view data);
