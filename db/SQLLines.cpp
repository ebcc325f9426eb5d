/*
 * Keeps a script as a list of lines and reports every change through OnChange. While FUpdateCount
 * is above zero, a change only sets FChangedInUpdate, and EndUpdate reports it once when the count
 * falls to zero. Loading decodes the bytes, splits them into lines and replaces the whole list.
 */
#include "db/SQLLines.h"

#include "base/Stream.h"
#include "base/TextFile.h"

std::string TSQLLines::Text() const {
    std::size_t size = 0;
    // Two bytes are reserved per line although the last line gets no separator; for "a" and "bc"
    // that is 7 bytes reserved for the 5-byte "a\r\nbc".
    for (const auto& l : FLines) size += l.size() + 2;
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        if (i) text += "\r\n";
        text += FLines[i];
    }
    return text;
}

void TSQLLines::SetText(std::string_view text) {
    FLines = SplitLines(text);
    Changed();
}

void TSQLLines::Add(std::string_view line) {
    if (line.find_first_of("\r\n") == std::string_view::npos) {
        FLines.emplace_back(line);
    } else {
        auto parts = SplitLines(line);
        // Even if splitting yields nothing, one empty line is added, so each Add adds at least one
        // line.
        if (parts.empty()) parts.emplace_back();
        for (auto& p : parts) FLines.push_back(std::move(p));
    }
    Changed();
}

void TSQLLines::Clear() {
    FLines.clear();
    Changed();
}

// The raw bytes and the decoded text are dropped before the change is reported: the macro scan
// and the statement list that follow a load would otherwise find three more copies of a large
// script in memory.
void TSQLLines::LoadFromFile(const std::string& fileName) {
    std::vector<std::string> lines;
    {
        TMemoryStream stream;
        stream.LoadFromFile(fileName);  // EFOpenError / EReadError
        lines = SplitLines(DecodeText(
            std::string_view(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()))));
    }
    FLines = std::move(lines);
    Changed();
}

void TSQLLines::LoadFromStream(TStream& stream) {
    std::vector<std::string> lines;
    {
        const std::int64_t remaining = stream.Size() - stream.Position();
        // A stream at or past its end gives an empty text and no read.
        std::string bytes(remaining > 0 ? static_cast<std::size_t>(remaining) : 0, '\0');
        if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        lines = SplitLines(DecodeText(bytes));
    }
    FLines = std::move(lines);
    Changed();
}

bool TSQLLines::Contains(char c) const {
    for (const auto& l : FLines)
        if (l.find(c) != std::string::npos) return true;
    return false;
}

void TSQLLines::Changed() {
    if (FUpdateCount > 0) {
        FChangedInUpdate = true;
        return;
    }
    if (OnChange) OnChange();
}

void TSQLLines::EndUpdate() {
    // The count must be positive before it is decremented, so an unmatched EndUpdate leaves it at
    // zero and reports nothing.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
        FChangedInUpdate = false;
        Changed();
    }
}
