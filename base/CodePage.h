#pragma once
// Conversions between UTF-8 (the program's inner text form), Windows-1252 (the "ANSI" code page
// of the product's databases, scripts and configuration files) and UTF-16.
#include <cstddef>
#include <string>
#include <string_view>

// Every one of the 256 bytes maps to a character; the five bytes 1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same code, as Windows does.
std::string Win1252ToUtf8(std::string_view bytes);

// Characters that 1252 cannot hold, and invalid UTF-8 sequences, become '?'.
std::string Utf8ToWin1252(std::string_view text);

// Number of 1252 characters (= bytes) that Utf8ToWin1252 would produce.
std::size_t Win1252Length(std::string_view text);

// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Byte forms of UTF-16. A trailing odd byte is dropped.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
std::string Utf16BeBytesToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LeBytes(std::string_view text);
std::string Utf8ToUtf16BeBytes(std::string_view text);

// Whether bytes form valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
