#pragma once
// Positions in UTF-16 code units over UTF-8 text. Script texts are held as UTF-8, but the
// positions and columns a script reports count the characters of the text as its users see it,
// in UTF-16: one unit per character, two for a character outside the Basic Multilingual Plane.
//
// Decoding rule: a lead byte followed by all its continuation bytes is one character (2 units
// for a 4-byte sequence, 1 otherwise); any other byte counts 1 unit, the replacement character it
// would decode to. So every byte sequence has a count, and positions never go back.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Bytes of the character at text[pos] by the rule above (1 for a byte that starts no valid one).
std::size_t Utf8CharLength(std::string_view text, std::size_t pos);

// UTF-16 units of the character of `length` bytes that starts with `lead`.
inline int Utf16UnitsOf(unsigned char lead, std::size_t length) { return length == 4 && lead >= 0xF0 ? 2 : 1; }

// Byte offset in `line` of the UTF-16 column `units`; past the line's end, each further unit is a
// byte (the CR LF that joins the line to the next).
std::size_t ByteOffsetOfUnits(std::string_view line, std::int64_t units);

// Counts the units before byte positions of one text, asked in (mostly) rising order: the count
// goes on from the last position asked. It also remembers the last line start it walked over
// (CR LF, LF or a lone CR ends a line), so that the start of the current line, which lies
// behind, costs nothing; any other position behind is counted again from the start. A text of
// ASCII only (the usual script) is found out once, and its units are its bytes.
class TUtf16Counter {
public:
    explicit TUtf16Counter(std::string_view text);
    std::int64_t Units(std::size_t bytePos) {
        if (FAscii) return static_cast<std::int64_t>(bytePos < FText.size() ? bytePos : FText.size());
        if (bytePos == FPos) return FUnits;
        if (bytePos == FLineStart) return FLineStartUnits;
        return Walk(bytePos);
    }

private:
    std::int64_t Walk(std::size_t bytePos);

    std::string_view FText;
    bool FAscii;                      // no byte above 0x7F: units are bytes
    std::size_t FPos = 0;             // byte position counted up to
    std::int64_t FUnits = 0;          // units before FPos
    std::size_t FLineStart = 0;       // last line start at or before FPos
    std::int64_t FLineStartUnits = 0; // units before FLineStart
};
