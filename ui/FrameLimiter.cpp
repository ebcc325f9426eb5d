#include "ui/FrameLimiter.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace {
// Every limiter alive; controls and their limiters live on the window thread only.
std::unordered_set<TFrameLimiter*>& Limiters() {
    static std::unordered_set<TFrameLimiter*> limiters;
    return limiters;
}
}  // namespace

TFrameLimiter::TFrameLimiter(std::function<void()> paint, std::function<void()> beforePaint)
    : FPaint(std::move(paint)), FBeforePaint(std::move(beforePaint)), FPending([this] { PaintNow(); }) {
    Limiters().insert(this);
}

TFrameLimiter::~TFrameLimiter() { Limiters().erase(this); }

void TFrameLimiter::PaintAllPending() {
    // Over a copy, so that a paint handler that makes or drops a control does no harm.
    const std::vector<TFrameLimiter*> limiters(Limiters().begin(), Limiters().end());
    for (TFrameLimiter* limiter : limiters) {
        if (Limiters().count(limiter) == 0 || !limiter->FPending.Active()) continue;
        limiter->FPending.Stop();
        limiter->PaintNow();
    }
}

void TFrameLimiter::Repaint() {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto elapsed = FPainted ? duration_cast<milliseconds>(TClock::now() - FLast).count() : FrameMs;
    if (elapsed >= FrameMs) {
        FPending.Stop();
        PaintNow();
    } else if (!FPending.Active()) {
        FPending.Start(static_cast<int>(FrameMs - elapsed));
    }
}

void TFrameLimiter::PaintNow() {
    FLast = TClock::now();
    FPainted = true;
    ++FPaints;
    if (FBeforePaint) FBeforePaint();
    FPaint();
}
