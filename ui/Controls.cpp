// The toolkit-free part of the plain controls.
#include "ui/Controls.h"

#include <algorithm>

#include "ui/Application.h"

void TImage::Click() {
    // The handler runs through Guard, so an exception it throws is shown by the application's
    // handler instead of leaving Click.
    if (OnClick) TApplication::Guard([this] { OnClick(this); });
}

TProgressBar::~TProgressBar() = default;

void TProgressBar::Repaint() { FLimiter->Repaint(); }

int TProgressBar::Paints() const { return FLimiter->Paints(); }

void TProgressBar::SetMin(std::int32_t value) {
    // An unchanged value returns early and asks the limiter for no repaint.
    if (value == FMin) return;
    FMin = value;
    FLimiter->Repaint();
}

void TProgressBar::SetMax(std::int32_t value) {
    if (value == FMax) return;
    FMax = value;
    FLimiter->Repaint();
}

void TProgressBar::SetPosition(std::int32_t value) {
    if (value == FPosition) return;
    FPosition = value;
    FLimiter->Repaint();
}

double TProgressBar::Fraction() const {
    // With min 0, max 200 and position 50 the result is 0.25. When max is not above min the result
    // is 0, which avoids a zero or negative span, and a position outside the range is clamped to 0
    // or 1.
    if (FMax <= FMin) return 0.0;
    const double span = static_cast<double>(FMax) - FMin;
    const double done = static_cast<double>(FPosition) - FMin;
    return std::clamp(done / span, 0.0, 1.0);
}
