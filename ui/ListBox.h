#pragma once
// The activity-log list box: lines inserted at the top, cleared, read back and saved to a file.
// Drawn by itself (one text line per item, fixed item height) rather than through item views,
// so that a run that adds thousands of lines, each followed by a repaint, stays cheap; new lines
// are drawn at the pace of the frames (TFrameLimiter), and so is the scroll bar: its range
// changes with every line, and a scroll bar redrawn per line costs more than the line itself.
#include <QAbstractScrollArea>
#include <QStaticText>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/FrameLimiter.h"

class TListBox : public QAbstractScrollArea {
public:
    TListBox(QWidget* parent, const std::string& name);

    void SetItemHeight(int pixels);
    int ItemHeight() const { return FItemHeight; }
    void InsertTop(const std::string& line);
    void Add(const std::string& line);
    void Clear();
    int Count() const { return static_cast<int>(FLines.size()); }
    std::string Line(int index) const;
    std::vector<std::string> Lines() const;
    // Index of the first line shown.
    int TopIndex() const;
    int Paints() const { return FLimiter.Paints(); }

    // Writes every line, top to bottom, each ended by CR LF, in Windows-1252 without a
    // byte-order mark; an existing file is replaced. Raises EFCreateError / EWriteError.
    void SaveToFile(const std::string& path) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Changed();
    // The line laid out, or null for a line that is drawn as text in a rectangle each time.
    const QStaticText* Shaped(const std::string& line);
    void SyncScrollBar();
    int VisibleLines() const;
    std::deque<std::string> FLines;
    int FItemHeight = 13;
    bool FScrollBarStale = false;
    // Laid-out text of the lines drawn lately, by content: laying a line out costs more than
    // drawing it, every new line moves all the others, and a run logs the same lines for each
    // company. Bounded; emptied when it grows past its bound or the font changes.
    static constexpr std::size_t kShapedLines = 512;
    std::unordered_map<std::string, QStaticText> FShaped;
    TFrameLimiter FLimiter{viewport(), [this] { SyncScrollBar(); }};
};

// The file content SaveToFile writes, for the given lines.
std::string ListFileContent(const std::vector<std::string>& lines);
