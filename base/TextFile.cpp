/*
 * Reads a file's bytes through a plain descriptor, picks the encoding from its byte-order mark,
 * decodes the body after the mark to UTF-8 and splits it into lines; ReadTextFileLines chains
 * ReadFileBytes, DecodeText and SplitLines in that order. Text without a recognised mark is taken
 * as Windows-1252.
 */
#include "TextFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CodePage.h"
#include "SysFile.h"

TTextEncoding DetectTextEncoding(std::string_view bytes, std::size_t* bomLength)
{
    // substr clamps to the bytes there are, so a text shorter than the mark simply fails to match;
    // a lone byte FF never selects UTF-16 LE.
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
    // Malformed sequences in a file marked UTF-8 become U+FFFD, so decoded text is always valid.
    case TTextEncoding::Utf8: return IsValidUtf8(body) ? std::string(body) : Utf16ToUtf8(Utf8ToUtf16(body));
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
        // A CR directly followed by LF is one line end; skipping the LF here keeps "a\r\nb" from
        // giving an empty line between the two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

bool ReadFileBytes(const std::string& path, std::string& content)
{
    // Plain descriptors: an ifstream over a folder opens fine and then throws on the first read.
    content.clear();
    const int fd = OpenFileDescriptor(path, TOpenFor::Read);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // Reserve only for regular files, since pipes or devices report no useful size; the loop reads
    // until the end either way.
    if (S_ISREG(st.st_mode) && st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried, not treated as a failure.
            if (errno == EINTR) continue;
            ::close(fd);
            // On error the partial content is discarded, so a caller seeing false always gets
            // empty content.
            content.clear();
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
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
