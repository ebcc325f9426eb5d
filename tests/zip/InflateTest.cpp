// Our inflater against zlib-made streams, hand-made edge streams and hostile ones.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "ZipTestSupport.h"
#include "support/SpanStream.h"
#include "zip/AbDfDec.h"
#include "zip/ArchiveErrors.h"

using namespace ziptest;

namespace {

// Copies the compressed bytes into a memory stream rewound to its start, inflates them into a
// second memory stream and returns that output. The count Inflate returns must equal the output
// size; a mismatch fails the calling test without stopping it. The flag selects Deflate64
// decoding.
std::string InflateString(const std::string& compressed, bool isDeflate64 = false)
{
    TMemoryStream in, out;
    in.WriteBuffer(compressed.data(), static_cast<std::int64_t>(compressed.size()));
    in.SetPosition(0);
    const std::int64_t n = Inflate(in, out, isDeflate64);
    EXPECT_EQ(n, out.Size());
    return out.AsString();
}

}  // namespace

// Level 0 gives only stored blocks, Z_FIXED gives fixed Huffman blocks, Z_HUFFMAN_ONLY gives
// literals without matches and Z_RLE gives only distance-1 matches. Together the five strategies
// and ten levels make 50 runs over the same 300000 bytes.
TEST(Inflate, MatchesZlibAtEveryLevelAndStrategy)
{
    const std::string data = MixedData(300000, 7);
    const struct {
        const char* name;
        int strategy;
    } strategies[] = {{"default", Z_DEFAULT_STRATEGY}, {"filtered", Z_FILTERED}, {"huffman-only", Z_HUFFMAN_ONLY},
                      {"rle", Z_RLE},                  {"fixed", Z_FIXED}};
    for (const auto& s : strategies)
        for (int level = 0; level <= 9; ++level) {
            SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(level));
            EXPECT_EQ(InflateString(DeflateRaw(data, level, s.strategy)), data);
        }
}

TEST(Inflate, EdgeShapesFromZlib)
{
    const std::string window = RandomBytes(32768, 3);
    // The random window has nothing to match inside itself, so each later copy can only be found a
    // full 32768 bytes back.
    std::string longMatches = window;  // the copy back reaches exactly 32 KiB with 258-byte matches
    for (int i = 0; i < 4; ++i) longMatches += window;
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"32 KiB distance, 258 lengths", longMatches},
        {"long run (distance 1)", std::string(2000000, 'a')},
        {"short-period pattern", [] {
             std::string s;
             // The index is i % 3 plus a shift of 0 to 3 that changes every 5000 bytes. The text
             // repeats "abc", then "bcd", "cde" and "def", and starts over every 20000 bytes.
             for (int i = 0; i < 100000; ++i) s += "abcdefg"[i % 3 + (i / 5000) % 4];
             return s;
         }()},
        {"incompressible (stored blocks)", RandomBytes(200000, 9)},
        {"larger than the output buffer", MixedData(3000000, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each input is compressed both at level 9 and at level 1, which search for matches
        // differently, so the block shapes differ.
        EXPECT_EQ(InflateString(DeflateRaw(c.data, 9)), c.data);
        EXPECT_EQ(InflateString(DeflateRaw(c.data, 1)), c.data);
    }
}

TEST(Inflate, SameResultWhateverTheReadPieces)
{
    const std::string data = MixedData(200000, 5) + RandomBytes(70000, 6);  // Huffman and stored blocks
    const std::string compressed = DeflateRaw(data, 6);
    // The piece sizes sit just below, at and just above 8, 16 and 65536, and just below 4096, so
    // reads end at many different bit and buffer offsets.
    for (std::int64_t piece : {1, 2, 3, 7, 8, 9, 15, 16, 17, 4095, 65535, 65537}) {
        SCOPED_TRACE(piece);
        TSpanStream in(compressed, piece);
        TMemoryStream out;
        // The returned count is not checked here; only the content is compared.
        Inflate(in, out, false);
        EXPECT_EQ(out.AsString(), data);
    }
}

TEST(Inflate, EveryTruncationIsAnError)
{
    const std::string data = MixedData(3000, 2) + RandomBytes(300, 4);
    for (int level : {0, 1, 9}) {
        const std::string compressed = DeflateRaw(data, level);
        // The cut runs from 0 to one byte short of the full size, so every strict prefix, the
        // empty one included, must raise EAbInflateError.
        for (std::size_t cut = 0; cut < compressed.size(); ++cut) {
            SCOPED_TRACE("level " + std::to_string(level) + " cut at " + std::to_string(cut));
            EXPECT_THROW(InflateString(compressed.substr(0, cut)), EAbInflateError);
        }
    }
}

TEST(Inflate, HandMadeStreams)
{
    // Fixed block: "ab", then a match of length 258 at distance 2 (length code 285), end of block.
    TBitWriter w;
    // BFINAL 1, then BTYPE 1 (fixed Huffman); header fields go least significant bit first.
    w.Bits(1, 1);
    w.Bits(1, 2);
    w.FixedLiteral('a');
    w.FixedLiteral('b');
    // In plain deflate, code 285 is length 258 with no extra bits, so the distance code follows at
    // once.
    w.FixedLiteral(285);
    w.FixedDistance(1);  // distance 2
    w.FixedLiteral(256);
    std::string expected = "ab";
    // The copy overlaps its own output: each new byte repeats the one two back, so the result is
    // "ab" followed by 258 more alternating bytes.
    for (int i = 0; i < 258; ++i) expected += expected[expected.size() - 2];
    EXPECT_EQ(InflateString(w.Bytes()), expected);

    // Stored block of length 0 followed by a final stored block "xyz".
    TBitWriter s;
    // BFINAL 0 and BTYPE 0 (stored). AlignToByte skips the rest of the byte before LEN 0 and its
    // complement NLEN 0xFFFF.
    s.Bits(0, 1);
    s.Bits(0, 2);
    s.AlignToByte();
    s.Bits(0, 16);
    s.Bits(0xFFFF, 16);
    s.Bits(1, 1);
    s.Bits(0, 2);
    s.AlignToByte();
    // LEN 3 with NLEN 0xFFFC, its 16-bit complement. The three data bytes are appended after
    // Bytes() because stored data starts on the aligned byte boundary.
    s.Bits(3, 16);
    s.Bits(0xFFFC, 16);
    EXPECT_EQ(InflateString(s.Bytes() + "xyz"), "xyz");
}

TEST(Inflate, Deflate64LongLengthsAndFarDistances)
{
    // 40000 random bytes, then a fixed block copying 40000 bytes from distance 40000 (code 30:
    // base 32769 + 14 extra bits) with one length code 285 (base 3 + 16 extra bits).
    const std::string head = RandomBytes(40000, 12);
    TBitWriter w;
    w.Bits(0, 1);  // stored, not last
    w.Bits(0, 2);
    w.AlignToByte();
    w.Bits(40000, 16);
    // NLEN must be the low 16 bits of the complement of LEN.
    w.Bits(static_cast<std::uint16_t>(~40000u), 16);
    std::string stream = w.Bytes() + head;
    TBitWriter f;
    f.Bits(1, 1);
    f.Bits(1, 2);
    f.FixedLiteral(285);
    // 40000 - 3 = 39997 fits in the 16 extra bits that Deflate64 gives code 285.
    f.Bits(40000 - 3, 16);
    f.FixedDistance(30);
    // 40000 - 32769 = 7231 fits in the 14 extra bits, which go up to 16383.
    f.Bits(40000 - 32769, 14);
    f.FixedLiteral(256);
    stream += f.Bytes();
    // The distance equals the 40000 bytes already written, so the copy starts at the first output
    // byte and repeats the whole head.
    EXPECT_EQ(InflateString(stream, true), head + head);
    // The same codes are invalid in plain deflate.
    EXPECT_THROW(InflateString(stream, false), EAbInflateError);
}

TEST(Inflate, MalformedStreamsRaise)
{
    // Writes a final fixed-block header followed by the case's codes, with no end-of-block code.
    // Each case must fail before the decoder reaches the end.
    auto fixedWith = [](auto&& body) {
        TBitWriter w;
        w.Bits(1, 1);
        w.Bits(1, 2);
        body(w);
        return w.Bytes();
    };
    // Dynamic header with the given counts and code-length-code lengths, nothing after.
    auto dynamicHeader = [](unsigned hlit, unsigned hdist, std::vector<unsigned> clens) {
        TBitWriter w;
        w.Bits(1, 1);
        w.Bits(2, 2);
        w.Bits(hlit, 5);
        w.Bits(hdist, 5);
        // HCLEN is the number of code-length-code lengths minus 4, so four lengths give 0.
        w.Bits(static_cast<std::uint32_t>(clens.size() - 4), 4);
        // {1,1,1,1} gives four one-bit codes (over-subscribed). {0,0,0,2} gives a single two-bit
        // code (incomplete).
        for (unsigned l : clens) w.Bits(l, 3);
        return w;
    };
    const struct {
        const char* name;
        std::string stream;
        const char* cause;
    } cases[] = {
        {"block type 3", "\x07", "invalid block type"},
        {"stored lengths disagree", std::string("\x01\x03\x00\x00\x00", 5), "invalid stored block lengths"},
        {"distance before any output", fixedWith([](TBitWriter& w) {
             // Literal/length 257 is length 3, and distance code 0 is distance 1, but no byte has
             // been output yet.
             w.FixedLiteral(257);
             w.FixedDistance(0);
         }),
         "invalid distance too far back"},
        {"literal/length symbol 286", fixedWith([](TBitWriter& w) { w.FixedLiteral(286); }), "invalid literal/length code"},
        {"distance symbol 30 in plain deflate", fixedWith([](TBitWriter& w) {
             w.FixedLiteral('a');
             w.FixedLiteral(257);
             w.FixedDistance(30);
         }),
         "invalid distance code"},
        {"287 literal/length codes", dynamicHeader(30, 0, {0, 0, 0, 1}).Bytes(), "too many length or distance symbols"},
        {"31 distance codes", dynamicHeader(0, 30, {0, 0, 0, 1}).Bytes(), "too many length or distance symbols"},
        {"over-subscribed code-length code", dynamicHeader(0, 0, {1, 1, 1, 1}).Bytes(), "invalid code lengths set"},
        {"incomplete code-length code", dynamicHeader(0, 0, {0, 0, 0, 2}).Bytes(), "invalid code lengths set"},
        {"repeat with nothing before", [&] {
             // Code-length code: symbols 16 and 0 with one bit each.
             TBitWriter w = dynamicHeader(0, 0, {1, 0, 0, 1});
             w.Huffman(1, 1);  // symbol 16 (codes: 0 -> symbol 0, 1 -> symbol 16)
             // The two extra bits of symbol 16 (repeat 3 times) are never used, because there is
             // no previous length to repeat.
             w.Bits(0, 2);
             return w.Bytes();
         }(),
         "invalid bit length repeat"},
        {"no end-of-block code", [&] {
             // 258 literal/length and 1 distance lengths. Code-length code: symbols 1 and 18 with
             // one bit each (1 -> code 0, 18 -> code 1). Lengths: 257 zeros (symbols 0..256), then
             // 1 for symbol 257 and 1 for distance 0: a valid-looking code without symbol 256.
             TBitWriter w = dynamicHeader(1, 0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
             w.Huffman(1, 1);  // 18: 11 + 127 = 138 zeros
             w.Bits(127, 7);
             w.Huffman(1, 1);  // 18: 11 + 108 = 119 zeros
             w.Bits(108, 7);
             w.Huffman(0, 1);  // length 1 for symbol 257
             w.Huffman(0, 1);  // length 1 for distance 0
             // 257 zeros plus two ones make the 259 lengths that HLIT 1 and HDIST 0 call for, so
             // the only thing wrong is the missing symbol 256.
             return w.Bytes();
         }(),
         "invalid code -- missing end-of-block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            InflateString(c.stream);
            ADD_FAILURE() << "no error";
        } catch (const EAbInflateError& e) {
            // Every malformed case must carry error code 16 and a message containing its cause
            // text. An exception of another type is not caught here and escapes the test, which
            // gtest reports as a failure.
            EXPECT_EQ(e.ErrorCode, 16);
            EXPECT_NE(e.Message().find(c.cause), std::string::npos) << e.Message();
        }
    }
}
