#include "EntryMask.h"

#include <vector>

namespace {

std::string Normalize(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c == '\\') c = '/';
        else if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Drops "X:" / "X:/" and "//server/share/" prefixes.
std::string_view DropDrive(std::string_view p)
{
    if (const auto colon = p.find(':'); colon != std::string_view::npos) {
        p.remove_prefix(colon + 1);
        if (!p.empty() && p.front() == '/') p.remove_prefix(1);
        return p;
    }
    if (p.size() >= 2 && p[0] == '/' && p[1] == '/') {
        p.remove_prefix(2);
        for (int part = 0; part < 2; ++part) {
            const auto slash = p.find('/');
            if (slash == std::string_view::npos) return {};
            p.remove_prefix(slash + 1);
        }
    }
    return p;
}

void SplitFolder(std::string_view path, std::string_view& folder, std::string_view& name)
{
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        folder = {};
        name = path;
    } else {
        folder = path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

bool NameMatch(std::string_view pattern, std::string_view name)
{
    if (pattern == "*" || pattern == "*.*") return true;
    return AbWildcardMatch(pattern, name);
}

}  // namespace

bool AbWildcardMatch(std::string_view pattern, std::string_view text)
{
    // Greedy scan with one backtrack point: the last "*" seen and where its run would restart.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool AbPatternMatch(std::string_view pattern, std::string_view entryName, bool isDirectory)
{
    const std::string pat = Normalize(pattern);
    std::string name = Normalize(entryName);
    if (isDirectory && !name.empty() && name.back() == '/') name.pop_back();
    const std::string_view p = DropDrive(pat);
    std::string_view patFolder, patName, nameFolder, nameName;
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
