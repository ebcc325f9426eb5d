#include "ui/ListBox.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <algorithm>
#include <unordered_map>

#include "ui/qt/QtControl.h"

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

class TQtListBox : public QAbstractScrollArea {
public:
    TQtListBox(QWidget* parent, TListBox* owner) : QAbstractScrollArea(parent), FOwner(owner) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setBackgroundRole(QPalette::Base);
        viewport()->setAutoFillBackground(true);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        FOwner->Changed();
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) FShaped.clear();
        QAbstractScrollArea::changeEvent(event);
    }
    // Each line is one text line, left-aligned and centred vertically in its item, cut at the
    // item's edges: the same pixels as drawing the text into the item's rectangle.
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Text));
        p.setFont(font());
        const auto& lines = FOwner->Items();
        const int itemHeight = FOwner->ItemHeight();
        const int first = verticalScrollBar()->value();
        const int width = viewport()->width();
        const qreal top = (itemHeight - QFontMetricsF(font()).height()) / 2.0;
        for (int i = first, y = 0; i < static_cast<int>(lines.size()) && y < viewport()->height(); ++i, y += itemHeight) {
            const std::string& line = lines[static_cast<std::size_t>(i)];
            if (line.empty()) continue;
            const QRect item(2, y, width - 4, itemHeight);
            if (const QStaticText* shaped = Shaped(line)) {
                p.setClipRect(item);
                p.drawStaticText(QPointF(2, y + top), *shaped);
            } else {
                p.setClipping(false);
                p.drawText(item, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(line));
            }
        }
    }

private:
    // The line laid out, or null for a line that is drawn as text in a rectangle each time.
    const QStaticText* Shaped(const std::string& line) {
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

    TListBox* FOwner;
    // Laid-out text of the lines drawn lately, by content: laying a line out costs more than
    // drawing it, every new line moves all the others, and a run logs the same lines for each
    // company. Bounded; emptied when it grows past its bound or the font changes.
    static constexpr std::size_t kShapedLines = 512;
    std::unordered_map<std::string, QStaticText> FShaped;
};

TQtListBox* Box(const TListBox* c) { return static_cast<TQtListBox*>(QtWidget(c)); }

}  // namespace

TListBox::TListBox(TWinControl* parent, const std::string& name) : TControl(parent, name) {
    auto* w = new TQtListBox(QtParentWidget(parent), this);
    Attach<TControlImpl>(w);
    w->setObjectName(QString::fromStdString(name));
    FLimiter = std::make_unique<TFrameLimiter>(
        [this] {
            QWidget* viewport = Box(this)->viewport();
            if (viewport->isVisible()) viewport->repaint();
        },
        [this] { SyncScrollBar(); });
}

int TListBox::TopIndex() const { return Box(this)->verticalScrollBar()->value(); }

int TListBox::VisibleLines() const { return std::max(Box(this)->viewport()->height() / FItemHeight, 1); }

void TListBox::Changed() {
    if (FLimiter == nullptr) return;
    FScrollBarStale = true;
    // A list that got shorter (cleared) must not keep its top line past its end until the next
    // frame: that range is set at once.
    if (Box(this)->verticalScrollBar()->maximum() > std::max(Count() - VisibleLines(), 0)) SyncScrollBar();
    FLimiter->Repaint();
}

// The scroll bar counts lines; the top line stays where it is, as in a list box.
void TListBox::SyncScrollBar() {
    if (!FScrollBarStale) return;
    FScrollBarStale = false;
    const int visible = VisibleLines();
    QScrollBar* bar = Box(this)->verticalScrollBar();
    bar->setRange(0, std::max(Count() - visible, 0));
    bar->setPageStep(visible);
}
