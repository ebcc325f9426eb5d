/*
 * Converts text between Windows-1252 bytes, UTF-8 and UTF-16, the last either as char16_t strings
 * or as little- or big-endian byte strings. The conversions share NextCodePoint for strict UTF-8
 * decoding, AppendUtf8 for encoding and the kHigh table for Windows-1252's 0x80..0x9F. Malformed
 * UTF-8 is consumed one byte at a time and becomes U+FFFD in UTF-16 or '?' in Windows-1252, while
 * lone surrogates become U+FFFD in UTF-8. ASCII runs are found eight bytes at a time and copied
 * unchanged.
 */
#include "CodePage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Unicode code points of the bytes 0x80..0x9F in Windows-1252; the five undefined bytes keep the
// C1 control of the same value. Bytes 0x00..0x7F and 0xA0..0xFF equal their code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80..0x9F need the table: 0x80 gives kHigh[0], which is U+20AC, while 0xE9 gives
// U+00E9 unchanged.
char32_t Win1252ToCodePoint(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : b; }

int CodePointToWin1252(char32_t cp)
{
    // The reverse lookup is a linear search of the 32 entries. U+20AC is found at index 0 and
    // yields 0x80, while a code point outside all ranges, such as U+0100, yields -1.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp) return static_cast<int>(0x80 + i);
    return -1;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // For example, U+00E9 takes the two-byte branch and gives 0xC3 0xA9. The callers in this file
    // pass only code points up to U+10FFFF, which fit in four bytes.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 sequence at text[i], advancing i. Malformed input (overlong forms,
// surrogates, values above U+10FFFF, truncated sequences) yields kInvalid and skips one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) { ++i; return b0; }
    int extra;
    char32_t cp;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; minimum = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; minimum = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; minimum = 0x10000; }
    else { ++i; return kInvalid; }
    // The whole sequence must fit: a two-byte lead sitting on the last byte, where i + 1 equals
    // the size, is rejected as truncated.
    if (i + extra >= text.size()) { ++i; return kInvalid; }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) { ++i; return kInvalid; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // For example, C3 A9 builds 0x03 << 6 | 0x29 = 0xE9, which is at least 0x80 and is accepted;
    // the overlong C0 80 builds 0 and is rejected.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kInvalid; }
    i += extra + 1;
    return cp;
}

template <class Unit>
std::string Utf16UnitsToUtf8(std::size_t count, Unit unitAt)
{
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char32_t u = unitAt(i);
        // A high surrogate joins the next unit only when that unit is a low surrogate: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A lone surrogate of either kind becomes U+FFFD.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

// Calls emit(unit) for each UTF-16 code unit of text; malformed UTF-8 becomes U+FFFD.
template <class Emit>
void ForEachUtf16Unit(std::string_view text, Emit emit)
{
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = NextCodePoint(text, i);
        if (cp == kInvalid) cp = 0xFFFD;
        // For example, U+1F600 minus 0x10000 is 0xF600, which splits into the high unit 0xD800 +
        // 0x3D and the low unit 0xDC00 + 0x200.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            emit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            emit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            emit(static_cast<char16_t>(cp));
        }
    }
}

// Length of the run of ASCII bytes (below 0x80) that starts at `from`: such bytes stand for the
// same character in Windows-1252 and in UTF-8, so a run is copied as it is.
std::size_t AsciiRun(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    // Tests eight bytes at once: any byte with its top bit set makes the masked word nonzero, and
    // the byte loop below then finds which one it was. memcpy reads the word at any alignment.
    while (i + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i - from;
}

}  // namespace

std::string Win1252ToUtf8(std::string_view bytes)
{
    std::string out;
    // Each byte at or above 0x80 grows to two or three bytes, so adding an eighth is only a first
    // guess at the output size.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t run = AsciiRun(bytes, i);
        out.append(bytes, i, run);
        i += run;
        if (i < bytes.size()) AppendUtf8(out, Win1252ToCodePoint(static_cast<unsigned char>(bytes[i++])));
    }
    return out;
}

std::string Utf8ToWin1252(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t run = AsciiRun(text, i);
        out.append(text, i, run);
        i += run;
        if (i == text.size()) break;
        const char32_t cp = NextCodePoint(text, i);
        const int b = cp == kInvalid ? -1 : CodePointToWin1252(cp);
        // Malformed bytes and code points outside Windows-1252 each become a single '?'.
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::size_t Win1252Length(std::string_view text)
{
    std::size_t n = 0;
    // Counts code points, with each malformed byte counted as one, so the result equals the size
    // of what Utf8ToWin1252 produces for the same text.
    for (std::size_t i = 0; i < text.size(); ++n) NextCodePoint(text, i);
    return n;
}

bool IsValidUtf8(std::string_view bytes)
{
    // ASCII runs are skipped whole, and empty text counts as valid.
    for (std::size_t i = AsciiRun(bytes, 0); i < bytes.size(); i += AsciiRun(bytes, i))
        if (NextCodePoint(bytes, i) == kInvalid) return false;
    return true;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    return Utf16UnitsToUtf8(text.size(), [&](std::size_t i) { return char32_t(text[i]); });
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    ForEachUtf16Unit(text, [&](char16_t u) { out += u; });
    return out;
}

std::string Utf16LeBytesToUtf8(std::string_view bytes)
{
    // An odd trailing byte is dropped by the division by 2.
    return Utf16UnitsToUtf8(bytes.size() / 2, [&](std::size_t i) {
        return char32_t(static_cast<unsigned char>(bytes[2 * i]) | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    });
}

std::string Utf16BeBytesToUtf8(std::string_view bytes)
{
    return Utf16UnitsToUtf8(bytes.size() / 2, [&](std::size_t i) {
        return char32_t(static_cast<unsigned char>(bytes[2 * i]) << 8 | static_cast<unsigned char>(bytes[2 * i + 1]));
    });
}

std::string Utf8ToUtf16LeBytes(std::string_view text)
{
    std::string out;
    ForEachUtf16Unit(text, [&](char16_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    });
    return out;
}

std::string Utf8ToUtf16BeBytes(std::string_view text)
{
    std::string out;
    ForEachUtf16Unit(text, [&](char16_t u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    });
    return out;
}
