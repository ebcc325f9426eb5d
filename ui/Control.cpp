/*
 * Holds the toolkit-free parts of TControl and TWinControl. A control adds itself to its parent's
 * list when made and takes itself out when destroyed. Changing the align, the margins, or the
 * height of an aligned control makes the parent realign. Realign places top-aligned children
 * downward in the order they were made, bottom-aligned ones upward starting from the last made,
 * and client-aligned ones in the gap left between.
 */
#include "ui/Control.h"

#include <algorithm>

#include "ui/Toolkit.h"

TControl::TControl(TWinControl* parent, std::string name) : FName(std::move(name)), FParent(parent) {
    if (FParent != nullptr) FParent->Insert(this);
}

TControl::~TControl() {
    // This is skipped while the parent's destructor deletes its children, so that Remove does not
    // erase from FControls while that loop walks it.
    if (FParent != nullptr && !FParent->FDestroying) FParent->Remove(this);
}

void TControl::Attach(TControlImplPtr impl) { FImpl = std::move(impl); }

void TControl::SetAlign(TAlign align) {
    FAlign = align;
    if (FParent != nullptr) FParent->Realign();
}

void TControl::SetMargins(int before, int after) {
    FMarginBefore = before;
    FMarginAfter = after;
    if (FParent != nullptr) FParent->Realign();
}

void TControl::SetHeight(int height) {
    const TRect r = BoundsRect();
    SetBounds(r.Left, r.Top, r.Width(), height);
    if (FAlign != TAlign::alNone && FParent != nullptr) FParent->Realign();
}

TWinControl::TWinControl(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}

TWinControl::~TWinControl() {
    // Children go first, the last made first, while this control's toolkit side still exists.
    FDestroying = true;
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) delete *it;
    FControls.clear();
}

void TWinControl::Remove(TControl* child) {
    FControls.erase(std::remove(FControls.begin(), FControls.end(), child), FControls.end());
}

TControl* TWinControl::FindChild(const std::string& name) const {
    for (TControl* c : FControls) {
        if (c->Name() == name) return c;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TControl* found = w->FindChild(name)) return found;
    }
    return nullptr;
}

void TWinControl::Realign() {
    const int width = ClientWidth();
    int top = 0;
    int bottom = ClientHeight();
    for (TControl* c : FControls) {
        if (c->Align() != TAlign::alTop) continue;
        top += c->MarginBefore();
        c->SetBounds(0, top, width, c->Height());
        top += c->Height() + c->MarginAfter();
    }
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        if (c->Align() != TAlign::alBottom) continue;
        // With a client height of 100 and one bottom child of height 20 with margins before 2 and
        // after 3, bottom becomes 77, the child is placed at 77, and 75 is left for what lies
        // above it.
        bottom -= c->MarginAfter() + c->Height();
        c->SetBounds(0, bottom, width, c->Height());
        bottom -= c->MarginBefore();
    }
    for (TControl* c : FControls) {
        if (c->Align() != TAlign::alClient) continue;
        const int y = top + c->MarginBefore();
        // The height is clamped to 0, so a client-aligned child gets no negative height when the
        // top and bottom stacks overlap.
        c->SetBounds(0, y, width, std::max(bottom - c->MarginAfter() - y, 0));
    }
}
