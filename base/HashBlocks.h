#pragma once
// The 64-byte block buffering and the length padding that MD5, SHA-1 and SHA-256 share: input is cut into
// 64-byte blocks for the compression function; the end is padded with 0x80, zeros and the message
// length in bits (little-endian for MD5, big-endian for the SHA family) in the last 8 bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class Transform>
void FeedHashBlocks(std::array<std::uint8_t, 64>& buffer, std::uint64_t& totalBytes, const void* data,
                    std::size_t length, Transform transform)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    const std::size_t used = totalBytes % 64;
    totalBytes += length;
    if (used) {
        const std::size_t take = std::min<std::size_t>(64 - used, length);
        std::memcpy(buffer.data() + used, p, take);
        p += take;
        length -= take;
        if (used + take < 64) return;
        transform(buffer.data());
    }
    for (; length >= 64; p += 64, length -= 64) transform(p);
    if (length) std::memcpy(buffer.data(), p, length);
}

template <class Transform>
void FinishHashBlocks(std::array<std::uint8_t, 64>& buffer, std::uint64_t& totalBytes, bool bigEndianLength,
                      Transform transform)
{
    const std::uint64_t bits = totalBytes * 8;
    static const std::uint8_t kPad[64] = {0x80};
    const std::size_t used = totalBytes % 64;
    FeedHashBlocks(buffer, totalBytes, kPad, used < 56 ? 56 - used : 120 - used, transform);
    std::uint8_t tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<std::uint8_t>(bits >> (bigEndianLength ? 56 - 8 * i : 8 * i));
    FeedHashBlocks(buffer, totalBytes, tail, 8, transform);
}
