#include "ui/PageControl.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QVBoxLayout>
#include <qdrawutil.h>

namespace {

// Tabs drawn as flat buttons: a tab is a caption on the window's background with no outline; the
// selected tab is a pressed button, its edge shaded dark above and left, light below and right.
// There is no tab frame and no base line under the tabs.
class TFlatButtonTabBar : public QTabBar {
public:
    explicit TFlatButtonTabBar(QWidget* parent) : QTabBar(parent) {
        setExpanding(false);
        setDrawBase(false);
        setUsesScrollButtons(false);
    }

protected:
    QSize tabSizeHint(int index) const override {
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, tabText(index));
        return {text.width() + 2 * kPaddingX, text.height() + 2 * kPaddingY};
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i)) continue;
            const QRect r = tabRect(i);
            if (i == currentIndex()) {
                const QBrush face = palette().brush(QPalette::Button);
                qDrawShadePanel(&painter, r, palette(), true, 1, &face);
            }
            painter.setPen(palette().color(isTabEnabled(i) ? QPalette::WindowText : QPalette::PlaceholderText));
            painter.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, tabText(i));
        }
    }

private:
    static constexpr int kPaddingX = 8;
    static constexpr int kPaddingY = 3;
};

}  // namespace

TTabSheet::TTabSheet(const std::string& name, const std::string& caption, int borderWidth)
    : QWidget(nullptr), FCaption(caption), FBorderWidth(borderWidth), FClient(new QWidget(this)) {
    setObjectName(QString::fromStdString(name));
    // Pages share the window's white background.
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    layout->setSpacing(0);
    layout->addWidget(FClient);
}

TPageControl::TPageControl(QWidget* parent, const std::string& name) : QTabWidget(parent) {
    setObjectName(QString::fromStdString(name));
    setTabBar(new TFlatButtonTabBar(this));
    // No frame around the pages: they lie flat on the window, below the row of buttons.
    setDocumentMode(true);
}

void TPageControl::AddPage(TTabSheet* sheet) { addTab(sheet, QString::fromStdString(sheet->Caption())); }

void TPageControl::SetTabVisible(TTabSheet* sheet, bool visible) {
    const int index = indexOf(sheet);
    if (index < 0) return;
    setTabVisible(index, visible);
    const int current = currentIndex();
    if (visible) {
        if (current < 0 || !isTabVisible(current)) setCurrentIndex(index);
        return;
    }
    if (current == index || current < 0 || !isTabVisible(current)) {
        for (int i = 0; i < count(); ++i) {
            if (isTabVisible(i)) {
                setCurrentIndex(i);
                return;
            }
        }
    }
}

bool TPageControl::TabVisible(TTabSheet* sheet) const {
    const int index = indexOf(sheet);
    return index >= 0 && isTabVisible(index);
}

void TPageControl::SetActivePage(TTabSheet* sheet) { setCurrentWidget(sheet); }

TTabSheet* TPageControl::ActivePage() const { return static_cast<TTabSheet*>(currentWidget()); }

int TPageControl::VisibleTabCount() const {
    int n = 0;
    for (int i = 0; i < count(); ++i) n += isTabVisible(i) ? 1 : 0;
    return n;
}
