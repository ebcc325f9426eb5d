/*
 * Keeps header lines as raw strings, so the unfolding is done on every read. Lookups skip
 * continuation lines (leading blank or tab) and lines without a colon, and compare names
 * case-insensitively. Writes go through FoldLine, so a long value is split into continuation
 * pieces. SetValue swaps the first matching line and its continuations for new pieces at the same
 * index.
 */
#include "IdHeaderList.h"

#include "base/Text.h"

std::string IdTrim(const std::string& s) { return std::string(TrimBlanks(s)); }

bool IdSameText(const std::string& a, const std::string& b) { return SameTextAscii(a, b); }

std::string IdUpperCase(std::string s) { return AsciiUpperCase(s); }

std::string IdLowerCase(std::string s) { return AsciiLowerCase(s); }

bool TIdHeaderList::IsContinuation(std::size_t i) const
{
    // An empty line is never a continuation, so it ends a folded value.
    return !FLines[i].empty() && (FLines[i][0] == ' ' || FLines[i][0] == '\t');
}

std::size_t TIdHeaderList::ContinuationEnd(std::size_t i) const
{
    std::size_t j = i + 1;
    while (j < FLines.size() && IsContinuation(j)) ++j;
    return j;
}

std::string TIdHeaderList::NameOf(std::size_t i) const
{
    const std::string& line = FLines[i];
    std::size_t colon = line.find(':');
    // With no colon, substr(0, npos) takes the whole line as the name; IndexOfName and Extract
    // skip such lines before calling this.
    return IdTrim(line.substr(0, colon));
}

std::string TIdHeaderList::ValueOf(std::size_t i) const
{
    const std::string& line = FLines[i];
    std::size_t colon = line.find(':');
    std::string value = colon == std::string::npos ? std::string() : IdTrim(line.substr(colon + 1));
    for (std::size_t j = i + 1; j < FLines.size() && IsContinuation(j); ++j) {
        std::string more = IdTrim(FLines[j]);
        // Example: "X: a" followed by "  b" and "\tc" gives "a b c"; an empty first value takes
        // the continuation without a leading blank.
        value += value.empty() ? more : " " + more;
    }
    return value;
}

int TIdHeaderList::IndexOfName(const std::string& name) const
{
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (IsContinuation(i) || FLines[i].find(':') == std::string::npos) continue;
        if (IdSameText(NameOf(i), name)) return static_cast<int>(i);
    }
    return -1;
}

std::string TIdHeaderList::Values(const std::string& name) const
{
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueOf(static_cast<std::size_t>(i));
}

std::vector<std::string> TIdHeaderList::Extract(const std::string& name) const
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (IsContinuation(i) || FLines[i].find(':') == std::string::npos) continue;
        if (IdSameText(NameOf(i), name)) out.push_back(ValueOf(i));
    }
    return out;
}

std::vector<std::string> TIdHeaderList::FoldLine(const std::string& line, std::size_t length)
{
    std::vector<std::string> out;
    std::string rest = line;
    // Breaks fall inside the value: never in the name, nor right after the ": " or a
    // continuation's leading blank.
    std::size_t colon = line.find(':');
    // For "Name: v…" the colon is at 4, so minCut is 6 and only positions after 6 are tried.
    std::size_t minCut = colon == std::string::npos ? 1 : colon + 2;
    while (rest.size() > length) {
        // Break at the last tab, blank or comma that fits: a blank or tab begins the
        // continuation, a comma stays on the first piece.
        std::size_t cut = std::string::npos;
        // Scans down from length: a blank at index length is accepted because it starts the next
        // piece, so the first piece never exceeds length bytes; a comma must sit below length
        // since it stays on the first piece (cut = i + 1).
        for (std::size_t i = length; i > minCut; --i) {
            char c = rest[i];
            if (c == ' ' || c == '\t') { cut = i; break; }
            if (c == ',' && i < length) { cut = i + 1; break; }
        }
        if (cut == std::string::npos) break;  // nowhere to break: send it whole
        out.push_back(rest.substr(0, cut));
        // Blanks at the cut are dropped and replaced by exactly one; minCut 1 then keeps later
        // cuts off that blank. If only blanks remain, the tail is dropped.
        std::size_t next = rest.find_first_not_of(" \t", cut);
        if (next == std::string::npos) {
            rest.clear();
            break;
        }
        rest = " " + rest.substr(next);
        minCut = 1;
    }
    // An empty line still yields one piece, so AddValue always appends at least one line.
    if (!rest.empty() || out.empty()) out.push_back(rest);
    return out;
}

void TIdHeaderList::AddValue(const std::string& name, const std::string& value)
{
    for (std::string& piece : FoldLine(name + ": " + value)) FLines.push_back(std::move(piece));
}

void TIdHeaderList::SetValue(const std::string& name, const std::string& value)
{
    int found = IndexOfName(name);
    if (found < 0) {
        if (!value.empty()) AddValue(name, value);
        return;
    }
    std::size_t i = static_cast<std::size_t>(found);
    // Erasing and then inserting at i keeps the header at its old position.
    FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i), FLines.begin() + static_cast<std::ptrdiff_t>(ContinuationEnd(i)));
    if (value.empty()) return;
    std::vector<std::string> pieces = FoldLine(name + ": " + value);
    FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(i), pieces.begin(), pieces.end());
}
