/*
 * Backs the page control and its tab sheets with a Qt tab widget whose tab bar draws tabs as flat
 * buttons. Each TTabSheet builds a white widget holding a client panel inside a margin of its
 * border width, then registers itself through AddPage. AddPage keeps the sheet in FPages and adds
 * its widget as a tab, so both lists grow in the same order. Visibility, activation and lookups go
 * through the Qt tab widget, and IndexOf finds a sheet's tab by its widget. ActivePage maps Qt's
 * current index back into FPages, so the two lists must stay in step.
 */
#include "ui/PageControl.h"

#include "ui/Controls.h"
#include "ui/qt/QtControl.h"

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
    // Tabs keep their hinted widths instead of stretching over the bar, and neither a base line
    // nor scroll buttons are drawn.
    explicit TFlatButtonTabBar(QWidget* parent) : QTabBar(parent) {
        setExpanding(false);
        setDrawBase(false);
        setUsesScrollButtons(false);
    }

protected:
    // The caption's size with mnemonic handling, plus padding on each side: a caption measuring 40
    // by 15 pixels gives a 56 by 21 tab.
    QSize tabSizeHint(int index) const override {
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, tabText(index));
        return {text.width() + 2 * kPaddingX, text.height() + 2 * kPaddingY};
    }

    // Paints every tab itself instead of leaving it to the style. The whole bar is filled with the
    // window colour first, and hidden tabs are skipped. The current tab gets a sunken 1-pixel
    // shade panel filled with the button brush, and each caption is centred in its tab rectangle.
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
            // Disabled tabs take the placeholder colour so they look greyed.
            painter.setPen(palette().color(isTabEnabled(i) ? QPalette::WindowText : QPalette::PlaceholderText));
            painter.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, tabText(i));
        }
    }

private:
    static constexpr int kPaddingX = 8;
    static constexpr int kPaddingY = 3;
};

// The flat tab bar is installed in the constructor, before any tab is added.
class TQtPageControl : public QTabWidget {
public:
    explicit TQtPageControl(QWidget* parent) : QTabWidget(parent) {
        setTabBar(new TFlatButtonTabBar(this));
        // No frame around the pages: they lie flat on the window, below the row of buttons.
        setDocumentMode(true);
    }
};

// The static cast holds because TPageControl's constructor attaches a TQtPageControl, which is a
// QTabWidget.
QTabWidget* Tabs(const TPageControl* c) { return static_cast<QTabWidget*>(QtWidget(c)); }

}  // namespace

// The sheet's widget starts with no parent; addTab in AddPage reparents it into the tab widget.
// The client panel sits in a vertical layout whose margins all equal borderWidth, so a border of 4
// leaves 4 white pixels on each side of the client. AddPage runs last, once the widget and the
// client exist.
TTabSheet::TTabSheet(TPageControl* pageControl, const std::string& name, const std::string& caption, int borderWidth)
    : TWinControl(pageControl, name), FCaption(caption), FBorderWidth(borderWidth) {
    auto* w = new QWidget(nullptr);
    Attach<TControlImpl>(w);
    w->setObjectName(QString::fromStdString(name));
    // Pages share the window's white background.
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    // Without auto-fill, the palette's white Window colour would not be painted behind the page.
    w->setAutoFillBackground(true);
    FClient = new TPanel(this, name + "Client");
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(borderWidth, borderWidth, borderWidth, borderWidth);
    layout->setSpacing(0);
    layout->addWidget(QtWidget(FClient));
    pageControl->AddPage(this);
}

TPageControl::TPageControl(TWinControl* parent, const std::string& name) : TWinControl(parent, name) {
    auto* w = new TQtPageControl(QtParentWidget(parent));
    Attach<TControlImpl>(w);
    w->setObjectName(QString::fromStdString(name));
}

// A sheet's index in FPages equals its tab index only as long as pages are added here and nowhere
// else.
void TPageControl::AddPage(TTabSheet* sheet) {
    FPages.push_back(sheet);
    Tabs(this)->addTab(QtWidget(sheet), QString::fromStdString(sheet->Caption()));
}

int TPageControl::IndexOf(const TTabSheet* sheet) const { return Tabs(this)->indexOf(QtWidget(sheet)); }

// Hides or shows a sheet's tab while keeping a visible tab current. Showing a tab makes it current
// only when no tab is current or the current tab is hidden. Hiding moves the selection to the
// first visible tab when the hidden tab was current, or when none is current, or when the current
// tab is hidden. If no tab stays visible, the current index is left as it is. Example: with tabs
// 0, 1 and 2 and tab 1 current, hiding 1 makes 0 current.
void TPageControl::SetTabVisible(TTabSheet* sheet, bool visible) {
    QTabWidget* tabs = Tabs(this);
    const int index = IndexOf(sheet);
    // A sheet that is not in this control is ignored.
    if (index < 0) return;
    tabs->setTabVisible(index, visible);
    // The current index is read after setTabVisible, so the checks below see the state Qt reports
    // after the change.
    const int current = tabs->currentIndex();
    if (visible) {
        if (current < 0 || !tabs->isTabVisible(current)) tabs->setCurrentIndex(index);
        return;
    }
    if (current == index || current < 0 || !tabs->isTabVisible(current)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->isTabVisible(i)) {
                tabs->setCurrentIndex(i);
                return;
            }
        }
    }
}

bool TPageControl::TabVisible(TTabSheet* sheet) const {
    const int index = IndexOf(sheet);
    return index >= 0 && Tabs(this)->isTabVisible(index);
}

void TPageControl::SetActivePage(TTabSheet* sheet) { Tabs(this)->setCurrentWidget(QtWidget(sheet)); }

// A current index of -1, or an index past FPages, gives null.
TTabSheet* TPageControl::ActivePage() const {
    const int index = Tabs(this)->currentIndex();
    return index >= 0 && index < PageCount() ? FPages[static_cast<std::size_t>(index)] : nullptr;
}

// Counts the tabs Qt reports as visible, not the sheets in FPages.
int TPageControl::VisibleTabCount() const {
    int n = 0;
    for (int i = 0; i < Tabs(this)->count(); ++i) n += Tabs(this)->isTabVisible(i) ? 1 : 0;
    return n;
}
