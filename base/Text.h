#pragma once
// Text helpers shared by every layer, on UTF-8 (or 8-bit) text:
//   - trimming drops every character up to U+0020 (the space and the control characters) at the
//     ends, as the system's own Trim does; bytes of multibyte characters are never dropped;
//   - case folding and comparison without regard to case touch the ASCII letters only (protocol
//     keywords, header names, file extensions, SQL words), never by the process's locale.
#include <string>
#include <string_view>

std::string_view TrimBlanks(std::string_view text);
std::string_view TrimBlanksRight(std::string_view text);

constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string AsciiUpperCase(std::string_view text);
std::string AsciiLowerCase(std::string_view text);

// a and b are equal but for the case of ASCII letters.
bool SameTextAscii(std::string_view a, std::string_view b);
