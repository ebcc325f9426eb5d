#pragma once
// The SQL text of a dataset or a script: a list of lines whose text is the lines joined with
// CR LF, which reports every change to its owner.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStream;

class TSQLLines {
public:
    int Count() const { return static_cast<int>(FLines.size()); }
    const std::string& operator[](int index) const { return FLines.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& Lines() const { return FLines; }

    // Lines joined with CR LF.
    std::string Text() const;
    // Replaces the lines by `text` split at CR LF, LF and CR.
    void SetText(std::string_view text);
    // Adds `line`; a text with line breaks adds one line per line.
    void Add(std::string_view line);
    void Clear();
    // Whether any line holds the character `c`.
    bool Contains(char c) const;
    // Reads a file (byte-order mark UTF-8, UTF-16 LE or BE, else Windows-1252; CR LF, LF or CR).
    // Throws EFOpenError when it cannot be read.
    void LoadFromFile(const std::string& fileName);
    void LoadFromStream(TStream& stream);

    // Changes between BeginUpdate and EndUpdate are reported once, at the last EndUpdate (each
    // report re-scans the whole text for macros).
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    // Called after every change.
    std::function<void()> OnChange;

private:
    void Changed();
    std::vector<std::string> FLines;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};
