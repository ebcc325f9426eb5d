#pragma once
// The base of the window's controls. A control has a name, a parent, bounds in pixels inside its
// parent's client area (left, top, width, height, like the form it belongs to), a visible and an
// enabled flag, and may instead be aligned to an edge of its parent. Containers (TWinControl) own
// their children: destroying one destroys what lies in it.
//
// The toolkit's side of a control lives behind TControlImpl, which each toolkit (ui/qt, ui/win32)
// defines; the methods that reach it are written once per toolkit.
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "ui/Types.h"

struct TControlImpl;
class TWinControl;

// Ends a control's toolkit side (each toolkit defines it, where TControlImpl is complete).
struct TControlImplDeleter {
    void operator()(TControlImpl* impl) const;
};
using TControlImplPtr = std::unique_ptr<TControlImpl, TControlImplDeleter>;

class TControl : public TObject {
public:
    ~TControl() override;
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return FName; }
    TWinControl* Parent() const { return FParent; }

    void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const;
    int Left() const { return BoundsRect().Left; }
    int Top() const { return BoundsRect().Top; }
    int Width() const { return BoundsRect().Width(); }
    int Height() const { return BoundsRect().Height(); }
    void SetHeight(int height);

    // Aligned controls are placed by their parent; the margins keep space free before (above)
    // and after (below) them.
    void SetAlign(TAlign align);
    TAlign Align() const { return FAlign; }
    void SetMargins(int before, int after);
    int MarginBefore() const { return FMarginBefore; }
    int MarginAfter() const { return FMarginAfter; }

    // The control's own flag: true even while its parent is not on screen.
    void SetVisible(bool visible);
    bool Visible() const;
    // On screen: visible, and so is every parent up to a shown window.
    bool Showing() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetCursor(TCursor cursor);

    TControlImpl* Impl() const { return FImpl.get(); }

protected:
    TControl(TWinControl* parent, std::string name);
    // Gives the control its toolkit side; every constructor of a kind of control calls it once.
    void Attach(TControlImplPtr impl);
    template <class TImpl, class... TArgs>
    void Attach(TArgs&&... args) {
        Attach(TControlImplPtr(new TImpl(std::forward<TArgs>(args)...)));
    }

private:
    std::string FName;
    TWinControl* FParent;
    TAlign FAlign = TAlign::alNone;
    int FMarginBefore = 0;
    int FMarginAfter = 0;
    TControlImplPtr FImpl;
};

// A control that holds others.
class TWinControl : public TControl {
public:
    ~TWinControl() override;
    const std::vector<TControl*>& Controls() const { return FControls; }
    // The control of this name lying in this one or deeper; null when there is none.
    TControl* FindChild(const std::string& name) const;
    template <class T>
    T* FindChild(const std::string& name) const {
        return dynamic_cast<T*>(FindChild(name));
    }
    // Size of the area where the children lie.
    int ClientWidth() const;
    int ClientHeight() const;
    // Places the aligned children: stacked from the top (in the order they were made), from the
    // bottom (the last made lowest), and the client-aligned one in what is left. Called by the
    // toolkit whenever the client area changes size.
    void Realign();

protected:
    TWinControl(TWinControl* parent, std::string name);

private:
    friend class TControl;
    void Insert(TControl* child) { FControls.push_back(child); }
    void Remove(TControl* child);
    std::vector<TControl*> FControls;
    bool FDestroying = false;
};
