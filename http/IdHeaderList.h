#pragma once
// An ordered list of header lines "Name: value".
//
// Lookup by name is case-insensitive and takes the first matching line; its value is the text
// after the first ":", trimmed, with every following line that begins with a tab or a blank
// appended, joined by one blank (unfolding). Setting a value replaces the first line of that
// name (and its continuation lines) in place, or appends one. Lines longer than FoldLength are
// folded into continuation lines that begin with a blank, broken at a tab, blank or comma.
#include <string>
#include <vector>

class TIdHeaderList {
public:
    static constexpr std::size_t FoldLength = 1024;

    std::size_t Count() const { return FLines.size(); }
    const std::string& operator[](std::size_t i) const { return FLines[i]; }
    const std::vector<std::string>& Lines() const { return FLines; }
    void Clear() { FLines.clear(); }
    // Appends a line as it stands (received lines keep their form).
    void Add(const std::string& line) { FLines.push_back(line); }

    // The unfolded value of the first line of that name, "" when there is none.
    std::string Values(const std::string& name) const;
    bool HasName(const std::string& name) const { return IndexOfName(name) >= 0; }
    // Sets the value: replaces in place, appends, or (empty value) removes the line.
    void SetValue(const std::string& name, const std::string& value);
    // Appends "name: value" folded, even when the name is present already.
    void AddValue(const std::string& name, const std::string& value);
    // Unfolded values of every line of that name, in order.
    std::vector<std::string> Extract(const std::string& name) const;

    // Index of the first line of that name, or -1.
    int IndexOfName(const std::string& name) const;
    // Name part of line i (text before the first ":", trimmed).
    std::string NameOf(std::size_t i) const;
    // Unfolded value of line i.
    std::string ValueOf(std::size_t i) const;

    // The fold of one line: the line itself when short enough, else the pieces to send.
    static std::vector<std::string> FoldLine(const std::string& line, std::size_t length = FoldLength);

private:
    bool IsContinuation(std::size_t i) const;
    std::size_t ContinuationEnd(std::size_t i) const;  // first index after line i's continuations

    std::vector<std::string> FLines;
};

// Trims blanks and control characters from both ends.
std::string IdTrim(const std::string& s);
bool IdSameText(const std::string& a, const std::string& b);
std::string IdUpperCase(std::string s);
std::string IdLowerCase(std::string s);
