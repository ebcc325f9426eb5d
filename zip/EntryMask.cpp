#include "EntryMask.h"

#include "base/CodePage.h"

namespace {

// Masks and names are compared as characters, not bytes: the names are UTF-8, and "?" stands for
// one character of them. A byte that does not start a well-formed sequence stands for itself.
std::u32string Characters(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                         : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (len > 1 && (i + len > s.size() || !IsValidUtf8(s.substr(i, len)))) len = 0;
        if (len == 0) {
            out += static_cast<char32_t>(0xDC00 + b);  // lone surrogate: cannot clash with a real character
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

// Upper case for the letters of Windows-1252 (ASCII, Latin-1 and the few letters at 0x80..0x9F),
// the alphabet package names are written in.
char32_t UpperCase(char32_t c)
{
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à..þ except ÷
    switch (c) {
    case 0xFF: return 0x178;   // ÿ
    case 0x161: return 0x160;  // š
    case 0x153: return 0x152;  // œ
    case 0x17E: return 0x17D;  // ž
    default: return c;
    }
}

std::u32string Normalize(std::string_view s)
{
    std::u32string out = Characters(s);
    for (char32_t& c : out) c = c == U'\\' ? U'/' : UpperCase(c);
    return out;
}

template <typename S>
S Trim(S s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

using Text = std::u32string_view;

// Drops "X:" / "X:/" and "//server/share/" prefixes.
Text DropDrive(Text p)
{
    if (const auto colon = p.find(U':'); colon != Text::npos) {
        p.remove_prefix(colon + 1);
        if (!p.empty() && p.front() == U'/') p.remove_prefix(1);
        return p;
    }
    if (p.size() >= 2 && p[0] == U'/' && p[1] == U'/') {
        p.remove_prefix(2);
        for (int part = 0; part < 2; ++part) {
            const auto slash = p.find(U'/');
            if (slash == Text::npos) return {};
            p.remove_prefix(slash + 1);
        }
    }
    return p;
}

void SplitFolder(Text path, Text& folder, Text& name)
{
    const auto slash = path.rfind(U'/');
    if (slash == Text::npos) {
        folder = {};
        name = path;
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Greedy scan with one backtrack point: the last "*" seen and where its run would restart.
bool WildcardMatch(Text pattern, Text text)
{
    std::size_t p = 0, t = 0;
    std::size_t starP = Text::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starT = t;
        } else if (starP != Text::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

bool NameMatch(Text pattern, Text name)
{
    if (pattern == U"*" || pattern == U"*.*") return true;
    return WildcardMatch(pattern, name);
}

}  // namespace

bool AbWildcardMatch(std::string_view pattern, std::string_view text)
{
    return WildcardMatch(Characters(pattern), Characters(text));
}

bool AbPatternMatch(std::string_view pattern, std::string_view entryName, bool isDirectory)
{
    const std::u32string pat = Normalize(pattern);
    std::u32string name = Normalize(entryName);
    if (isDirectory && !name.empty() && name.back() == U'/') name.pop_back();
    const Text p = DropDrive(pat);
    Text patFolder, patName, nameFolder, nameName;
    SplitFolder(p, patFolder, patName);
    SplitFolder(name, nameFolder, nameName);
    if (!patFolder.empty() && !NameMatch(patFolder, nameFolder)) return false;
    return NameMatch(patName, nameName);
}

bool AbMaskListMatch(std::string_view maskList, std::string_view entryName, bool isDirectory)
{
    while (!maskList.empty()) {
        const auto semi = maskList.find(';');
        const std::string_view one = Trim(maskList.substr(0, semi));
        if (!one.empty() && AbPatternMatch(one, entryName, isDirectory)) return true;
        if (semi == std::string_view::npos) break;
        maskList.remove_prefix(semi + 1);
    }
    return false;
}
