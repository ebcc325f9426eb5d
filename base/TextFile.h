#pragma once
// Text files as the product reads them: a byte-order mark selects UTF-8 (EF BB BF),
// UTF-16 LE (FF FE) or UTF-16 BE (FE FF); without one the bytes are Windows-1252.
#include <string>
#include <string_view>
#include <vector>

enum class TTextEncoding { Ansi1252, Utf8, Utf16Le, Utf16Be };

// Detects the byte-order mark; *bomLength receives its size in bytes (0 without one).
TTextEncoding DetectTextEncoding(std::string_view bytes, std::size_t* bomLength = nullptr);

// Whole file content (with or without a mark) decoded to UTF-8; the mark itself is dropped.
std::string DecodeText(std::string_view bytes);

// Splits at CR LF, LF or CR. A final line end does not make an extra empty line
// ("a\r\nb\r\n" gives "a", "b"); an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text);

// Reads a file whole. False when it cannot be opened or read (content left empty).
bool ReadFileBytes(const std::string& path, std::string& content);

// ReadFileBytes + DecodeText + SplitLines. False when the file cannot be read.
bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines);
