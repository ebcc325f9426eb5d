#include "ui/ListBox.h"

#include "base/CodePage.h"
#include "base/Stream.h"

TListBox::TListBox(QWidget* parent, const std::string& name) : QListWidget(parent) {
    setObjectName(QString::fromStdString(name));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void TListBox::SetItemHeight(int pixels) { FItemHeight = pixels; }

QListWidgetItem* TListBox::MakeItem(const std::string& line) const {
    auto* item = new QListWidgetItem(QString::fromStdString(line));
    if (FItemHeight > 0) item->setSizeHint(QSize(0, FItemHeight));
    return item;
}

void TListBox::InsertTop(const std::string& line) { insertItem(0, MakeItem(line)); }

void TListBox::Add(const std::string& line) { addItem(MakeItem(line)); }

void TListBox::Clear() { clear(); }

int TListBox::Count() const { return count(); }

std::string TListBox::Line(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? it->text().toStdString() : std::string();
}

std::vector<std::string> TListBox::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i) lines.push_back(Line(i));
    return lines;
}

std::string ListFileContent(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += Utf8ToWin1252(line);
        out += "\r\n";
    }
    return out;
}

void TListBox::SaveToFile(const std::string& path) const {
    const std::string content = ListFileContent(Lines());
    TFileStream file(path, fmCreate);
    file.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
}
