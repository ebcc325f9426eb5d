/*
 * Computes SHA-1 digests: Update hands input to the shared 64-byte block buffering, which calls
 * Transform once per full block. Final pads with a big-endian bit length, runs the last blocks,
 * and writes the five state words out big-endian.
 */
#include "Sha1.h"

#include "HashBlocks.h"

namespace {
inline std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
}  // namespace

TSha1::TSha1() : FState{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

void TSha1::Transform(const std::uint8_t* block)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    // The 16 big-endian words of the block are stretched to 80; each later word is the one-bit
    // rotation of an XOR of four earlier ones.
    for (int i = 16; i < 80; ++i) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3], e = FState[4];
    // Eighty rounds in four groups of twenty, each with its own mixing function and constant.
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
        else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
        else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
        else { f = b ^ c ^ d; k = 0xCA62C1D6; }
        const std::uint32_t t = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = t;
    }
    // Adding the rounds' result into the state chains this block into the next.
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
    FState[4] += e;
}

void TSha1::Update(const void* data, std::size_t length)
{
    FeedHashBlocks(FBuffer, FLengthBytes, data, length, [this](const std::uint8_t* block) { Transform(block); });
}

TSha1::Digest TSha1::Final()
{
    FinishHashBlocks(FBuffer, FLengthBytes, true, [this](const std::uint8_t* block) { Transform(block); });
    Digest out;
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(FState[i] >> (24 - 8 * k));
    return out;
}

TSha1::Digest Sha1Digest(std::string_view data)
{
    TSha1 sha;
    sha.Update(data.data(), data.size());
    return sha.Final();
}
