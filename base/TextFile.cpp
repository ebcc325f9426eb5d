#include "TextFile.h"

#include <fstream>
#include <iterator>

#include "CodePage.h"

TTextEncoding DetectTextEncoding(std::string_view bytes, std::size_t* bomLength)
{
    auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
    TTextEncoding encoding = TTextEncoding::Ansi1252;
    std::size_t length = 0;
    if (starts("\xEF\xBB\xBF")) { encoding = TTextEncoding::Utf8; length = 3; }
    else if (starts("\xFF\xFE")) { encoding = TTextEncoding::Utf16Le; length = 2; }
    else if (starts("\xFE\xFF")) { encoding = TTextEncoding::Utf16Be; length = 2; }
    if (bomLength) *bomLength = length;
    return encoding;
}

std::string DecodeText(std::string_view bytes)
{
    std::size_t bom = 0;
    const TTextEncoding encoding = DetectTextEncoding(bytes, &bom);
    const std::string_view body = bytes.substr(bom);
    switch (encoding) {
    case TTextEncoding::Utf8: return std::string(body);
    case TTextEncoding::Utf16Le: return Utf16LeBytesToUtf8(body);
    case TTextEncoding::Utf16Be: return Utf16BeBytesToUtf8(body);
    case TTextEncoding::Ansi1252: break;
    }
    return Win1252ToUtf8(body);
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

bool ReadFileBytes(const std::string& path, std::string& content)
{
    content.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        content.clear();
        return false;
    }
    return true;
}

bool ReadTextFileLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string bytes;
    lines.clear();
    if (!ReadFileBytes(path, bytes)) return false;
    lines = SplitLines(DecodeText(bytes));
    return true;
}
