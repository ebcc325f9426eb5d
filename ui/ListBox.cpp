#include "ui/ListBox.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "base/CodePage.h"
#include "base/Stream.h"

TListBox::TListBox(QWidget* parent, const std::string& name) : QAbstractScrollArea(parent) {
    setObjectName(QString::fromStdString(name));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void TListBox::SetItemHeight(int pixels) {
    FItemHeight = std::max(pixels, 1);
    Changed();
}

void TListBox::InsertTop(const std::string& line) {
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
    return index >= 0 && index < Count() ? FLines[static_cast<std::size_t>(index)] : std::string();
}

std::vector<std::string> TListBox::Lines() const { return std::vector<std::string>(FLines.begin(), FLines.end()); }

int TListBox::TopIndex() const { return verticalScrollBar()->value(); }

void TListBox::Changed() {
    FScrollBarStale = true;
    // A list that got shorter (cleared) must not keep its top line past its end until the next
    // frame: that range is set at once.
    if (verticalScrollBar()->maximum() > std::max(Count() - VisibleLines(), 0)) SyncScrollBar();
    FLimiter.Repaint();
}

int TListBox::VisibleLines() const { return std::max(viewport()->height() / FItemHeight, 1); }

// The scroll bar counts lines; the top line stays where it is, as in a list box.
void TListBox::SyncScrollBar() {
    if (!FScrollBarStale) return;
    FScrollBarStale = false;
    const int visible = VisibleLines();
    verticalScrollBar()->setRange(0, std::max(Count() - visible, 0));
    verticalScrollBar()->setPageStep(visible);
}

void TListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Changed();
}

void TListBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) FShaped.clear();
    QAbstractScrollArea::changeEvent(event);
}

namespace {
// The text as drawn on one line: line breaks and tabs are spaces.
QString SingleLine(QString text) {
    for (QChar& c : text)
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    return text;
}

// Characters that drawing text into a rectangle treats in ways of its own (a line or paragraph
// separator still breaks the line, U+009C separates variants of the text): lines holding one
// are drawn that way.
bool DrawnAsPlainText(const QString& text) {
    for (const QChar c : text)
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == QChar(0x9C)) return false;
    return true;
}
}  // namespace

const QStaticText* TListBox::Shaped(const std::string& line) {
    auto it = FShaped.find(line);
    if (it != FShaped.end()) return &it->second;
    const QString text = QString::fromStdString(line);
    if (!DrawnAsPlainText(text)) return nullptr;
    if (FShaped.size() >= kShapedLines) FShaped.clear();
    QStaticText shaped(SingleLine(text));
    shaped.setTextFormat(Qt::PlainText);
    shaped.setPerformanceHint(QStaticText::AggressiveCaching);
    shaped.prepare(QTransform(), font());
    return &FShaped.emplace(line, std::move(shaped)).first->second;
}

// Each line is one text line, left-aligned and centred vertically in its item, cut at the
// item's edges: the same pixels as drawing the text into the item's rectangle.
void TListBox::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::Text));
    p.setFont(font());
    const int first = TopIndex();
    const int width = viewport()->width();
    const qreal top = (FItemHeight - QFontMetricsF(font()).height()) / 2.0;
    for (int i = first, y = 0; i < Count() && y < viewport()->height(); ++i, y += FItemHeight) {
        const std::string& line = FLines[static_cast<std::size_t>(i)];
        if (line.empty()) continue;
        const QRect item(2, y, width - 4, FItemHeight);
        if (const QStaticText* shaped = Shaped(line)) {
            p.setClipRect(item);
            p.drawStaticText(QPointF(2, y + top), *shaped);
        } else {
            p.setClipping(false);
            p.drawText(item, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(line));
        }
    }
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
