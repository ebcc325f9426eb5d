#pragma once
// The activity-log list box: lines inserted at the top, cleared, read back and saved to a file.
#include <QListWidget>
#include <string>
#include <vector>

class TListBox : public QListWidget {
public:
    TListBox(QWidget* parent, const std::string& name);

    void SetItemHeight(int pixels);
    void InsertTop(const std::string& line);
    void Add(const std::string& line);
    void Clear();
    int Count() const;
    std::string Line(int index) const;
    std::vector<std::string> Lines() const;

    // Writes every line, top to bottom, each ended by CR LF, in Windows-1252 without a
    // byte-order mark; an existing file is replaced. Raises EFCreateError / EWriteError.
    void SaveToFile(const std::string& path) const;

private:
    QListWidgetItem* MakeItem(const std::string& line) const;
    int FItemHeight = 0;  // 0: the style's own
};

// The file content SaveToFile writes, for the given lines.
std::string ListFileContent(const std::vector<std::string>& lines);
