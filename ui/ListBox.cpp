// The toolkit-free part of the log list: its lines and the file they are saved to.
#include "ui/ListBox.h"

#include <algorithm>

#include "base/CodePage.h"
#include "base/Stream.h"

TListBox::~TListBox() = default;

void TListBox::SetItemHeight(int pixels) {
    // Heights below one pixel become one, so the item height is never zero or negative.
    FItemHeight = std::max(pixels, 1);
    Changed();
}

void TListBox::InsertTop(const std::string& line) {
    // Every change of the lines calls Changed, so the list and its scroll bar are drawn again at
    // the next frame.
    FLines.push_front(line);
    Changed();
}

void TListBox::Add(const std::string& line) {
    FLines.push_back(line);
    Changed();
}

void TListBox::Clear() {
    FLines.clear();
    Changed();
}

std::string TListBox::Line(int index) const {
    // An index outside 0 to Count() - 1 gives an empty line instead of failing.
    return index >= 0 && index < Count() ? FLines[static_cast<std::size_t>(index)] : std::string();
}

std::vector<std::string> TListBox::Lines() const { return std::vector<std::string>(FLines.begin(), FLines.end()); }

int TListBox::Paints() const { return FLimiter->Paints(); }

std::string ListFileContent(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        // Each line is converted from UTF-8 and ended by CR LF, the last one too; no lines give an
        // empty file.
        out += Utf8ToWin1252(line);
        out += "\r\n";
    }
    return out;
}

void TListBox::SaveToFile(const std::string& path) const {
    const std::string content = ListFileContent(Lines());
    // fmCreate replaces an existing file.
    TFileStream file(path, fmCreate);
    file.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
}
