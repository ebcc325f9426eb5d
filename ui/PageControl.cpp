#include "ui/PageControl.h"

#include <QTabBar>
#include <QVBoxLayout>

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
    setDocumentMode(true);
    setUsesScrollButtons(false);
    // Tabs drawn as flat buttons.
    tabBar()->setExpanding(false);
    tabBar()->setDrawBase(false);
    // Styled on the tab bar alone: a style sheet on the page control would take the window's
    // font away from every control on the pages.
    tabBar()->setStyleSheet(
        "QTabBar::tab { border: 1px solid #c0c0c0; background: #f0f0f0; padding: 3px 8px; margin-right: 3px; }"
        "QTabBar::tab:selected { background: white; border-color: #8b920e; }");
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
