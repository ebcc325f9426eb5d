// MD5, SHA-1, SHA-256 and CRC-32 against published vectors, and piecewise = whole.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/Crc32.h"
#include "base/Hex.h"
#include "base/Md5.h"
#include "base/Sha1.h"
#include "base/Sha256.h"

namespace {

// One digest check: the input bytes and the expected digest as lowercase hex, which is what
// HexLower produces from the raw digest.
struct TDigestCase {
    std::string Input;
    const char* Hex;
};

// Joins n copies of s, so an n of zero or less gives an empty string; the MD5 table uses it for
// eight copies of the ten digits.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Md5, Rfc1321TestSuite)
{
    // Each row is traced by its input, so a failing row names itself; the empty input checks the
    // padding of a zero-length message.
    const TDigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {Repeat("1234567890", 8), "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const TDigestCase& tc : cases) {
        SCOPED_TRACE(tc.Input);
        EXPECT_EQ(HexLower(Md5Digest(tc.Input)), tc.Hex);
    }
}

TEST(Sha1, Fips180Vectors)
{
    // The million-'a' row runs many full blocks through one call, unlike the short rows that fit
    // in one or two blocks.
    const TDigestCase cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const TDigestCase& tc : cases) {
        // The trace is cut to 60 characters so the million-byte input does not flood the failure
        // message.
        SCOPED_TRACE(tc.Input.substr(0, 60));
        EXPECT_EQ(HexLower(Sha1Digest(tc.Input)), tc.Hex);
    }
}

// FIPS 180-4 examples (one block, two blocks, the 896-bit message) and the million a's.
TEST(Sha256, Fips180Vectors)
{
    const TDigestCase cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const TDigestCase& tc : cases) {
        SCOPED_TRACE(tc.Input.substr(0, 60));
        EXPECT_EQ(HexLower(Sha256Digest(tc.Input)), tc.Hex);
    }
}

// Block boundaries are where buffered digests go wrong: feed every split of inputs around 64 bytes.
TEST(Digests, PiecewiseEqualsWhole)
{
    std::string data;
    // The bytes i*7+3, cut to char, go well above 127 (i=20 gives 143), so any signed-char mistake
    // in the digest code shows up.
    for (int i = 0; i < 200; ++i) data.push_back(static_cast<char>(i * 7 + 3));
    // The lengths straddle the padding threshold: 55 bytes still leave room for the end marker and
    // 8-byte length in one 64-byte block and 56 do not, and 119 and 128 do the same around two
    // blocks.
    for (std::size_t len : {55u, 56u, 63u, 64u, 65u, 119u, 128u, 200u}) {
        const std::string msg = data.substr(0, len);
        const auto md5 = Md5Digest(msg);
        const auto sha = Sha1Digest(msg);
        const auto sha256 = Sha256Digest(msg);
        // The cut runs from 0 to len inclusive, so both an empty first Update and an empty second
        // Update are tested.
        for (std::size_t cut = 0; cut <= len; ++cut) {
            SCOPED_TRACE(testing::Message() << "len " << len << " cut " << cut);
            TMd5 m;
            m.Update(msg.data(), cut);
            m.Update(msg.data() + cut, len - cut);
            EXPECT_EQ(m.Final(), md5);
            TSha1 s;
            s.Update(msg.data(), cut);
            s.Update(msg.data() + cut, len - cut);
            EXPECT_EQ(s.Final(), sha);
            TSha256 s2;
            s2.Update(msg.data(), cut);
            s2.Update(msg.data() + cut, len - cut);
            EXPECT_EQ(s2.Final(), sha256);
        }
    }
}

TEST(Crc32, PublishedCheckValues)
{
    EXPECT_EQ(Crc32(""), 0x00000000u);
    EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(Crc32(std::string(32, '\0')), 0x190A55ADu);
    EXPECT_EQ(Crc32(std::string(32, '\xFF')), 0xFF6CAB0Bu);
}

// Bit-at-a-time CRC-32, the definition itself: the reference for the fast kernels.
std::uint32_t BitwiseCrc32(const char* p, std::size_t n)
{
    // Starts from all ones, xors each byte into the low bits, then shifts one bit at a time,
    // xoring in the constant whenever a one falls off; the result is inverted at the end.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= static_cast<std::uint8_t>(p[i]);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

// Every kernel, every length around its thresholds and block sizes, at several alignments, as one
// call and in two pieces, against the bitwise definition.
TEST(Crc32, KernelsAgreeWithDefinition)
{
    // The fixed seed makes the random buffer, and so any failure, the same on every run.
    std::mt19937 rng(7);
    std::string data(70000, '\0');
    for (char& c : data) c = static_cast<char>(rng());
    const auto referenceCrc = [&](std::size_t off, std::size_t len) {
        return BitwiseCrc32(data.data() + off, len);
    };
    std::vector<std::size_t> lengths;
    // Every length from 0 to 300 covers short tails; the list below adds larger sizes, and 69000
    // plus the largest offset 61 still fits the 70000-byte buffer.
    for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
    for (std::size_t n : {511u, 512u, 1023u, 1024u, 1025u, 1279u, 1280u, 1296u, 2047u, 4099u, 65536u, 69000u})
        lengths.push_back(n);
    for (TCrc32Kernel kernel : {TCrc32Kernel::Table, TCrc32Kernel::Clmul, TCrc32Kernel::Vpclmul}) {
        // Kernels this machine cannot run are skipped, so on some machines only the table kernel
        // is checked.
        if (!Crc32KernelAvailable(kernel)) continue;
        for (std::size_t len : lengths)
            for (std::size_t off : {0u, 1u, 3u, 16u, 61u}) {
                SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel) << " len " << len << " off " << off);
                const std::uint32_t expected = referenceCrc(off, len);
                // ASSERT stops at the first mismatch, so a broken kernel does not log thousands of
                // failures.
                ASSERT_EQ(Crc32UpdateWith(kernel, 0, data.data() + off, len), expected);
                // Splitting at a third checks that the first part's CRC, passed back as the start
                // value, carries on correctly; for lengths 0 to 2 the first part is empty.
                const std::size_t cut = len / 3;
                const std::uint32_t first = Crc32UpdateWith(kernel, 0, data.data() + off, cut);
                ASSERT_EQ(Crc32UpdateWith(kernel, first, data.data() + off + cut, len - cut), expected);
            }
    }
}

TEST(Crc32, IncrementalEqualsOneShot)
{
    const std::string text = "123456789";
    // The cut includes 0 and 9, so one of the two Update calls is empty at each end.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TCrc32 crc;
        crc.Update(text.data(), cut);
        crc.Update(text.data() + cut, text.size() - cut);
        EXPECT_EQ(crc.Value(), 0xCBF43926u) << "cut " << cut;
    }
    TCrc32 crc;
    crc.Update("abc", 3);
    // Reset drops the data already fed, so Value reads zero, the same as the CRC of empty input.
    crc.Reset();
    EXPECT_EQ(crc.Value(), 0u);
}

}  // namespace
