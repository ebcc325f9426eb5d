// Windows-1252 / UTF-16 conversions and text files with and without byte-order marks.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/CodePage.h"
#include "base/TextFile.h"

namespace {

TEST(CodePage, All256BytesOf1252RoundTrip)
{
    // Every byte must turn into valid UTF-8 that maps back to the same byte and counts as one 1252
    // character, so the mapping loses nothing, including the undefined codes.
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = Win1252ToUtf8(byte);
        SCOPED_TRACE(b);
        EXPECT_TRUE(IsValidUtf8(utf8));
        EXPECT_EQ(Utf8ToWin1252(utf8), byte);
        EXPECT_EQ(Win1252Length(utf8), 1u);
    }
}

TEST(CodePage, KnownMappings)
{
    struct TCase {
        unsigned char Byte;
        const char* Utf8;
    } const cases[] = {
        {0x41, "A"},           {0x80, "\u20AC"},  // euro sign
        {0x8A, "\u0160"},      {0x92, "\u2019"},  {0x9F, "\u0178"},
        {0xA0, "\u00A0"},      {0xE0, "\u00E0"},  {0xFF, "\u00FF"},
        {0x81, "\u0081"},  // undefined in 1252: the C1 control of the same code
    };
    for (const TCase& tc : cases) {
        SCOPED_TRACE(static_cast<int>(tc.Byte));
        EXPECT_EQ(Win1252ToUtf8(std::string(1, static_cast<char>(tc.Byte))), tc.Utf8);
    }
}

TEST(CodePage, WhatWin1252CannotHoldBecomesQuestionMark)
{
    const struct {
        const char* Utf8;
        const char* Expected;
    } cases[] = {
        {"caff\u00E8", "caff\xE8"},
        {"\u0416", "?"},                // Cyrillic
        {"a\U0001F600b", "a?b"},        // outside the BMP: one character, one '?'
        {"x\xC3", "x?"},                // truncated sequence
        {"\xC0\xAF", "??"},             // overlong encodings are not characters
        {"\xED\xA0\x80", "???"},        // encoded surrogate
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Utf8);
        // Each bad or unmappable UTF-8 unit becomes exactly one '?', and Win1252Length must equal
        // the converted length, so it can size the output in advance.
        EXPECT_EQ(Utf8ToWin1252(tc.Utf8), tc.Expected);
        EXPECT_EQ(Win1252Length(tc.Utf8), std::string(tc.Expected).size());
    }
}

// Long texts are converted run by run (ASCII stretches copied whole): every byte of 1252 at
// every position around such stretches, and broken UTF-8 right after one, still convert
// byte by byte.
TEST(CodePage, CharactersAmidLongAsciiStretches)
{
    // The text is doubled and one byte is inserted at the start, at a few positions inside it, or
    // where the two copies join.
    const std::string ascii = "INSERT INTO KDF00101.movimenti VALUES (1, 'riga ";
    for (int b = 0; b < 256; ++b)
        for (std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, std::size_t{15}, ascii.size()}) {
            SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
            std::string bytes = ascii + ascii;
            bytes.insert(at, 1, static_cast<char>(b));
            const std::string utf8 = Win1252ToUtf8(bytes);
            // The expected result is the ASCII before the insertion point, then that byte's own
            // single-byte conversion, then the rest of the doubled text; the point never goes past
            // one copy.
            EXPECT_EQ(utf8, ascii.substr(0, std::min(at, ascii.size())) + Win1252ToUtf8(std::string(1, static_cast<char>(b))) +
                                (ascii + ascii).substr(at));
            EXPECT_TRUE(IsValidUtf8(utf8));
            EXPECT_EQ(Utf8ToWin1252(utf8), bytes);
        }
    const std::string broken = ascii + "\xC3" + ascii + "\xED\xA0\x80" + ascii;
    EXPECT_FALSE(IsValidUtf8(broken));
    // The truncated lead byte becomes one '?' and the encoded surrogate three, the same as in the
    // short-case table, even though long ASCII runs surround them.
    EXPECT_EQ(Utf8ToWin1252(broken), ascii + "?" + ascii + "???" + ascii);
    // A truncated lead byte at the very end, after a long ASCII run, must still be found.
    EXPECT_FALSE(IsValidUtf8(ascii + ascii + "\xC3"));
}

TEST(CodePage, Utf16BothByteOrders)
{
    const std::string text = "A\u00E8\u20AC\U0001F600";
    const std::string le = Utf8ToUtf16LeBytes(text);
    const std::string be = Utf8ToUtf16BeBytes(text);
    // 'A', U+00E8 and the euro sign take one 16-bit unit each and the emoji takes a surrogate
    // pair, which gives 5 units, or 10 bytes in each byte order.
    EXPECT_EQ(le, std::string("A\0\xE8\0\xAC\x20\x3D\xD8\x00\xDE", 10));
    EXPECT_EQ(be, std::string("\0A\0\xE8\x20\xAC\xD8\x3D\xDE\x00", 10));
    EXPECT_EQ(Utf16LeBytesToUtf8(le), text);
    EXPECT_EQ(Utf16BeBytesToUtf8(be), text);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(Utf8ToUtf16(text).size(), 5u);
    EXPECT_EQ(Utf16LeBytesToUtf8(le + "x"), text);  // a trailing odd byte is dropped
    EXPECT_EQ(Utf16ToUtf8(u"a\xD800" "b"), "a\uFFFD" "b");  // unpaired surrogate
}

TEST(TextFile, EncodingFromByteOrderMark)
{
    const struct {
        const char* Name;
        std::string Bytes;
        TTextEncoding Encoding;
        std::size_t BomLength;
        std::string Text;
    } cases[] = {
        {"1252", "caff\xE8", TTextEncoding::Ansi1252, 0, "caff\u00E8"},
        {"utf8", "\xEF\xBB\xBF" "caff\xC3\xA8", TTextEncoding::Utf8, 3, "caff\u00E8"},
        {"utf16le", std::string("\xFF\xFE" "a\0\xE8\0", 6), TTextEncoding::Utf16Le, 2, "a\u00E8"},
        {"utf16be", std::string("\xFE\xFF\0a\0\xE8", 6), TTextEncoding::Utf16Be, 2, "a\u00E8"},
        {"bom only", "\xEF\xBB\xBF", TTextEncoding::Utf8, 3, ""},
        {"utf8 malformed", "\xEF\xBB\xBF" "a\x9D" "b\xC3", TTextEncoding::Utf8, 3, "a\uFFFD" "b\uFFFD"},
        {"empty", "", TTextEncoding::Ansi1252, 0, ""},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Name);
        // bom starts at 99, so the check proves that DetectTextEncoding writes 0 when there is no
        // mark.
        std::size_t bom = 99;
        EXPECT_EQ(DetectTextEncoding(tc.Bytes, &bom), tc.Encoding);
        EXPECT_EQ(bom, tc.BomLength);
        EXPECT_EQ(DecodeText(tc.Bytes), tc.Text);
    }
}

// A line ends at CRLF, LF or CR. A last terminator adds no empty line, "\n" alone gives one empty
// line, and LF followed by CR counts as two ends.
TEST(TextFile, SplitLinesAtCrLfLfCr)
{
    using V = std::vector<std::string>;
    const struct {
        const char* Text;
        V Lines;
    } cases[] = {
        {"", V{}},
        {"a", V{"a"}},
        {"a\r\nb\r\n", V{"a", "b"}},
        {"a\nb", V{"a", "b"}},
        {"a\rb\r", V{"a", "b"}},
        {"a\r\n\r\nb", V{"a", "", "b"}},
        {"a\n\rb", V{"a", "", "b"}},  // LF then CR: two ends
        {"\n", V{""}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Text);
        EXPECT_EQ(SplitLines(tc.Text), tc.Lines);
    }
}

TEST(TextFile, ReadsFilesWithMarks)
{
    char name[] = "/tmp/tav-base-text-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(name, std::ios::binary);
        // The 16 bytes are the UTF-16LE mark, "VE|1", CRLF, then "x" with no final end of line;
        // the explicit length keeps the embedded zeros.
        out << std::string("\xFF\xFE" "V\0E\0|\0" "1\0\r\0\n\0" "x\0", 16);
    }
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextFileLines(name, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"VE|1", "x"}));
    std::remove(name);
    // Once the file is deleted, both readers return false, and ReadFileBytes also empties the old
    // content instead of leaving "stale".
    EXPECT_FALSE(ReadTextFileLines(name, lines));
    std::string content = "stale";
    EXPECT_FALSE(ReadFileBytes(name, content));
    EXPECT_TRUE(content.empty());
}

}  // namespace

namespace {

TEST(TextFile, FolderIsNotReadable)
{
    std::string content = "stale";
    // A folder fails the same way a missing file does, and the output string is still emptied.
    EXPECT_FALSE(ReadFileBytes("/tmp", content));
    EXPECT_TRUE(content.empty());
}

}  // namespace
