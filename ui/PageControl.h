#pragma once
// Page control whose tabs can be hidden and shown. Hiding the active page's tab moves the
// selection to the first page whose tab is visible; showing a tab while no visible page is
// selected selects it, so that the page a person sees is always one whose tab is visible.
#include <QTabWidget>
#include <string>

class TTabSheet : public QWidget {
public:
    TTabSheet(const std::string& name, const std::string& caption, int borderWidth = 0);
    const std::string& Caption() const { return FCaption; }
    int BorderWidth() const { return FBorderWidth; }
    // The area inside the border width, where the page's controls lie.
    QWidget* Client() const { return FClient; }

private:
    std::string FCaption;
    int FBorderWidth;
    QWidget* FClient;
};

class TPageControl : public QTabWidget {
public:
    TPageControl(QWidget* parent, const std::string& name);
    void AddPage(TTabSheet* sheet);
    void SetTabVisible(TTabSheet* sheet, bool visible);
    bool TabVisible(TTabSheet* sheet) const;
    void SetActivePage(TTabSheet* sheet);
    TTabSheet* ActivePage() const;
    // Number of pages whose tab is visible.
    int VisibleTabCount() const;
};
