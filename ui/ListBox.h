#pragma once
// The activity-log list box: lines inserted at the top, cleared, read back and saved to a file.
// Drawn by itself (one text line per item, fixed item height) rather than through the toolkit's
// item views, so that a run that adds thousands of lines, each followed by a repaint, stays
// cheap; new lines are drawn at the pace of the frames (TFrameLimiter), and so is the scroll bar:
// its range changes with every line, and a scroll bar redrawn per line costs more than the line.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/FrameLimiter.h"

class TListBox : public TControl {
public:
    TListBox(TWinControl* parent, const std::string& name);
    ~TListBox() override;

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
    // Lines that fit in the list at once (at least one).
    int VisibleLines() const;
    int Paints() const;

    // Writes every line, top to bottom, each ended by CR LF, in Windows-1252 without a
    // byte-order mark; an existing file is replaced. Raises EFCreateError / EWriteError.
    void SaveToFile(const std::string& path) const;

    // For the toolkit's side: the lines as drawn, and the scroll bar's range to be brought up to
    // date at the next frame.
    const std::deque<std::string>& Items() const { return FLines; }
    void SyncScrollBar();
    // Called by the toolkit when the list's size or font changed.
    void Changed();

private:
    std::deque<std::string> FLines;
    int FItemHeight = 13;
    bool FScrollBarStale = false;
    std::unique_ptr<TFrameLimiter> FLimiter;
};

// The file content SaveToFile writes, for the given lines.
std::string ListFileContent(const std::vector<std::string>& lines);
