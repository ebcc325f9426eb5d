#pragma once
// Page control whose tabs can be hidden and shown, drawn as flat buttons. Hiding the active
// page's tab moves the selection to the first page whose tab is visible; showing a tab while no
// visible page is selected selects it, so that the page a person sees is always one whose tab is
// visible.
#include <string>
#include <vector>

#include "ui/Control.h"

class TPageControl;
class TPanel;

class TTabSheet : public TWinControl {
public:
    // Adds itself as the last page of its page control.
    TTabSheet(TPageControl* pageControl, const std::string& name, const std::string& caption, int borderWidth = 0);
    const std::string& Caption() const { return FCaption; }
    int BorderWidth() const { return FBorderWidth; }
    // The area inside the border width, where the page's controls lie.
    TPanel* Client() const { return FClient; }

private:
    std::string FCaption;
    int FBorderWidth;
    TPanel* FClient;
};

class TPageControl : public TWinControl {
public:
    TPageControl(TWinControl* parent, const std::string& name);
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Page(int index) const { return FPages[static_cast<std::size_t>(index)]; }
    void SetTabVisible(TTabSheet* sheet, bool visible);
    bool TabVisible(TTabSheet* sheet) const;
    void SetActivePage(TTabSheet* sheet);
    TTabSheet* ActivePage() const;
    // Number of pages whose tab is visible.
    int VisibleTabCount() const;

private:
    friend class TTabSheet;
    void AddPage(TTabSheet* sheet);
    int IndexOf(const TTabSheet* sheet) const;
    std::vector<TTabSheet*> FPages;
};

