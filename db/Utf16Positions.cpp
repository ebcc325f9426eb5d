/*
 * Converts between UTF-8 byte positions and UTF-16 units by the header's decoding rule:
 * ByteOffsetOfUnits walks one line forward to a column, and Walk moves the counter's running
 * position forward, going back to the text's start when asked for a position behind.
 */
#include "db/Utf16Positions.h"

//   lead byte    length   continuation bytes (10xxxxxx)
//   0xxxxxxx     1        none
//   110xxxxx     2        1
//   1110xxxx     3        2
//   11110xxx     4        3
std::size_t Utf8CharLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    // A continuation byte (0x80 to 0xBF) or a lead from 0xF8 up gets 0 and so counts as one byte;
    // a lead of 0xE2 gives 3.
    std::size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
    if (length <= 1) return 1;
    // A sequence cut short by the text's end counts only its lead, as one byte.
    if (text.size() - pos < length) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    return length;
}

std::size_t ByteOffsetOfUnits(std::string_view line, std::int64_t units) {
    std::size_t pos = 0;
    while (units > 0 && pos < line.size()) {
        const std::size_t length = Utf8CharLength(line, pos);
        units -= Utf16UnitsOf(static_cast<unsigned char>(line[pos]), length);
        pos += length;
    }
    // Columns past the line's end add one byte each: line "ab" with units 4 gives offset 2 + 2 =
    // 4.
    return pos + static_cast<std::size_t>(units > 0 ? units : 0);
}

TUtf16Counter::TUtf16Counter(std::string_view text) : FText(text) {
    unsigned char high = 0;
    for (unsigned char c : text) high |= c;
    FAscii = high < 0x80;
}

std::int64_t TUtf16Counter::Walk(std::size_t bytePos) {
    if (bytePos > FText.size()) bytePos = FText.size();
    // Only a forward count is kept, so any earlier position is counted again from zero; Units has
    // already answered the last line start without this.
    if (bytePos < FPos) {
        FPos = 0;
        FUnits = 0;
        FLineStart = 0;
        FLineStartUnits = 0;
    }
    while (FPos < bytePos) {
        const auto c = static_cast<unsigned char>(FText[FPos]);
        if (c < 0x80) {
            ++FPos;
            ++FUnits;
            // A CR followed by LF does not start a line here; the LF after it does.
            if (c == '\n' || (c == '\r' && (FPos == FText.size() || FText[FPos] != '\n'))) {
                FLineStart = FPos;
                FLineStartUnits = FUnits;
            }
            continue;
        }
        const std::size_t length = Utf8CharLength(FText, FPos);
        FUnits += Utf16UnitsOf(c, length);
        FPos += length;
    }
    // A position inside a character (never a token boundary) is counted as the character's end.
    return FUnits;
}
